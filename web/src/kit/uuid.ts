/** A random UUID (lower-case, hyphenated), for request ids and idempotency keys. */
export function randomUuid(): string {
  return crypto.randomUUID();
}
