// Form state that starts from a source value and starts again whenever that value changes. Snapshots are
// fresh copies on every delivery, so the source is compared by value: an equal snapshot keeps the typing.
import { useState } from "react";

export function useFormFrom<T>(source: T): [T, (next: T) => void] {
  const key = JSON.stringify(source);
  const [form, setForm] = useState(source);
  const [seen, setSeen] = useState(key);
  if (seen !== key) {
    setSeen(key);
    setForm(source);
    return [source, setForm];
  }
  return [form, setForm];
}
