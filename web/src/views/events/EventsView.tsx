// Events: the Town calendar (agenda, week and month), RSVP, reminders, check-in, joining, the private
// calendar link, and planning and managing events; the older event list without the calendar feature.
import {
  Bell,
  CalendarDays,
  CalendarPlus,
  Check,
  ChevronLeft,
  ChevronRight,
  Download,
  ExternalLink,
  MapPin,
  MoreHorizontal,
  Pencil,
  Plus,
  Radio,
  Trash2,
  Users,
  X,
} from "lucide-react";
import { useState } from "react";
import { hasPermission } from "../../community/permissions";
import type { CrossroadsEvent } from "../../community/records";
import { failureText, type GatewayState, type ViewGateway } from "../../gateway";
import { EmptyState, Modal, PageHero, useAction } from "../../kit";
import { copyText } from "../../platform/clipboard";
import { openExternalUrl } from "../../platform/desktop";
import type { ViewProps } from "../shared/types";
import { ConnectedSessions } from "../tonight/ConnectedSessions";
import {
  CALENDAR_LAYOUTS,
  calendarRange,
  canPublish,
  checkInOpen,
  cycleReminders,
  destinationLabel,
  eventCategories,
  eventCategoryLabel,
  eventDraft,
  eventsOn,
  groupByDay,
  initialEventForm,
  localInputToIso,
  localInputValue,
  reminderNotice,
  replaceEvent,
  safeEventUrl,
  sameDay,
  startOfWeek,
  stepAnchor,
  toggleWeekday,
  addDays,
  withCreated,
  type CalendarLayout,
  type EventForm,
} from "./calendar";
import { LoadFailure, LoadingBlocks, useLatestLoad } from "../shared/crossroads";
import { Options } from "../shared/options";

type Notice = (message: string) => void;

export default function EventsView({ state, gateway, notice = () => {} }: ViewProps) {
  return (
    <>
      <ConnectedSessions state={state} gateway={gateway} notice={notice} />
      {state.clientCapabilities?.eventsV2 ? (
        <TownCalendar state={state} gateway={gateway} notice={notice} />
      ) : (
        <LegacyEventList state={state} gateway={gateway} />
      )}
    </>
  );
}

function initialLayout(): CalendarLayout {
  return typeof window !== "undefined" && window.matchMedia?.("(max-width: 680px)").matches ? "agenda" : "week";
}

/** Opens an event's web link: the system's opener in the desktop host, a new window elsewhere; never another scheme. */
export async function openEventLink(url: string | undefined, notice: Notice): Promise<void> {
  const safe = safeEventUrl(url);
  if (!safe) {
    notice("This event link is not a web address, so it was not opened");
    return;
  }
  if (!(await openExternalUrl(safe))) window.open(safe, "_blank", "noopener,noreferrer");
}

