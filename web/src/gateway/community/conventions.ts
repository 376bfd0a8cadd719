// What every signed-in operation shares (operations/<family>.ts): the current Town or a refusal, a
// request with a JSON body, an ordered query, the permission guards, and answering false for booleans.
//
// A body is sent as JSON.stringify sends it: a key whose value is undefined is left out, while null,
// false, 0 and "" are sent. Every id in a path goes through `apiPath`, one encoded segment each.

import { shownFailure } from "../../community/errors";
import { hasPermission } from "../../community/permissions";
import type { FamilyTable } from "../install";
import type { CommunityContext } from "./context";

/** The gateway's own refusal: a plain error with the sentence a view shows. */
export function refuse(sentence: string): never {
  throw new Error(sentence);
}

/** The current Town's id, or the operation's refusal when no Town is open. */
export function currentTown(gw: Pick<CommunityContext, "townId">, sentence: string): string {
  return gw.townId ?? refuse(sentence);
}

type Method = "GET" | "POST" | "PUT" | "PATCH" | "DELETE";

/** One JSON request; `body` undefined sends none. */
export function send<T = unknown>(
  gw: CommunityContext,
  method: Method,
  path: string,
  body?: unknown,
  headers?: Record<string, string>,
): Promise<T> {
  return gw.api.request<T>(path, {
    method,
    ...(body === undefined ? {} : { body: JSON.stringify(body) }),
    ...(headers ? { headers } : {}),
  });
}

/**
 * A change that skips (sends nothing, answers nothing) without a current Town; with `after` "refresh" it
 * awaits the snapshot refresh, so a failed refresh fails it although the service made the change.
 */
export async function townChange(
  gw: CommunityContext,
  method: Method,
  path: (town: string) => string,
  body?: unknown,
  after: "refresh" | "none" = "refresh",
): Promise<void> {
  const town = gw.townId;
  if (town === null) return;
  await send(gw, method, path(town), body);
  if (after === "refresh") await gw.refresh();
}

/** "?k=v&…" in the given order, values encoded; pairs with an undefined value are left out. */
export function query(pairs: Array<[string, string | undefined]>): string {
  const parts = pairs
    .filter((pair): pair is [string, string] => pair[1] !== undefined)
    .map(([key, value]) => `${encodeURIComponent(key)}=${encodeURIComponent(value)}`);
  return parts.length === 0 ? "" : `?${parts.join("&")}`;
}

/** The Town owner. */
export function isOwner(gw: CommunityContext): boolean {
  return gw.state?.role === "host";
}

/** A state exists and grants the permission (the owner holds every one). */
export function permits(gw: CommunityContext, permission: string): boolean {
  return gw.state !== null && hasPermission(gw.state, permission);
}

/** Runs a change that answers a boolean: true when it completes, false on any failure. */
export async function succeeded(work: () => Promise<unknown>): Promise<boolean> {
  try {
    await work();
    return true;
  } catch {
    return false;
  }
}

/** Starts a snapshot refresh without waiting for it; its failure is ignored. */
export function refreshInBackground(gw: CommunityContext): void {
  gw.refresh().catch(() => undefined);
}

/** A multipart form of the given parts, in order; files keep their names. */
export function form(parts: Array<[string, string | Blob]>): FormData {
  const data = new FormData();
  for (const [name, value] of parts) data.append(name, value);
  return data;
}

/** A family's operations as functions of the gateway, checked against the interface they implement. */
export type OperationsOf<I> = FamilyTable<I, CommunityContext>;

/** An operation as the gateway's method: run with the gateway, its failure in the sentence a view shows. */
export function communityOperation(operation: (gw: CommunityContext, ...args: never[]) => unknown) {
  const run = operation as (gw: CommunityContext, ...args: unknown[]) => unknown;
  return async function communityOperation(this: CommunityContext, ...args: unknown[]) {
    try {
      return await run(this, ...args);
    } catch (error) {
      throw shownFailure(error);
    }
  };
}
