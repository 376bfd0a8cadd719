// The older event list, for a service without the calendar feature.
import { CalendarDays, CalendarPlus, Plus } from "lucide-react";
import { useState } from "react";
import { hasPermission } from "../../community/permissions";
import type { GatewayState, ViewGateway } from "../../gateway";
import { FailureBoundary, localDateText, Modal, PageHero } from "../../kit";
import { localInputToIso, localInputValue } from "./calendar";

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
          <FailureBoundary key={event.id} sentence="This event could not be shown.">
            {() => (
              <article className="card">
                <span className="eyebrow">
                  {localDateText(new Date(event.startsAt), { month: "short", day: "numeric" })}
                </span>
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
            )}
          </FailureBoundary>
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
