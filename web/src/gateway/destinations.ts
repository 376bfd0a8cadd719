// The destination bus: opens one particular post in Feed, table in Game Spaces or conversation in Chats.
// The target is remembered first, then the view is opened, then the view is told to look.

export const FEED_DESTINATION_EVENT = "quillora:feed-destination";
export const SPACE_DESTINATION_EVENT = "quillora:space-destination";
export const DIRECT_DESTINATION_EVENT = "quillora:direct-destination";

interface Navigator {
  navigate(view: string): unknown;
}

interface DirectOpener extends Navigator {
  openDirectConversation(profileId: string): Promise<{ id: string }>;
}

const feedDestinations = new Map<string, string>();
const spaceDestinations = new Map<string, string>();
let pendingDirect: string | null = null;

function raise(name: string): void {
  window.dispatchEvent(new Event(name));
}

export async function openFeedDestination(gateway: Navigator, townId: string, postId: string): Promise<void> {
  feedDestinations.set(townId, postId);
  await gateway.navigate("feed");
  raise(FEED_DESTINATION_EVENT);
}

export async function openSpaceDestination(gateway: Navigator, townId: string, spaceId: string): Promise<void> {
  spaceDestinations.set(townId, spaceId);
  await gateway.navigate("spaces");
  raise(SPACE_DESTINATION_EVENT);
}

export async function openDirectDestination(gateway: DirectOpener, profileId: string): Promise<void> {
  const conversation = await gateway.openDirectConversation(profileId);
  pendingDirect = conversation.id;
  await gateway.navigate("messages");
  raise(DIRECT_DESTINATION_EVENT);
}

export function feedDestinationFor(townId: string): string | undefined {
  return feedDestinations.get(townId);
}

/** The post Feed was asked to open, forgotten once read: a later visit opens no conversation by itself. */
export function takeFeedDestination(townId: string): string | undefined {
  const postId = feedDestinations.get(townId);
  feedDestinations.delete(townId);
  return postId;
}

export function spaceDestinationFor(townId: string): string | undefined {
  return spaceDestinations.get(townId);
}

export function pendingDirectConversation(): string | null {
  return pendingDirect;
}

export function clearDirectDestination(): void {
  pendingDirect = null;
}