export function TownCalendar({ state, gateway, notice }: { state: GatewayState; gateway: ViewGateway; notice: Notice }) {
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
    return act(() => gateway.setEventReminders(event.id, next, event.townId), "Your reminder could not be changed", reminderNotice(next));
  };
  const join = (event: CrossroadsEvent) => joinDestination(event, state, gateway, notice);

  const subscribe = async () => {
    try {
      const feed = await gateway.issueCalendarFeed();
      notice((await copyText(feed.feedUrl)) ? "Private calendar link copied" : "The private calendar link could not be copied to the clipboard");
    } catch (failure) {
      notice(failureText(failure, "Calendar feed could not be created"));
    }
  };

  const showDay = (day: Date) => {
    setAnchor(day);
    setLayout("agenda");
  };

  const cardProps = { state, onRsvp: rsvp, onCheckIn: checkIn, onRemind: remind, onJoin: join, onManage: canManage ? setManaging : undefined };

  return (
    <div className="events-v2 view-stack">
      <PageHero
        eyebrow="YOUR TOWN CALENDAR"
        title="Put the next good night on the map."
        copy="One plan, one conversation, and the right people reminded at the right time."
        icon={CalendarDays}
        action={
          canManage ? (
            <button type="button" className="primary-button" onClick={() => setCreating(true)}>
              <CalendarPlus size={16} aria-hidden="true" />
              Create event
            </button>
          ) : undefined
        }
      />
      <section className="calendar-toolbar" aria-label="Calendar controls">
        <div className="calendar-view-switch" role="tablist">
          {CALENDAR_LAYOUTS.map((id) => (
            <button key={id} type="button" role="tab" aria-selected={layout === id} className={layout === id ? "active" : ""} onClick={() => setLayout(id)}>
              {id}
            </button>
          ))}
        </div>
        <div className="calendar-range-controls">
          <button type="button" aria-label="Previous range" onClick={() => setAnchor((current) => stepAnchor(current, layout, -1))}>
            <ChevronLeft size={16} aria-hidden="true" />
          </button>
          <button type="button" onClick={() => setAnchor(new Date())}>
            Today
          </button>
          <strong className="calendar-range-label">{range.label}</strong>
          <button type="button" aria-label="Next range" onClick={() => setAnchor((current) => stepAnchor(current, layout, 1))}>
            <ChevronRight size={16} aria-hidden="true" />
          </button>
        </div>
        <button type="button" className="calendar-subscribe" onClick={() => void subscribe()}>
          <Download size={16} aria-hidden="true" />
          Subscribe
        </button>
      </section>
      {error ? <LoadFailure error={error} retry={() => void load()} /> : null}
      {loading ? (
        <LoadingBlocks className="calendar-skeleton" label="Loading the Town calendar…" />
      ) : layout === "agenda" ? (
        <CalendarAgenda events={events} card={cardProps} />
      ) : layout === "week" ? (
        <div className="calendar-scroll">
          <CalendarWeek anchor={anchor} events={events} onDay={showDay} />
        </div>
      ) : (
        <div className="calendar-scroll">
          <CalendarMonth anchor={anchor} events={events} onDay={showDay} />
        </div>
      )}
      {!loading && events.length === 0 ? (
        <section className="card events-empty">
          <EmptyState
            icon={CalendarPlus}
            title="Nothing is scheduled in this range."
            copy="This calendar stays quiet until someone makes a plan worth showing up for."
            action={
              canManage ? (
                <button type="button" className="primary-button" onClick={() => setCreating(true)}>
                  Plan the first session
                </button>
              ) : undefined
            }
          />
        </section>
      ) : null}
      <section className="event-tip card">
        <Users size={18} aria-hidden="true" />
        <div>
          <strong>Reminders follow intent.</strong>
          <p>Quillora notifies people who joined, not everyone who happens to exist.</p>
        </div>
      </section>
      {creating ? (
        <CreateEventDialog
          state={state}
          gateway={gateway}
          onClose={() => setCreating(false)}
          onCreated={(created) => {
            setEvents((list) => withCreated(list, created));
            setCreating(false);
            notice(created.length > 1 ? `${created.length} event dates created` : "Event created");
          }}
        />
      ) : null}
      {managing ? (
        <ManageEventDialog
          event={managing}
          gateway={gateway}
          notice={notice}
          onClose={() => setManaging(null)}
          onDone={() => {
            setManaging(null);
            void load();
          }}
        />
      ) : null}
    </div>
  );
}

/** Runs an event's join action; failures of the operations reach the page-wide handling. */
export async function joinDestination(event: CrossroadsEvent, state: GatewayState, gateway: ViewGateway, notice: Notice): Promise<void> {
  const destination = event.destination;
  if (!destination) return;
  switch (destination.kind) {
    case "voice_room":
      if (destination.destinationId) await gateway.joinVoice(destination.destinationId);
      return;
    case "stream":
      if (destination.destinationId) await gateway.openStreamViewer(destination.destinationId);
      return;
    case "campaign_table":
      await gateway.navigate("spaces");
      return;
    case "hosted_game":
      if (state.clientCapabilities?.canManageServers) await gateway.navigate("server");
      else notice("Game launching stays on Quillora for Windows in 0.7");
      return;
    case "external":
      if (destination.url) await openEventLink(destination.url, notice);
      return;
    default:
  }
}

interface CardProps {
  state: GatewayState;
  onRsvp: (event: CrossroadsEvent, response: string) => void;
  onCheckIn: (event: CrossroadsEvent) => void;
  onRemind: (event: CrossroadsEvent) => void;
  onJoin: (event: CrossroadsEvent) => void;
  onManage?: (event: CrossroadsEvent) => void;
}

