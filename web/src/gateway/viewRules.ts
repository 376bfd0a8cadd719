// Which view a member may stay on. Both gateways apply these rules when the role or the Town changes.

import { memberToolPermissions } from "../community/permissions";

/** Views of the Town's hosted game server, for its owner only. */
export const SERVER_VIEWS: ReadonlySet<string> = new Set(["mods", "timeline"]);

/** A non-owner leaves the server views and, without any member tool, "members"; other views stay. */
export function roleViewRule(view: string, owner: boolean, permissions: readonly string[]): string {
  if (owner) return view;
  if (SERVER_VIEWS.has(view)) return "tonight";
  if (view === "members" && !memberToolPermissions.some((permission) => permissions.includes(permission)))
    return "tonight";
  return view;
}
