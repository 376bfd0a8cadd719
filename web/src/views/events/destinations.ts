// Joining an event's destination: its voice room, stream, Table, hosted game or web link.
import type { CrossroadsEvent } from "../../community/records";
import type { GatewayState, ViewGateway } from "../../gateway";
import { openExternalUrl } from "../../platform/desktop";
import { safeEventUrl } from "./calendar";

type Notice = (message: string) => void;

/** Opens an event's web link: the system's opener in the desktop host, a new window elsewhere; never another scheme. */
export async function openEventLink(url: string | undefined, notice: Notice): Promise<void> {
  const safe = safeEventUrl(url);
  if (!safe) {
    notice("This event link is not a web address, so it was not opened");
    return;
  }
  if (!(await openExternalUrl(safe))) window.open(safe, "_blank", "noopener,noreferrer");
}

/** Runs an event's join action; failures of the operations reach the page-wide handling. */
export async function joinDestination(
  event: CrossroadsEvent,
  state: GatewayState,
  gateway: ViewGateway,
  notice: Notice,
): Promise<void> {
  const destination = event.destination;
  if (!destination) return;
  switch (destination.kind) {
    case "voice_room":
      if (destination.destinationId) await gateway.joinVoice(destination.destinationId);
      return;
    case "stream":
      if (destination.destinationId) await gateway.openStreamViewer(destination.destinationId);
      return;
    case "campaign_table":
      await gateway.navigate("spaces");
      return;
    case "hosted_game":
      if (state.clientCapabilities?.canManageServers) await gateway.navigate("server");
      else notice("Game launching stays on Quillora for Windows in 0.7");
      return;
    case "external":
      if (destination.url) await openEventLink(destination.url, notice);
      return;
    default:
  }
}
