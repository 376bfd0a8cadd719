// The sentence a failure shows: its own when it carries one, else the caller's fallback.
export function failureText(reason: unknown, fallback: string): string {
  if (reason instanceof Error) return reason.message || fallback;
  if (typeof reason === "string") return reason.trim() ? reason : fallback;
  if (reason && typeof reason === "object" && typeof (reason as { message?: unknown }).message === "string") {
    return (reason as { message: string }).message || fallback;
  }
  return fallback;
}
