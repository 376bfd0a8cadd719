import { afterEach, describe, expect, it, vi } from "vitest";
import {
  clearDirectDestination,
  feedDestinationFor,
  openDirectDestination,
  openFeedDestination,
  openSpaceDestination,
  pendingDirectConversation,
  spaceDestinationFor,
} from "./destinations";

const seen: string[] = [];
const record = (event: Event) => seen.push(event.type);
for (const name of ["quillora:feed-destination", "quillora:space-destination", "quillora:direct-destination"]) {
  window.addEventListener(name, record);
}

afterEach(() => {
  seen.length = 0;
  clearDirectDestination();
});

describe("the destination bus", () => {
  it("remembers the target, opens the view, then tells it", async () => {
    const order: string[] = [];
    const gateway = {
      navigate: vi.fn(async (view: string) => {
        order.push(
          `navigate ${view} (remembered ${feedDestinationFor("t1") ?? spaceDestinationFor("t1") ?? pendingDirectConversation()})`,
        );
      }),
      openDirectConversation: vi.fn(async () => ({ id: "conversation-9" })),
    };
    await openFeedDestination(gateway, "t1", "post-1");
    await openDirectDestination(gateway, "wick");
    expect(order).toEqual(["navigate feed (remembered post-1)", "navigate messages (remembered post-1)"]);
    expect(seen).toEqual(["quillora:feed-destination", "quillora:direct-destination"]);
    expect(pendingDirectConversation()).toBe("conversation-9");
    await openSpaceDestination(gateway, "t2", "space-3");
    expect([spaceDestinationFor("t2"), feedDestinationFor("t2")]).toEqual(["space-3", undefined]);
  });

  it("rejects without an event when navigation or the conversation fails, and keeps what it remembered", async () => {
    const failing = {
      navigate: vi.fn(async () => {
        throw new Error("Navigation refused");
      }),
      openDirectConversation: vi.fn(async () => {
        throw new Error("Private chat is unavailable for this member");
      }),
    };
    await expect(openFeedDestination(failing, "t3", "post-2")).rejects.toThrow("Navigation refused");
    await expect(openSpaceDestination(failing, "t3", "space-1")).rejects.toThrow("Navigation refused");
    await expect(openDirectDestination(failing, "oki")).rejects.toThrow("Private chat is unavailable for this member");
    expect(seen).toEqual([]);
    expect([feedDestinationFor("t3"), spaceDestinationFor("t3"), pendingDirectConversation()]).toEqual([
      "post-2",
      "space-1",
      null,
    ]);
    expect(failing.navigate).toHaveBeenCalledTimes(2);
  });
});
