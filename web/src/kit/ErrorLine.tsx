// A failure sentence under a form or panel, announced as an alert; nothing while there is none.
export function ErrorLine({
  error,
  className = "form-error",
}: {
  error: string | null | undefined;
  className?: string;
}) {
  return error ? (
    <p className={className} role="alert">
      {error}
    </p>
  ) : null;
}