const timeOf = (event: CrossroadsEvent) =>
  event.allDay ? "All day" : new Date(event.startsAt).toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" });

export function CrossroadsEventCard({ event, state, onRsvp, onCheckIn, onRemind, onJoin, onManage }: CardProps & { event: CrossroadsEvent }) {
  const cancelled = Boolean(event.cancelledAt);
  const response = event.currentUserResponse;
  const reminding = event.reminderMinutes.length > 0;
  const destination = event.destination;
  return (
    <article className={`crossroads-event category-${event.category}${cancelled ? " is-cancelled" : ""}`}>
      <span className="event-category">{eventCategoryLabel(event.category)}</span>
      <div className="crossroads-event-time">
        <strong>{timeOf(event)}</strong>
        <small>{event.timezone.replace(/_/g, " ")}</small>
      </div>
      <div className="crossroads-event-copy">
        <h3>
          {event.title}
          {event.seriesId ? <span className="recurring-pill">Recurring</span> : null}
          {cancelled ? <span className="cancelled-pill">Cancelled</span> : null}
        </h3>
        <p>{event.description || "The details are waiting for the organizer."}</p>
        <div className="event-context-chips">
          {destination ? (
            <span>
              <MapPin size={12} aria-hidden="true" />
              {destination.label || destinationLabel(destination.kind)}
            </span>
          ) : null}
          <span>
            <Users size={12} aria-hidden="true" />
            {event.going.length}
            {event.capacity !== undefined ? ` / ${event.capacity}` : ""} going
          </span>
          {event.waitlisted.length > 0 ? <span>{event.waitlisted.length} waiting</span> : null}
          {event.audiences.map((audience) => (
            <span key={audience.id}>{audience.kind}</span>
          ))}
        </div>
      </div>
      <div className="crossroads-event-actions">
        {!cancelled ? (
          <>
            <button type="button" className={response === "going" ? "active" : ""} onClick={() => onRsvp(event, "going")}>
              <Check size={16} aria-hidden="true" />
              Going
            </button>
            <button type="button" className={response === "maybe" ? "active" : ""} onClick={() => onRsvp(event, "maybe")}>
              Maybe
            </button>
            <button type="button" className="icon-action" aria-label="Decline" title="Decline" onClick={() => onRsvp(event, "declined")}>
              <X size={16} aria-hidden="true" />
            </button>
            <button type="button" className={reminding ? "active" : ""} title="Cycle reminders: 24h + 30m, 30m, off" onClick={() => onRemind(event)}>
              <Bell size={16} aria-hidden="true" />
              {reminding ? "Reminding" : "Remind me"}
            </button>
            {destination ? (
              <button type="button" className="primary-button" onClick={() => onJoin(event)}>
                {destination.kind === "external" ? <ExternalLink size={16} aria-hidden="true" /> : <Radio size={16} aria-hidden="true" />}
                Join
              </button>
            ) : null}
            {checkInOpen(event, state.currentProfileId) ? (
              <button type="button" onClick={() => onCheckIn(event)}>
                Check in
              </button>
            ) : null}
          </>
        ) : null}
        {onManage ? (
          <button type="button" className="icon-action" aria-label={`Manage ${event.title}`} title="Manage event" onClick={() => onManage(event)}>
            <MoreHorizontal size={16} aria-hidden="true" />
          </button>
        ) : null}
      </div>
    </article>
  );
}

function CalendarAgenda({ events, card }: { events: CrossroadsEvent[]; card: CardProps }) {
  return (
    <div className="calendar-agenda">
      {groupByDay(events).map(({ day, events: dayEvents }) => (
        <section key={day.getTime()} className="agenda-day">
          <header>
            <span>{day.toLocaleDateString(undefined, { weekday: "long" })}</span>
            <strong>{day.toLocaleDateString(undefined, { month: "long", day: "numeric" })}</strong>
          </header>
          <div>
            {dayEvents.map((event) => (
              <CrossroadsEventCard key={event.id} event={event} {...card} />
            ))}
          </div>
        </section>
      ))}
    </div>
  );
}

