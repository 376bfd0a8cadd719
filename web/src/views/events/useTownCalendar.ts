// The Town calendar hook: the layout and range, the range's events (the newest load wins), and RSVP,
// check-in, reminders, joining, the private calendar link and the open dialogs.
import { useEffect, useState } from "react";
import { hasPermission } from "../../community/permissions";
import type { CrossroadsEvent } from "../../community/records";
import { failureText, type GatewayState, type ViewGateway } from "../../gateway";
import { copyText } from "../../platform/clipboard";
import { calendarRange, cycleReminders, reminderNotice, replaceEvent, type CalendarLayout } from "./calendar";
import { useLatestLoad } from "../shared/crossroads";
import { joinDestination } from "./destinations";

type Notice = (message: string) => void;

function initialLayout(): CalendarLayout {
  return typeof window !== "undefined" && window.matchMedia?.("(max-width: 680px)").matches ? "agenda" : "week";
}

export function useTownCalendar(state: GatewayState, gateway: ViewGateway, notice: Notice) {
  const canManage = hasPermission(state, "manage_events");
  const [layout, setLayout] = useState<CalendarLayout>(initialLayout);
  const [anchor, setAnchor] = useState(() => new Date());
  const [events, setEvents] = useState<CrossroadsEvent[]>([]);
  const [creating, setCreating] = useState(false);
  const [managing, setManaging] = useState<CrossroadsEvent | null>(null);
  const range = calendarRange(anchor, layout);
  const townId = state.town.id;
  const startMs = range.start.getTime();
  const endMs = range.end.getTime();
  // One range's events never show under another range's label or another Town.
  const { loading, error, load } = useLatestLoad(
    () => gateway.loadCalendar(new Date(startMs).toISOString(), new Date(endMs).toISOString()),
    (page) => setEvents(page.items),
    "The Town calendar could not be loaded",
    [gateway, townId, startMs, endMs],
  );

  // Another member's answer or change arrives as an events message: the range is read again, quietly (the
  // shown events stay until the answer), and an answer for a range or Town no longer shown is dropped.
  useEffect(() => {
    let latest = 0;
    let live = true;
    const again = () => {
      const ticket = ++latest;
      gateway.loadCalendar(new Date(startMs).toISOString(), new Date(endMs).toISOString()).then(
        (page) => live && ticket === latest && setEvents(page.items),
        () => undefined,
      );
    };
    window.addEventListener("quillora:sessions-changed", again);
    return () => {
      live = false;
      window.removeEventListener("quillora:sessions-changed", again);
    };
  }, [gateway, townId, startMs, endMs]);

  const replace = (event: CrossroadsEvent) => setEvents((list) => replaceEvent(list, event));
  const act = async (work: () => Promise<CrossroadsEvent>, fallback: string, success?: string) => {
    try {
      replace(await work());
      if (success) notice(success);
    } catch (failure) {
      notice(failureText(failure, fallback));
    }
  };

  const rsvp = (event: CrossroadsEvent, response: string) =>
    act(() => gateway.rsvpCrossroadsEvent(event.id, response, townId), "Your RSVP could not be saved");
  const checkIn = (event: CrossroadsEvent) =>
    act(() => gateway.checkInCrossroadsEvent(event.id), "Check-in is not open yet", "You’re checked in");
  const remind = (event: CrossroadsEvent) => {
    const next = cycleReminders(event.reminderMinutes);
    return act(
      () => gateway.setEventReminders(event.id, next, event.townId),
      "Your reminder could not be changed",
      reminderNotice(next),
    );
  };
  const join = (event: CrossroadsEvent) => joinDestination(event, state, gateway, notice);

  const subscribe = async () => {
    try {
      const feed = await gateway.issueCalendarFeed();
      notice(
        (await copyText(feed.feedUrl))
          ? "Private calendar link copied"
          : "The private calendar link could not be copied to the clipboard",
      );
    } catch (failure) {
      notice(failureText(failure, "Calendar feed could not be created"));
    }
  };

  const showDay = (day: Date) => {
    setAnchor(day);
    setLayout("agenda");
  };

  const cardProps = {
    state,
    onRsvp: rsvp,
    onCheckIn: checkIn,
    onRemind: remind,
    onJoin: join,
    onManage: canManage ? setManaging : undefined,
  };

  return {
    canManage,
    layout,
    setLayout,
    anchor,
    setAnchor,
    events,
    setEvents,
    creating,
    setCreating,
    managing,
    setManaging,
    range,
    loading,
    error,
    load,
    subscribe,
    showDay,
    cardProps,
  };
}
