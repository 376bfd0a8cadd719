import { describe, expect, it } from "vitest";
import { MemoryStore } from "../local/memoryStore";
import type { TabletopOperation } from "../../community/records";
import type { GatewayState } from "../state";
import { PrototypeGateway } from "./gateway";
import { keepFiles, type KeptRecord } from "../local/keep";

/** A store file that also holds what the demo keeps beside its record. */
class KeepingStore extends MemoryStore {
  kept: unknown = null;
  async loadKept() {
    return this.kept === null ? null : structuredClone(this.kept);
  }
  async saveKept(record: KeptRecord) {
    this.kept = structuredClone(record);
  }
}

const NOW = Date.parse("2026-05-01T18:00:00Z");
const png = (bytes: number[]) => new File([new Uint8Array(bytes)], "map.png", { type: "image/png" });

function demo(store: KeepingStore) {
  let id = 0;
  return new PrototypeGateway({
    persistence: store,
    now: () => NOW,
    uuid: () => `uuid-${++id}`,
    readImageSize: async () => ({ width: 640, height: 480 }),
    delay: async () => {},
  });
}

describe("what the demo keeps across a restart", () => {
  it("shows the same tables, boards, messages and pictures after a restart", async () => {
    const store = new KeepingStore();
    const before = demo(store);
    await before.load();
    const table = await before.createCampaignTable({ name: "Ember Keep", voiceRoomId: "quiet" });
    const scope = table.space.id;
    const townId = table.space.townId;
    const asset = await before.uploadTabletopImage(townId, scope, png([1, 2, 3, 4]));
    await before.changeTabletop(townId, scope, {
      kind: "create_scene",
      nonce: "n1",
      expectedRevision: 0,
      value: { name: "Keep" },
    } as unknown as TabletopOperation);
    const conversation = await before.openDirectConversation("wick");
    const picture = await before.uploadDirectAttachment(conversation.id, png([9, 8, 7]));
    await before.sendDirectMessage(conversation.id, "Bring the map", [picture.id]);
    await before.flushKept();

    const after = demo(store);
    const state: GatewayState = await after.load();
    expect(state.town.gameSpaces.map((space) => space.name)).toEqual(["Ember Keep"]);
    expect((await after.listGameSpaces()).map((space) => space.name)).toEqual(["Ember Keep"]);
    expect((await after.getTabletop(townId, scope)).scenes.map((scene) => scene.name)).toEqual(["Keep"]);
    expect((await after.listTabletopImages(townId, scope)).map((image) => image.id)).toEqual([asset.id]);
    expect([...new Uint8Array(await (await after.loadTabletopImage(townId, scope, asset.id)).arrayBuffer())]).toEqual([
      1, 2, 3, 4,
    ]);
    const messages = (await after.loadDirectMessages(conversation.id)).items;
    expect(messages.map((message) => message.body)).toContain("Bring the map");
    const file = await after.getDirectAttachment(conversation.id, picture.id);
    expect([file.type, [...new Uint8Array(await file.arrayBuffer())]]).toEqual(["image/png", [9, 8, 7]]);
  });

  it("never shows a table that was not kept", async () => {
    const store = new KeepingStore();
    const before = demo(store);
    await before.load();
    await before.createCampaignTable({ name: "Ember Keep", voiceRoomId: "quiet" });
    // The state record was saved, the kept record never was (an older build, or a failed write).
    const after = demo(store);
    expect((await after.load()).town.gameSpaces).toEqual([]);
    expect(await after.listGameSpaces()).toEqual([]);
  });

  it("keeps the newest pictures within the budget, each whole", async () => {
    const file = (size: number) => new Blob([new Uint8Array(size)], { type: "image/png" });
    const kept = await keepFiles(
      [
        { id: "old", file: file(300), name: "a", createdAt: "2026-01-01T00:00:00Z" },
        { id: "new", file: file(300), name: "b", createdAt: "2026-03-01T00:00:00Z" },
        { id: "small", file: file(30), name: "c", createdAt: "2026-02-01T00:00:00Z" },
      ],
      500,
    );
    expect(kept.map((entry) => entry.id)).toEqual(["new", "small"]);
  });
});