function CalendarWeek({ anchor, events, onDay }: { anchor: Date; events: CrossroadsEvent[]; onDay: (day: Date) => void }) {
  const start = startOfWeek(anchor);
  const days = Array.from({ length: 7 }, (_, i) => addDays(start, i));
  const today = new Date();
  return (
    <div className="calendar-week">
      {days.map((day) => (
        <button key={`head-${day.getTime()}`} type="button" className={`calendar-week-day${sameDay(day, today) ? " today" : ""}`} onClick={() => onDay(day)}>
          <span>{day.toLocaleDateString(undefined, { weekday: "short" })}</span>
          <strong>{day.getDate()}</strong>
        </button>
      ))}
      {days.map((day) => (
        <div key={`col-${day.getTime()}`} className="calendar-week-column">
          {eventsOn(events, day).map((event) => (
            <button key={event.id} type="button" className={`calendar-block category-${event.category}`} onClick={() => onDay(day)}>
              <small>{timeOf(event)}</small>
              <strong>{event.title}</strong>
              <span>{event.going.length} going</span>
            </button>
          ))}
        </div>
      ))}
    </div>
  );
}

const WEEKDAY_HEADS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];

function CalendarMonth({ anchor, events, onDay }: { anchor: Date; events: CrossroadsEvent[]; onDay: (day: Date) => void }) {
  const start = startOfWeek(new Date(anchor.getFullYear(), anchor.getMonth(), 1));
  const today = new Date();
  return (
    <div className="calendar-month">
      {WEEKDAY_HEADS.map((head) => (
        <span key={head} className="calendar-month-head">
          {head}
        </span>
      ))}
      {Array.from({ length: 42 }, (_, i) => {
        const day = addDays(start, i);
        const dayEvents = eventsOn(events, day);
        const classes = ["calendar-month-day", day.getMonth() !== anchor.getMonth() ? "outside" : "", sameDay(day, today) ? "today" : ""].filter(Boolean).join(" ");
        return (
          <button key={day.getTime()} type="button" className={classes} onClick={() => onDay(day)}>
            <strong>{day.getDate()}</strong>
            {dayEvents.slice(0, 3).map((event) => (
              <span key={event.id} className={`category-${event.category}`}>
                {event.title}
              </span>
            ))}
            {dayEvents.length > 3 ? <small>+{dayEvents.length - 3} more</small> : null}
          </button>
        );
      })}
    </div>
  );
}

const SCOPE_SENTENCES: Record<string, string> = {
  occurrence: "This date will remain visible as cancelled.",
  future: "This date and all future dates will be cancelled.",
  series: "Every occurrence in this series will be cancelled.",
};

