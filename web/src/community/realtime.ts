// Judges each realtime message: apply, resync, drop, or legacy (the older contract without an envelope).

export type RealtimeVerdict = "apply" | "resync" | "drop" | "legacy";

export const EVENT_ID_MEMORY = 4096;
export const SCOPE_MEMORY = 256;

const ENVELOPE_KEYS = ["contract_version", "event_id", "scope_type", "scope_id", "revision"] as const;
const SCOPE_TYPES = new Set(["town", "room", "user", "connection"]);
const ENVELOPE_ID = /^[A-Za-z0-9][A-Za-z0-9_.:-]{0,127}$/;

export function isEnvelopeId(value: unknown): value is string {
  return typeof value === "string" && ENVELOPE_ID.test(value);
}

export class RealtimeTracker {
  /** Event ids in insertion order; the oldest goes first once 4,096 are held. */
  readonly eventIds = new Set<string>();
  /** Scope key -> highest revision seen, least recently used first. */
  readonly revisions = new Map<string, number>();

  decide(message: unknown): RealtimeVerdict {
    if (message === null || typeof message !== "object" || Array.isArray(message)) return "resync";
    const record = message as Record<string, unknown>;
    if (!ENVELOPE_KEYS.some((key) => key in record)) return "legacy";

    const revision = record.revision;
    if (
      record.contract_version !== 2 ||
      !isEnvelopeId(record.event_id) ||
      !isEnvelopeId(record.scope_id) ||
      typeof record.scope_type !== "string" ||
      !SCOPE_TYPES.has(record.scope_type) ||
      typeof revision !== "number" ||
      !Number.isSafeInteger(revision) ||
      revision < 1
    ) {
      return "resync";
    }

    const eventId = record.event_id;
    if (this.eventIds.has(eventId)) return "drop";
    this.eventIds.add(eventId);
    if (this.eventIds.size > EVENT_ID_MEMORY) {
      const oldest = this.eventIds.values().next().value as string;
      this.eventIds.delete(oldest);
    }

    const scope = `${record.scope_type}/${record.scope_id}`;
    const previous = this.revisions.get(scope);
    this.revisions.delete(scope);
    this.revisions.set(scope, Math.max(previous ?? 0, revision));
    if (this.revisions.size > SCOPE_MEMORY) {
      const leastRecent = this.revisions.keys().next().value as string;
      this.revisions.delete(leastRecent);
    }

    return previous === undefined || revision === previous + 1 ? "apply" : "resync";
  }
}
