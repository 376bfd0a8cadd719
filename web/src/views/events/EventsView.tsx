// Events: the Town calendar (agenda, week and month), RSVP, reminders, check-in, joining, the private
// calendar link, and planning and managing events; the older event list without the calendar feature.
import { CalendarDays, CalendarPlus, ChevronLeft, ChevronRight, Download, Users } from "lucide-react";
import { EmptyState, PageHero } from "../../kit";
import type { ViewProps } from "../shared/types";
import { ConnectedSessions } from "../tonight/ConnectedSessions";
import { CALENDAR_LAYOUTS, stepAnchor, withCreated } from "./calendar";
import { LoadFailure, LoadingBlocks } from "../shared/crossroads";
import { CalendarAgenda, CalendarMonth, CalendarWeek } from "./EventCards";
import { CreateEventDialog, ManageEventDialog } from "./EventDialogs";
import { LegacyEventList } from "./LegacyEventList";
import { useTownCalendar } from "./useTownCalendar";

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

export function TownCalendar({ state, gateway, notice }: Required<ViewProps>) {
  const calendar = useTownCalendar(state, gateway, notice);
  return (
    <div className="events-v2 view-stack">
      <PageHero
        eyebrow="YOUR TOWN CALENDAR"
        title="Put the next good night on the map."
        copy="One plan, one conversation, and the right people reminded at the right time."
        icon={CalendarDays}
        action={
          calendar.canManage ? (
            <button type="button" className="primary-button" onClick={() => calendar.setCreating(true)}>
              <CalendarPlus size={16} aria-hidden="true" />
              Create event
            </button>
          ) : undefined
        }
      />
      <section className="calendar-toolbar" aria-label="Calendar controls">
        <div className="calendar-view-switch" role="tablist">
          {CALENDAR_LAYOUTS.map((id) => (
            <button
              key={id}
              type="button"
              role="tab"
              aria-selected={calendar.layout === id}
              className={calendar.layout === id ? "active" : ""}
              onClick={() => calendar.setLayout(id)}
            >
              {id}
            </button>
          ))}
        </div>
        <div className="calendar-range-controls">
          <button
            type="button"
            aria-label="Previous range"
            onClick={() => calendar.setAnchor((current) => stepAnchor(current, calendar.layout, -1))}
          >
            <ChevronLeft size={16} aria-hidden="true" />
          </button>
          <button type="button" onClick={() => calendar.setAnchor(new Date())}>
            Today
          </button>
          <strong className="calendar-range-label">{calendar.range.label}</strong>
          <button
            type="button"
            aria-label="Next range"
            onClick={() => calendar.setAnchor((current) => stepAnchor(current, calendar.layout, 1))}
          >
            <ChevronRight size={16} aria-hidden="true" />
          </button>
        </div>
        <button type="button" className="calendar-subscribe" onClick={() => void calendar.subscribe()}>
          <Download size={16} aria-hidden="true" />
          Subscribe
        </button>
      </section>
      {calendar.error ? <LoadFailure error={calendar.error} retry={() => void calendar.load()} /> : null}
      {calendar.loading ? (
        <LoadingBlocks className="calendar-skeleton" label="Loading the Town calendar…" />
      ) : calendar.layout === "agenda" ? (
        <CalendarAgenda events={calendar.events} card={calendar.cardProps} />
      ) : calendar.layout === "week" ? (
        <div className="calendar-scroll">
          <CalendarWeek anchor={calendar.anchor} events={calendar.events} onDay={calendar.showDay} />
        </div>
      ) : (
        <div className="calendar-scroll">
          <CalendarMonth anchor={calendar.anchor} events={calendar.events} onDay={calendar.showDay} />
        </div>
      )}
      {!calendar.loading && calendar.events.length === 0 ? (
        <section className="card events-empty">
          <EmptyState
            icon={CalendarPlus}
            title="Nothing is scheduled in this range."
            copy="This calendar stays quiet until someone makes a plan worth showing up for."
            action={
              calendar.canManage ? (
                <button type="button" className="primary-button" onClick={() => calendar.setCreating(true)}>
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
      {calendar.creating ? (
        <CreateEventDialog
          state={state}
          gateway={gateway}
          onClose={() => calendar.setCreating(false)}
          onCreated={(created) => {
            calendar.setEvents((list) => withCreated(list, created));
            calendar.setCreating(false);
            notice(created.length > 1 ? `${created.length} event dates created` : "Event created");
          }}
        />
      ) : null}
      {calendar.managing ? (
        <ManageEventDialog
          event={calendar.managing}
          gateway={gateway}
          notice={notice}
          onClose={() => calendar.setManaging(null)}
          onDone={() => {
            calendar.setManaging(null);
            void calendar.load();
          }}
        />
      ) : null}
    </div>
  );
}