function ManageEventDialog({
  event,
  gateway,
  notice,
  onClose,
  onDone,
}: {
  event: CrossroadsEvent;
  gateway: ViewGateway;
  notice: Notice;
  onClose: () => void;
  onDone: () => void;
}) {
  const [title, setTitle] = useState(event.title);
  const [description, setDescription] = useState(event.description);
  const initialStart = localInputValue(new Date(event.startsAt));
  const [startsAt, setStartsAt] = useState(initialStart);
  const [scope, setScope] = useState("occurrence");
  const [confirming, setConfirming] = useState(false);
  const [reason, setReason] = useState("");
  const action = useAction(notice);
  const busy = action.busy;
  const series = Boolean(event.seriesId);

  const run = (work: () => Promise<unknown>, success: string, fallback: string) =>
    action.run(async () => {
      await work();
      onDone();
    }, { success, fallback });
  const save = () =>
    run(
      () =>
        gateway.updateCrossroadsEvent(event.id, {
          scope,
          title: title.trim(),
          description: description.trim(),
          // An untouched field keeps the start to the second.
          startsAt: startsAt === initialStart ? event.startsAt : localInputToIso(startsAt) || event.startsAt,
        }),
      scope === "occurrence" ? "Event updated" : "Event series updated",
      "The event could not be updated",
    );
  const cancel = () =>
    run(
      () => gateway.cancelCrossroadsEvent(event.id, scope, reason.trim()),
      scope === "occurrence" ? "Event cancelled" : "Event series cancelled",
      "The event could not be cancelled",
    );

  return (
    <Modal title="Manage event" eyebrow={series ? "RECURRING EVENT" : "TOWN EVENT"} onClose={onClose}>
      <div className="event-editor form-stack">
        <label>
          EVENT NAME
          <input value={title} onChange={(e) => setTitle(e.target.value)} />
        </label>
        <label>
          DETAILS
          <textarea value={description} onChange={(e) => setDescription(e.target.value)} />
        </label>
        <label>
          STARTS
          <input type="datetime-local" value={startsAt} onChange={(e) => setStartsAt(e.target.value)} />
        </label>
        {series ? (
          <label>
            APPLY TO
            <select value={scope} onChange={(e) => setScope(e.target.value)}>
              <option value="occurrence">Only this occurrence</option>
              <option value="future">This and future occurrences</option>
              <option value="series">Entire series</option>
            </select>
          </label>
        ) : null}
        <div className="event-editor-actions">
          <button type="button" className="primary-button" disabled={busy || title.trim().length < 2} onClick={() => void save()}>
            <Pencil size={16} aria-hidden="true" />
            Save changes
          </button>
          <button type="button" className="quiet-danger" disabled={busy} onClick={() => setConfirming((open) => !open)}>
            <Trash2 size={16} aria-hidden="true" />
            Cancel event
          </button>
        </div>
        {confirming ? (
          <div className="event-cancel-confirm">
            <label>
              OPTIONAL REASON
              <input value={reason} placeholder="Let attendees know what changed" onChange={(e) => setReason(e.target.value)} />
            </label>
            <p>{SCOPE_SENTENCES[scope]}</p>
            <button type="button" className="danger-button" disabled={busy} onClick={() => void cancel()}>
              Confirm cancellation
            </button>
          </div>
        ) : null}
      </div>
    </Modal>
  );
}

const DESTINATION_CHOICES: Array<[string, string]> = [
  ["none", "No join action"],
  ["voice_room", "Voice room"],
  ["hosted_game", "Hosted game"],
  ["campaign_table", "Campaign Table"],
  ["external", "Safe HTTPS link"],
  ["custom", "Custom place"],
];
const WEEKDAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"];
const UNITS: Record<string, string> = { daily: "day", weekly: "week", monthly: "month" };

