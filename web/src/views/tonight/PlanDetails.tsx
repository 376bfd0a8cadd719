// A plan's details and the two answers to it.
import { useState } from "react";
import type { TownEvent } from "../../community/records";
import { failureText, type GatewayState, type ViewGateway } from "../../gateway";
import { countOf, ErrorLine, formatDateTime } from "../../kit";
import { isEventOpen } from "./sessions";

export function PlanDetails({
  event,
  state,
  gateway,
}: {
  event: TownEvent;
  state: GatewayState;
  gateway: ViewGateway;
}) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const open = isEventOpen(event, Date.now());
  const me = state.currentProfileId;
  const answer = async (response: "going" | "maybe") => {
    if (busy) return;
    setBusy(true);
    setError("");
    try {
      await gateway.rsvp(event.id, response);
    } catch (failure) {
      setError(failureText(failure, "RSVP failed"));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="plan-details">
      <p className="sw-muted">
        {formatDateTime(event.startsAt)} · {countOf(event.durationMinutes, "minute")}
      </p>
      {event.description ? <p>{event.description}</p> : null}
      <p>{event.going.length} Going · RSVPs are not confirmed attendance.</p>
      <div className="plan-answers">
        <button
          type="button"
          aria-pressed={event.going.includes(me)}
          disabled={busy || !open}
          onClick={() => void answer("going")}
        >
          I'm going
        </button>
        <button
          type="button"
          aria-pressed={event.maybe.includes(me)}
          disabled={busy || !open}
          onClick={() => void answer("maybe")}
        >
          Maybe
        </button>
      </div>
      {open ? null : <p className="sw-muted">This plan has ended.</p>}
      <ErrorLine error={error} className="sw-error" />
    </div>
  );
}
