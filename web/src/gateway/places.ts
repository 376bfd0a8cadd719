// The user's home Town and the Capital, one rule for every view: the service marks the Towns the user owns.
import type { GatewayState } from "./state";

type Directory = Pick<GatewayState, "townDirectory">;

/** The first Town the user owns that is not the Capital, else the first that is not the Capital. */
export function homeTown(state: Directory) {
  const towns = (state.townDirectory ?? []).filter((town) => !town.isCapital);
  return towns.find((town) => town.role === "owner") ?? towns[0];
}

export function capitalTown(state: Directory) {
  return (state.townDirectory ?? []).find((town) => town.isCapital);
}