function CreateEventDialog({
  state,
  gateway,
  onClose,
  onCreated,
}: {
  state: GatewayState;
  gateway: ViewGateway;
  onClose: () => void;
  onCreated: (created: CrossroadsEvent[]) => void;
}) {
  const [form, setForm] = useState<EventForm>(() => initialEventForm());
  const [access, setAccess] = useState("");
  const action = useAction();
  const busy = action.busy;
  const set = <K extends keyof EventForm>(key: K, value: EventForm[K]) => setForm((current) => ({ ...current, [key]: value }));
  const townId = state.town.id;
  const highways = state.highways
    .filter((highway) => highway.state === "active")
    .map((highway) => ({ id: highway.id, other: highway.townA.id === townId ? highway.townB : highway.townA }));
  const city = state.cities[0];

  // Failures of the preview or the creation reach the page-wide handling; the dialog keeps its values.
  const publish = () =>
    action.run(async () => {
      const draft = eventDraft(form, state);
      if ("error" in draft) {
        setAccess(draft.error as string);
        return;
      }
      const preview = await gateway.previewEventAudiences(draft.audiences ?? []);
      if (preview.denied.length > 0) {
        setAccess(preview.denied.map((entry) => entry.reason).join(" · "));
        return;
      }
      setAccess(`Visible to ${preview.estimatedTowns} Town${preview.estimatedTowns === 1 ? "" : "s"}`);
      onCreated(await gateway.createCrossroadsEvent(draft));
    });

  const toggleHighway = (id: string, on: boolean) => set("highways", on ? [...form.highways, id] : form.highways.filter((entry) => entry !== id));

  return (
    <Modal title="Plan a Town event" eyebrow="ONE PLAN · THE RIGHT PEOPLE" wide onClose={onClose}>
      <form
        className="crossroads-composer form-stack"
        onSubmit={(e) => {
          e.preventDefault();
          void publish();
        }}
      >
        <label>
          EVENT NAME
          <input value={form.title} onChange={(e) => set("title", e.target.value)} />
        </label>
        <div className="form-row">
          <label>
            CATEGORY
            <select value={form.category} onChange={(e) => set("category", e.target.value)}>
              <Options list={eventCategories} />
            </select>
          </label>
          <label>
            STARTS
            <input type="datetime-local" value={form.startsAt} onChange={(e) => set("startsAt", e.target.value)} />
          </label>
          <label>
            DURATION
            <select value={form.duration} onChange={(e) => set("duration", Number(e.target.value))}>
              {[60, 120, 180, 240].map((minutes) => (
                <option key={minutes} value={minutes}>
                  {minutes / 60} hour{minutes === 60 ? "" : "s"}
                </option>
              ))}
            </select>
          </label>
          <label>
            CAPACITY
            <input type="number" min={1} placeholder="No limit" value={form.capacity} onChange={(e) => set("capacity", e.target.value)} />
          </label>
        </div>
        <label>
          WHAT’S THE PLAN?
          <textarea value={form.description} onChange={(e) => set("description", e.target.value)} />
        </label>
        <div className="form-checks">
          <label>
            <input type="checkbox" checked={form.allDay} onChange={(e) => set("allDay", e.target.checked)} />
            All day
          </label>
          <label>
            <input type="checkbox" checked={form.repeat} onChange={(e) => set("repeat", e.target.checked)} />
            Repeat this event
          </label>
        </div>
        {form.repeat ? (
          <fieldset className="recurrence-builder">
            <legend>REPEAT SCHEDULE</legend>
            <div className="form-row">
              <label>
                REPEATS
                <select value={form.frequency} onChange={(e) => set("frequency", e.target.value as EventForm["frequency"])}>
                  <option value="daily">Daily</option>
                  <option value="weekly">Weekly</option>
                  <option value="monthly">Monthly</option>
                </select>
              </label>
              <label>
                EVERY
                <select value={form.interval} onChange={(e) => set("interval", Number(e.target.value))}>
                  {[1, 2, 3, 4].map((n) => (
                    <option key={n} value={n}>
                      {n} {UNITS[form.frequency]}
                      {n > 1 ? "s" : ""}
                    </option>
                  ))}
                </select>
              </label>
              <label>
                ENDS
                <select value={form.ends} onChange={(e) => set("ends", e.target.value as EventForm["ends"])}>
                  <option value="count">After a number of dates</option>
                  <option value="date">On a date</option>
                </select>
              </label>
              {form.ends === "count" ? (
                <label>
                  NUMBER OF DATES
                  <input type="number" min={2} max={100} value={form.count} onChange={(e) => set("count", Number(e.target.value))} />
                </label>
              ) : (
                <label>
                  LAST DATE
                  <input type="date" min={form.startsAt.slice(0, 10)} value={form.lastDate} onChange={(e) => set("lastDate", e.target.value)} />
                </label>
              )}
            </div>
            {form.frequency === "weekly" ? (
              <div className="weekday-picker" role="group" aria-label="Weekdays">
                {WEEKDAYS.map((label, day) => (
                  <button
                    key={label}
                    type="button"
                    className={form.weekdays.includes(day) ? "active" : ""}
                    aria-pressed={form.weekdays.includes(day)}
                    onClick={() => set("weekdays", toggleWeekday(form.weekdays, day))}
                  >
                    {label}
                  </button>
                ))}
              </div>
            ) : null}
          </fieldset>
        ) : null}
        <div className="form-row">
          <label>
            WHERE DOES IT HAPPEN?
            <select
              aria-label="Destination type"
              value={form.destinationKind}
              onChange={(e) => setForm((current) => ({ ...current, destinationKind: e.target.value, destinationValue: "" }))}
            >
              <Options list={DESTINATION_CHOICES} />
            </select>
          </label>
          {form.destinationKind === "voice_room" ? (
            <select aria-label="Voice room" value={form.destinationValue} onChange={(e) => set("destinationValue", e.target.value)}>
              {state.town.voiceRooms.map((room) => (
                <option key={room.id} value={room.id}>
                  {room.name}
                </option>
              ))}
            </select>
          ) : form.destinationKind !== "none" && form.destinationKind !== "hosted_game" ? (
            <input
              aria-label="Destination"
              placeholder={form.destinationKind === "external" ? "https://…" : "Destination"}
              value={form.destinationValue}
              onChange={(e) => set("destinationValue", e.target.value)}
            />
          ) : null}
        </div>
        <fieldset>
          <legend>WHO CAN SEE IT?</legend>
          <div className="audience-grid">
            <label className="selected">
              <input type="checkbox" checked readOnly disabled />
              {state.town.name}
            </label>
            {highways.map(({ id, other }) => (
              <label key={id}>
                <input type="checkbox" checked={form.highways.includes(id)} onChange={(e) => toggleHighway(id, e.target.checked)} />
                Highway · {other.name}
              </label>
            ))}
            {city ? (
              <label>
                <input type="checkbox" checked={form.city} onChange={(e) => set("city", e.target.checked)} />
                City · {city.name}
              </label>
            ) : null}
            <label>
              <input type="checkbox" checked={form.capital} onChange={(e) => set("capital", e.target.checked)} />
              Quillora Capital
            </label>
          </div>
        </fieldset>
        {access ? (
          <p className="access-preview" role="status">
            <Check size={14} aria-hidden="true" />
            {access}
          </p>
        ) : null}
        <button type="submit" className="primary-button modal-submit" disabled={busy || !canPublish(form)}>
          {busy ? "Checking access…" : "Publish event"}
        </button>
      </form>
    </Modal>
  );
}

