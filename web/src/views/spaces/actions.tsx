// Action helpers of Game Spaces: single-flight actions and the submit of a dialog with its error line.
import { useRef, useState } from "react";
import { failureText } from "../../gateway";

/** Runs one action at a time; a press while it runs does nothing. */
export function useSingleFlight() {
  const running = useRef(false);
  const [busy, setBusy] = useState(false);
  const run = async (work: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await work();
    } finally {
      running.current = false;
      setBusy(false);
    }
  };
  return { busy, run };
}

/** A dialog's submit: one at a time; a failure shows under the form with its own sentence or the fallback. */
export function useFormSubmit(fallback: string) {
  const flight = useSingleFlight();
  const [error, setError] = useState("");
  const submit = (work: () => Promise<void>) =>
    flight.run(async () => {
      setError("");
      try {
        await work();
      } catch (failure) {
        setError(failureText(failure, fallback));
      }
    });
  return { saving: flight.busy, error, submit };
}

export function FormError({ error }: { error: string }) {
  return error ? (
    <p className="form-error" role="alert">
      {error}
    </p>
  ) : null;
}
