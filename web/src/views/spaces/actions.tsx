// The submit of a Game Spaces dialog: one at a time, with the sentence of its failure.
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
