// What the Steam settings card says about the account link and the activity sharing, from plain inputs.
import type { SteamActivityConsentHook } from "../../../steam/activity";
import type { SteamAccountStatus } from "../../../steam/steamClient";
import { formatLinkCountdown, formatProfileRefreshed, steamVisibilityLabel } from "./format";
import type { InlineKind } from "./SteamLibraryList";

export type LinkNotice = { kind: InlineKind; title: string; detail: string };

export const START_STATUS: SteamAccountStatus = {
  availability: "available",
  linked: false,
  profileRefreshAvailable: false,
  identity: null,
};

export const EXPIRED: LinkNotice = {
  kind: "error",
  title: "Steam verification expired",
  detail: "Start a new link and complete the newest Steam browser window.",
};

/** The notice for the answer the host hands back once the Steam browser window is done. */
export function linkedEventNotice(result: unknown): LinkNotice {
  if (result === "success")
    return {
      kind: "private",
      title: "Steam identity verified",
      detail: "Quillora is refreshing the linked profile now.",
    };
  if (result === "cancelled")
    return {
      kind: "private",
      title: "Steam linking cancelled",
      detail: "Nothing changed. Link Steam whenever you are ready.",
    };
  return {
    kind: "error",
    title: "Steam could not verify this attempt",
    detail: "The sign-in may have expired or been replaced. Start one fresh attempt and complete that browser window.",
  };
}

export interface AccountView {
  status: SteamAccountStatus;
  loading: boolean;
  waiting: boolean;
  pendingExpiry: string | null;
  now: number;
}

/** The account panel's heading and the line under it. */
export function accountText({ status, loading, waiting, pendingExpiry, now }: AccountView): [string, string] {
  const identity = status.identity;
  if (loading) return ["Checking Steam profile…", "Reading only Quillora’s linked-account status"];
  if (waiting)
    return [
      "Waiting for Steam verification",
      `Complete the open Steam browser window, then return here. ${formatLinkCountdown(pendingExpiry, now)} remaining.`,
    ];
  const title =
    identity?.personaName ||
    (identity ? "Steam identity verified" : status.linked ? "Steam profile linked" : "No Steam profile linked");
  if (identity) {
    const visibility = status.profileRefreshAvailable
      ? steamVisibilityLabel(identity.visibilityState)
      : "Public profile details are not enabled on this host";
    const refreshed = identity.profileRefreshedAt
      ? ` · refreshed ${formatProfileRefreshed(identity.profileRefreshedAt)}`
      : "";
    return [title, `${visibility} · verified SteamID ${identity.steamId}${refreshed}`];
  }
  const detail =
    status.message ||
    (status.linked
      ? "Steam has not exposed public profile fields to this host."
      : "Linking never grants Quillora access to your Steam password or purchases.");
  return [title, detail];
}

/** The inline notice for a link status the service could not give as "available". */
export function statusNotice(status: SteamAccountStatus, loading: boolean): LinkNotice | null {
  if (loading || status.availability === "available") return null;
  return {
    kind: status.availability === "error" ? "error" : "private",
    title:
      status.availability === "requires_account"
        ? "Quillora sign-in required"
        : status.availability === "unavailable"
          ? "Host update needed for Steam linking"
          : "Steam account status unavailable",
    detail: status.message || "Local library controls below remain independent from account linking.",
  };
}

type Consent = Pick<SteamActivityConsentHook, "enabled" | "loading" | "availability" | "error" | "unsaved">;

/** The line under the activity-sharing switch. */
export function sharingDetail(consent: Consent, needsLink: boolean, playingName: string | null): string {
  if (consent.loading) return "Checking this membership’s private consent record…";
  if (needsLink) return "Link a verified Steam profile before sharing one matched game with this Town.";
  if (consent.enabled && playingName)
    return `${playingName} is the one matched game currently visible to members of this Town.`;
  if (consent.enabled)
    return "Quillora will share one matched installed game only while it is running. No process list or library is published.";
  if (consent.error)
    return consent.unsaved
      ? `${consent.error} Sharing stopped on this PC, but your choice was not saved.`
      : `${consent.error} Sharing remains off.`;
  if (consent.availability === "unavailable")
    return "This older host saves the choice on this PC only. No library or process list is published.";
  return "Off by default for every Town. Members here receive no Steam playing activity.";
}
