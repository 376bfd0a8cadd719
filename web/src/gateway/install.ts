// How a gateway class gets its operation families: each family's table of methods joins the class's
// prototype, wrapped the way that gateway wants, and is remembered under the family's name. Both
// gateways install through here; a name may be installed once.

import type { FamilyName } from "./families";

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Method = (...args: any[]) => unknown;

const installed = new WeakMap<object, Map<FamilyName, string[]>>();

/** Puts each method of `table`, as `wrap` makes it, on `prototype`; not remembered as operations. */
export function installMethods(
  prototype: object,
  table: Record<string, Method>,
  wrap: (method: Method) => Method,
): void {
  for (const [name, method] of Object.entries(table)) {
    if (Object.prototype.hasOwnProperty.call(prototype, name))
      throw new Error(`Gateway operation ${name} is defined twice`);
    Object.defineProperty(prototype, name, { configurable: true, writable: true, value: wrap(method) });
  }
}

/** Installs one family's operations on `prototype` and remembers their names under the family. */
export function installFamily(
  prototype: object,
  family: FamilyName,
  table: Record<string, Method>,
  wrap: (method: Method) => Method,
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
