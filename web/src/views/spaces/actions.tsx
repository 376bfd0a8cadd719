// The submit of a Game Spaces dialog with its error line.
import { useState } from "react";
import { useAction } from "../../kit";

/** A dialog's submit: one at a time; a failure shows under the form with its own sentence or the fallback. */
export function useFormSubmit(fallback: string) {
  const [error, setError] = useState("");
  const action = useAction(setError);
  const submit = (work: () => Promise<void>) =>
    action.run(
      async () => {
        setError("");
        await work();
      },
      { fallback },
    );
  return { saving: action.busy, error, submit };
}

export function FormError({ error }: { error: string }) {
  return error ? (
    <p className="form-error" role="alert">
      {error}
    </p>
  ) : null;
}
