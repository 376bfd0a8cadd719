// How a gateway class gets its operation families: each family's table of methods joins the class's
// prototype, wrapped the way that gateway wants, and is remembered under the family's name. Both
// gateways install through here; a name may be installed once.

import type { FamilyName } from "./families";

type Method = (...args: never[]) => unknown;

/** A family's table: each operation of the contract `I` as a function of the gateway `G` and its arguments. */
export type FamilyTable<I, G> = {
  [K in keyof I]: I[K] extends (...args: infer A) => infer R ? (gw: G, ...args: A) => R : never;
};

const installed = new WeakMap<object, Map<FamilyName, string[]>>();

/** Puts each method of `table`, as `wrap` makes it, on `prototype`. */
function installMethods<T extends Method>(
  prototype: object,
  table: Record<string, T>,
  wrap: (method: T) => Method,
): void {
  for (const [name, method] of Object.entries(table)) {
    if (Object.prototype.hasOwnProperty.call(prototype, name))
      throw new Error(`Gateway operation ${name} is defined twice`);
    Object.defineProperty(prototype, name, { configurable: true, writable: true, value: wrap(method) });
  }
}

/** Installs one family's operations on `prototype` and remembers their names under the family. */
export function installFamily<T extends Method>(
  prototype: object,
  family: FamilyName,
  table: Record<string, T>,
  wrap: (method: T) => Method,
): void {
  installMethods(prototype, table, wrap);
  if (!installed.has(prototype)) installed.set(prototype, new Map());
  const families = installed.get(prototype)!;
  families.set(family, [...(families.get(family) ?? []), ...Object.keys(table)]);
}

/** The operation names installed on `prototype`, by family, in installation order. */
export function installedFamilies(prototype: object): ReadonlyMap<FamilyName, readonly string[]> {
  return installed.get(prototype) ?? new Map();
}
