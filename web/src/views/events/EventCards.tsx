// An event's card and the three calendar layouts: agenda, week and month.
import { Bell, Check, ExternalLink, MapPin, MoreHorizontal, Radio, Users, X } from "lucide-react";
import type { CrossroadsEvent } from "../../community/records";
import type { GatewayState } from "../../gateway";
import { FailureBoundary, localDateText } from "../../kit";
import {
  checkInOpen,
  destinationLabel,
  eventCategoryLabel,
  eventsOn,
  groupByDay,
  sameDay,
  startOfWeek,
  addDays,
} from "./calendar";

interface CardProps {
  state: GatewayState;
  onRsvp: (event: CrossroadsEvent, response: string) => void;
  onCheckIn: (event: CrossroadsEvent) => void;
  onRemind: (event: CrossroadsEvent) => void;
  onJoin: (event: CrossroadsEvent) => void;
  onManage?: (event: CrossroadsEvent) => void;
}

const timeOf = (event: CrossroadsEvent) =>
  event.allDay ? "All day" : localDateText(new Date(event.startsAt), { hour: "numeric", minute: "2-digit" });

export function CrossroadsEventCard({
  event,
  state,
  onRsvp,
  onCheckIn,
  onRemind,
  onJoin,
  onManage,
}: CardProps & { event: CrossroadsEvent }) {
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
            <button
              type="button"
              className={response === "going" ? "active" : ""}
              onClick={() => onRsvp(event, "going")}
            >
              <Check size={16} aria-hidden="true" />
              Going
            </button>
            <button
              type="button"
              className={response === "maybe" ? "active" : ""}
              onClick={() => onRsvp(event, "maybe")}
            >
              Maybe
            </button>
            <button
              type="button"
              className="icon-action"
              aria-label="Decline"
              title="Decline"
              onClick={() => onRsvp(event, "declined")}
            >
              <X size={16} aria-hidden="true" />
            </button>
            <button
              type="button"
              className={reminding ? "active" : ""}
              title="Cycle reminders: 24h + 30m, 30m, off"
              onClick={() => onRemind(event)}
            >
              <Bell size={16} aria-hidden="true" />
              {reminding ? "Reminding" : "Remind me"}
            </button>
            {destination ? (
              <button type="button" className="primary-button" onClick={() => onJoin(event)}>
                {destination.kind === "external" ? (
                  <ExternalLink size={16} aria-hidden="true" />
                ) : (
                  <Radio size={16} aria-hidden="true" />
                )}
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
          <button
            type="button"
            className="icon-action"
            aria-label={`Manage ${event.title}`}
            title="Manage event"
            onClick={() => onManage(event)}
          >
            <MoreHorizontal size={16} aria-hidden="true" />
          </button>
        ) : null}
      </div>
    </article>
  );
}

export function CalendarAgenda({ events, card }: { events: CrossroadsEvent[]; card: CardProps }) {
  return (
    <div className="calendar-agenda">
      {groupByDay(events).map(({ day, events: dayEvents }) => (
        <section key={day.getTime()} className="agenda-day">
          <header>
            <span>{localDateText(day, { weekday: "long" })}</span>
            <strong>{localDateText(day, { month: "long", day: "numeric" })}</strong>
          </header>
          <div>
            {dayEvents.map((event) => (
              <FailureBoundary key={event.id} sentence="This event could not be shown.">
                <CrossroadsEventCard event={event} {...card} />
              </FailureBoundary>
            ))}
          </div>
        </section>
      ))}
    </div>
  );
}

export function CalendarWeek({
  anchor,
  events,
  onDay,
}: {
  anchor: Date;
  events: CrossroadsEvent[];
  onDay: (day: Date) => void;
}) {
  const start = startOfWeek(anchor);
  const days = Array.from({ length: 7 }, (_, i) => addDays(start, i));
  const today = new Date();
  return (
    <div className="calendar-week">
      {days.map((day) => (
        <button
          key={`head-${day.getTime()}`}
          type="button"
          className={`calendar-week-day${sameDay(day, today) ? " today" : ""}`}
          onClick={() => onDay(day)}
        >
          <span>{localDateText(day, { weekday: "short" })}</span>
          <strong>{day.getDate()}</strong>
        </button>
      ))}
      {days.map((day) => (
        <div key={`col-${day.getTime()}`} className="calendar-week-column">
          {eventsOn(events, day).map((event) => (
            <button
              key={event.id}
              type="button"
              className={`calendar-block category-${event.category}`}
              onClick={() => onDay(day)}
            >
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

export function CalendarMonth({
  anchor,
  events,
  onDay,
}: {
  anchor: Date;
  events: CrossroadsEvent[];
  onDay: (day: Date) => void;
}) {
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
        const classes = [
          "calendar-month-day",
          day.getMonth() !== anchor.getMonth() ? "outside" : "",
          sameDay(day, today) ? "today" : "",
        ]
          .filter(Boolean)
          .join(" ");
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
