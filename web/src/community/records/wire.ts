// Wire records (snake_case JSON of the community service) are mapped to the page's client records
// (camelCase) in this folder and only here; this file holds what every mapper shares.
//
// Conventions: a field's wire key is its name in snake_case unless noted; values are copied as sent
// (null stays null, a missing key stays missing); "absent when null" fields are left out entirely;
// required lists throw when missing; "default empty" lists become [] when missing or null.

import { communityApiBase } from "../../config";

/* eslint-disable @typescript-eslint/no-explicit-any */
export type Wire = Record<string, any>;

export function snakeCase(name: string): string {
  return name.replace(/[A-Z]/g, (letter) => `_${letter.toLowerCase()}`);
}

/** Copies the named client fields from their snake_case wire keys, as sent; missing keys stay missing. */
export function fields<K extends string>(wire: Wire, keys: readonly K[]): Record<K, any> {
  const out: Record<string, unknown> = {};
  for (const key of keys) {
    const wireKey = snakeCase(key);
    if (wireKey in wire) out[key] = wire[wireKey];
  }
  return out as Record<K, any>;
}

export function present(value: unknown): boolean {
  return value !== null && value !== undefined;
}

/** Sets `key` only when the value is neither null nor undefined. */
export function setPresent<T extends object>(target: T, key: keyof T & string, value: unknown): void {
  if (present(value)) (target as Record<string, unknown>)[key] = value;
}

/** Copies each named client field from its snake_case wire key, only when neither null nor undefined there. */
export function setPresentFields<T extends object>(target: T, wire: Wire, keys: readonly (keyof T & string)[]): void {
  for (const key of keys) setPresent(target, key, wire[snakeCase(key)]);
}

/** Sets `key` to the mapped nested record only when the wire value is neither null nor undefined. */
export function setMapped<T extends object, K extends keyof T>(target: T, key: K, value: unknown, map: (wire: Wire) => T[K]): void {
  if (present(value)) target[key] = map(value as Wire);
}

export function requiredList(wire: Wire, key: string): any[] {
  const value = wire?.[key];
  if (!Array.isArray(value)) throw new TypeError(`Community record is missing its required list "${key}"`);
  return value;
}

export function requiredObject(wire: Wire, key: string): Wire {
  const value = wire?.[key];
  if (value === null || typeof value !== "object") {
    throw new TypeError(`Community record is missing its required object "${key}"`);
  }
  return value;
}

export function listOrEmpty(wire: Wire, key: string): any[] {
  return wire[key] ?? [];
}

/** Initials: first code point of each whitespace-separated word, the first two of those, upper-cased. */
export function initialsOf(name: string | null | undefined): string {
  const firsts = (name ?? "")
    .split(/\s+/)
    .filter((part) => part.length > 0)
    .map((part) => Array.from(part)[0]);
  return firsts.slice(0, 2).join("").toUpperCase();
}

/** Avatar URL: https kept; anything else is a path on the service; empty gives undefined. */
export function resolveAvatarUrl(url: string | null | undefined): string | undefined {
  if (!url) return undefined;
  if (/^https:\/\//i.test(url)) return url;
  return communityApiBase() + (url.startsWith("/") ? url : `/${url}`);
}

/** MiB to GiB with one decimal, halves upward. */
export function mibToGib(mib: number): number {
  return Math.round((mib / 1024) * 10) / 10;
}

/** Bytes to GiB with one decimal, halves upward. */
export function bytesToGib(bytes: number): number {
  return Math.round((bytes / 1024 ** 3) * 10) / 10;
}
