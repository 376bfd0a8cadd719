// Planning an event (recurrence, destination, audiences and access preview) and managing one by scope.
import { Check, Pencil, Trash2 } from "lucide-react";
import { useState } from "react";
import type { CrossroadsEvent } from "../../community/records";
import type { GatewayState, ViewGateway } from "../../gateway";
import { Modal, useAction } from "../../kit";
import {
  canPublish,
  eventCategories,
  eventDraft,
  initialEventForm,
  localInputToIso,
  localInputValue,
  toggleWeekday,
  type EventForm,
} from "./calendar";
import { Options } from "../shared/options";

type Notice = (message: string) => void;

const SCOPE_SENTENCES: Record<string, string> = {
  occurrence: "This date will remain visible as cancelled.",
  future: "This date and all future dates will be cancelled.",
  series: "Every occurrence in this series will be cancelled.",
};

export function ManageEventDialog({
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
    action.run(
      async () => {
        await work();
        onDone();
      },
      { success, fallback },
    );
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
          <button
            type="button"
            className="primary-button"
            disabled={busy || title.trim().length < 2}
            onClick={() => void save()}
          >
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
              <input
                value={reason}
                placeholder="Let attendees know what changed"
                onChange={(e) => setReason(e.target.value)}
              />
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

export function CreateEventDialog({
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
  const set = <K extends keyof EventForm>(key: K, value: EventForm[K]) =>
    setForm((current) => ({ ...current, [key]: value }));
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

  const toggleHighway = (id: string, on: boolean) =>
    set("highways", on ? [...form.highways, id] : form.highways.filter((entry) => entry !== id));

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
            <input
              type="number"
              min={1}
              placeholder="No limit"
              value={form.capacity}
              onChange={(e) => set("capacity", e.target.value)}
            />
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
                <select
                  value={form.frequency}
                  onChange={(e) => set("frequency", e.target.value as EventForm["frequency"])}
                >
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
                  <input
                    type="number"
                    min={2}
                    max={100}
                    value={form.count}
                    onChange={(e) => set("count", Number(e.target.value))}
                  />
                </label>
              ) : (
                <label>
                  LAST DATE
                  <input
                    type="date"
                    min={form.startsAt.slice(0, 10)}
                    value={form.lastDate}
                    onChange={(e) => set("lastDate", e.target.value)}
                  />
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
              onChange={(e) =>
                setForm((current) => ({ ...current, destinationKind: e.target.value, destinationValue: "" }))
              }
            >
              <Options list={DESTINATION_CHOICES} />
            </select>
          </label>
          {form.destinationKind === "voice_room" ? (
            <select
              aria-label="Voice room"
              value={form.destinationValue}
              onChange={(e) => set("destinationValue", e.target.value)}
            >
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
                <input
                  type="checkbox"
                  checked={form.highways.includes(id)}
                  onChange={(e) => toggleHighway(id, e.target.checked)}
                />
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
