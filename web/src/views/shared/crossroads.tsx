// Pieces the Events and Roads views share: loads where only the latest answer counts, a failed load with its
// retry, and the shimmering skeleton.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { failureText } from "../../gateway";
import "./crossroads.css";

/**
 * Loads now and whenever `deps` change. Only the latest load may write: an answer (or a failure) that
 * arrives after a newer load started, or after the view closed, is dropped.
 */
export function useLatestLoad<T>(
  fetch: () => Promise<T>,
  apply: (value: T) => void,
  fallback: string,
  deps: unknown[],
) {
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState("");
  const loads = useRef(0);
  const load = useCallback(async () => {
    const ticket = ++loads.current;
    setLoading(true);
    setError("");
    // The answer is drawn before the next frame, so a quick load never paints its skeleton first.
    const settle = (write: () => void) =>
      ticket === loads.current &&
      flushSync(() => {
        write();
        setLoading(false);
      });
    try {
      const value = await fetch();
      settle(() => apply(value));
    } catch (failure) {
      settle(() => setError(failureText(failure, fallback)));
    }
  }, deps); // eslint-disable-line react-hooks/exhaustive-deps
  // Started as the view is laid out rather than after its first paint.
  useLayoutEffect(() => {
    void load();
  }, [load]);
  useEffect(() => () => void (loads.current += 1), []);
  return { loading, error, load };
}

export function LoadFailure({ error, retry }: { error: string; retry: () => void }) {
  return (
    <section className="state-boundary state-error" role="alert">
      <span>{error}</span>
      <button type="button" onClick={retry}>
        Try again
      </button>
    </section>
  );
}

export function LoadingBlocks({ className, label }: { className: string; label: string }) {
  return (
    <div className={className} role="status">
      <i />
      <i />
      <i />
      <span>{label}</span>
    </div>
  );
}
