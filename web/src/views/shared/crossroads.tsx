// Pieces the Events and Roads views share: a failed load with its retry, and the shimmering skeleton.
import "./crossroads.css";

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