/** The older event list, for a service without the calendar feature. */
export function LegacyEventList({ state, gateway }: { state: GatewayState; gateway: ViewGateway }) {
  const canManage = hasPermission(state, "manage_events");
  const [open, setOpen] = useState(false);
  const [title, setTitle] = useState("");
  const [startsAt, setStartsAt] = useState("");
  const [description, setDescription] = useState("");
  const openDialog = () => {
    setTitle("Town game night");
    setStartsAt(localInputValue(new Date(Date.now() + 24 * 60 * 60_000)));
    setDescription("Pick up where we left off and explore together.");
    setOpen(true);
  };
  const create = async () => {
    await gateway.createEvent({ title, startsAt: localInputToIso(startsAt), description });
    setOpen(false);
  };
  return (
    <div className="events-page view-stack">
      <PageHero
        eyebrow="NO MORE ‘WHEN IS EVERYONE FREE?’"
        title="Put a night on the map."
        copy="Events live beside the Town and remind the people who actually said yes."
        icon={CalendarDays}
        action={
          canManage ? (
            <button type="button" className="primary-button" onClick={openDialog}>
              <CalendarPlus size={16} aria-hidden="true" />
              Create event
            </button>
          ) : undefined
        }
      />
      <div className="legacy-event-grid">
        {state.town.events.map((event) => (
          <article key={event.id} className="card">
            <span className="eyebrow">{new Date(event.startsAt).toLocaleDateString(undefined, { month: "short", day: "numeric" })}</span>
            <h3>{event.title}</h3>
            <p>{event.description}</p>
            <div className="crossroads-event-actions">
              <button type="button" onClick={() => void gateway.rsvp(event.id, "going")}>
                Going
              </button>
              <button type="button" onClick={() => void gateway.rsvp(event.id, "maybe")}>
                Maybe
              </button>
            </div>
          </article>
        ))}
      </div>
      {open ? (
        <Modal title="Plan a Town event" onClose={() => setOpen(false)}>
          <div className="form-stack">
            <label>
              EVENT NAME
              <input value={title} onChange={(e) => setTitle(e.target.value)} />
            </label>
            <label>
              STARTS
              <input type="datetime-local" value={startsAt} onChange={(e) => setStartsAt(e.target.value)} />
            </label>
            <label>
              WHAT’S THE PLAN?
              <textarea value={description} onChange={(e) => setDescription(e.target.value)} />
            </label>
            <button type="button" className="primary-button" onClick={() => void create()}>
              <Plus size={16} aria-hidden="true" />
              Create
            </button>
          </div>
        </Modal>
      ) : null}
    </div>
  );
}
