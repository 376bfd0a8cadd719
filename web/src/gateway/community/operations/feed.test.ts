// The feed operations against the fake service: the operation table, then the journal fallback, threads,
// attachment ids and the resumable video upload.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TOWNS } from "../../../../tests/fake-service/world";
import { signedInGateway, useFakeService } from "../../../../tests/gateway/harness";
import { InProcessWorker } from "../../../../tests/unit/inProcessWorker";
import { runOperationTable, type OperationRow } from "../../../../tests/gateway/operationTable";
import type { FeedPost } from "../../../community/records";
import { demoPost } from "../../local/seed";

// Videos are hashed in a worker; the test environment has none of its own.
beforeEach(() => vi.stubGlobal("Worker", InProcessWorker));
afterEach(() => vi.unstubAllGlobals());

const T = TOWNS.ember;
const POST = "post-ember-welcome";
const open = (sentence: string) => ({ fails: `Open a Town before ${sentence}` });
const skips = { answers: undefined };
const file = (name: string, type: string, text = "bytes") => new File([text], name, { type });

const lfg = {
  name: "LFG",
  icon: "users",
  accent: "#fff",
  description: "Looking for group",
  archetype: "lfg",
  defaultExpiryMinutes: null,
  allowedAuthors: "members",
  permittedBridgeAudiences: ["capital"],
};
let templateId = "";

const rows: OperationRow[] = [
  {
    name: "loadFeedJournal",
    call: (gw) => gw.loadFeedJournal("2026-01-01T00:00:00Z", true),
    request: {
      method: "GET",
      path: () => `/towns/${T}/feed/journal`,
      query: "?limit=40&before=2026-01-01T00%3A00%3A00Z&memories=true",
    },
    noTown: open("loading its journal"),
    after: "none",
    check: (page) => expect(page).toMatchObject({ features: { journalV2: true, video: true }, hasMore: false }),
  },
  {
    name: "loadFeedThread",
    call: (gw, id) => gw.loadFeedThread(id(POST)),
    request: { method: "GET", path: (seg) => `/towns/${T}/feed/${seg(POST)}/thread`, query: "?limit=40" },
    noTown: open("loading its conversation"),
    after: "none",
    check: (page) =>
      expect(page).toMatchObject({ post: { id: POST }, hasMore: false, replies: [{ id: "reply-ember-visitor" }] }),
  },
  {
    name: "createFeedPost",
    call: (gw) =>
      gw.createFeedPost({
        requestId: "req-1",
        body: "Bring rope",
        poll: { options: ["a", "b"], multipleChoice: false },
      }),
    request: {
      method: "POST",
      path: () => `/towns/${T}/feed`,
      body: {
        request_id: "req-1",
        body: "Bring rope",
        attachment_ids: [],
        media_asset_ids: [],
        poll: { options: ["a", "b"], multiple_choice: false },
      },
    },
    noTown: skips,
    after: "background",
    check: (post, state) => {
      expect((post as FeedPost).body).toBe("Bring rope");
      expect(state.town.feed.map((entry) => entry.body)).toContain("Bring rope");
    },
  },
  {
    name: "editFeedPost",
    call: (gw, id) => gw.editFeedPost(id(POST), "Horde night at nine."),
    request: {
      method: "PATCH",
      path: (seg) => `/towns/${T}/feed/${seg(POST)}`,
      body: { body: "Horde night at nine." },
    },
    noTown: skips,
    after: "refresh",
    check: (_a, state) => expect(state.town.feed.find((entry) => entry.id === POST)?.body).toBe("Horde night at nine."),
  },
  {
    name: "deleteFeedPost",
    call: (gw, id) => gw.deleteFeedPost(id(POST)),
    request: { method: "DELETE", path: (seg) => `/towns/${T}/feed/${seg(POST)}`, body: null },
    noTown: skips,
    after: "refresh",
    check: (_a, state) => expect(state.town.feed.some((entry) => entry.id === POST)).toBe(false),
  },
  {
    name: "replyToPost",
    call: (gw, id) => gw.replyToPost(id(POST), "On my way"),
    request: { method: "POST", path: (seg) => `/towns/${T}/feed/${seg(POST)}/replies`, body: { body: "On my way" } },
    noTown: skips,
    after: "refresh",
    check: (_a, state) => expect(state.town.feed[0].replies.map((reply) => reply.body)).toContain("On my way"),
  },
  {
    name: "toggleReaction with an emote",
    call: (gw, id) => gw.toggleReaction(id(POST), "emote:emote-7"),
    request: { method: "PUT", path: (seg) => `/towns/${T}/feed/${seg(POST)}/reactions`, body: { emote_id: "emote-7" } },
    noTown: skips,
    after: "refresh",
    check: (_a, state) => expect(state.town.feed[0].reactions["emote:emote-7"]).toEqual(["u-owner"]),
  },
  {
    name: "toggleReaction with an emoji",
    call: (gw, id) => gw.toggleReaction(id(POST), "emote"),
    request: { method: "PUT", path: (seg) => `/towns/${T}/feed/${seg(POST)}/reactions`, body: { emoji: "emote" } },
    noTown: skips,
    after: "refresh",
  },
  {
    name: "togglePin",
    call: (gw, id) => gw.togglePin(id(POST)),
    request: { method: "PUT", path: (seg) => `/towns/${T}/feed/${seg(POST)}/pin` },
    noTown: { answers: false },
    after: "refresh",
    check: (answer, state) => {
      expect(answer).toBe(true);
      expect(state.town.feed[0].pinned).toBe(false);
    },
  },
  {
    name: "togglePin by a member who is not the owner",
    account: "moderator",
    call: (gw, id) => gw.togglePin(id(POST)),
    request: null,
    noTown: { answers: false },
    after: "none",
    check: (answer) => expect(answer).toBe(false),
  },
  {
    name: "toggleSavedPost",
    call: (gw, id) => gw.toggleSavedPost(id(POST)),
    request: { method: "PUT", path: (seg) => `/towns/${T}/feed/${seg(POST)}/saved` },
    noTown: skips,
    after: "none",
  },
  {
    name: "setFeedRead",
    call: (gw) => gw.setFeedRead("2026-06-10T18:00:00.000Z"),
    request: { method: "PUT", path: () => `/towns/${T}/feed/read`, body: { read_at: "2026-06-10T18:00:00.000Z" } },
    noTown: skips,
    after: "none",
  },
  {
    name: "setFeedThread",
    call: (gw, id) => gw.setFeedThread(id(POST), { muted: false }),
    request: { method: "PUT", path: (seg) => `/towns/${T}/feed/${seg(POST)}/thread`, body: { muted: false } },
    noTown: skips,
    after: "none",
  },
  {
    name: "resolveFeedPost",
    call: (gw, id) => gw.resolveFeedPost(id(POST), id("reply-ember-visitor")),
    request: {
      method: "PUT",
      path: (seg) => `/towns/${T}/feed/${seg(POST)}/resolve`,
      body: { resolved: true, accepted_reply_id: "reply-ember-visitor" },
    },
    noTown: skips,
    after: "refresh",
    check: (_a, state) => expect(state.town.feed[0].acceptedReplyId).toBe("reply-ember-visitor"),
  },
  {
    name: "voteFeedPoll",
    call: (gw, id) => gw.voteFeedPoll(id(POST), ["option-1"]),
    request: {
      method: "PUT",
      path: (seg) => `/towns/${T}/feed/${seg(POST)}/poll-vote`,
      body: { option_ids: ["option-1"] },
    },
    noTown: skips,
    after: "none",
  },
  {
    name: "reportPost",
    call: (gw, id) => gw.reportPost(id(POST), "u-visitor", "  spam  "),
    request: {
      method: "POST",
      path: () => `/towns/${T}/reports`,
      body: { post_id: POST, target_user_id: "u-visitor", reason: "spam" },
    },
    noTown: { answers: false },
    after: "none",
    check: (answer) => expect(answer).toBe(true),
  },
  {
    name: "reportPost with a reason of two letters",
    call: (gw, id) => gw.reportPost(id(POST), "u-visitor", " ab "),
    request: null,
    noTown: { answers: false },
    after: "none",
    check: (answer) => expect(answer).toBe(false),
  },
  {
    name: "loadFeedTemplates",
    call: (gw) => gw.loadFeedTemplates(),
    request: { method: "GET", path: () => `/towns/${T}/feed/templates` },
    noTown: open("loading post types"),
    after: "none",
    check: (answer) => expect(answer).toEqual([]),
  },
  {
    name: "createFeedTemplate",
    call: (gw) => gw.createFeedTemplate(lfg),
    request: {
      method: "POST",
      path: () => `/towns/${T}/feed/templates`,
      body: {
        name: "LFG",
        icon: "users",
        accent: "#fff",
        description: "Looking for group",
        archetype: "lfg",
        default_expiry_minutes: null,
        allowed_authors: "members",
        permitted_bridge_audiences: ["capital"],
      },
    },
    noTown: open("creating a post type"),
    after: "none",
    check: (template) => expect(template).toMatchObject({ name: "LFG", archetype: "lfg" }),
  },
  {
    name: "updateFeedTemplate sends only the given keys, never the archetype",
    setup: async ({ gw }) => {
      templateId = (await gw.createFeedTemplate(lfg)).id;
    },
    call: (gw, id) => gw.updateFeedTemplate(id(templateId), { active: false, archetype: "other" } as never),
    request: {
      method: "PATCH",
      path: (seg) => `/towns/${T}/feed/templates/${seg(templateId)}`,
      body: { active: false },
    },
    noTown: open("changing a post type"),
    after: "none",
  },
  {
    name: "loadTownEmotes",
    call: (gw) => gw.loadTownEmotes(),
    request: { method: "GET", path: () => `/towns/${T}/emotes` },
    noTown: open("loading its emotes"),
    after: "none",
  },
  {
    name: "uploadTownEmote",
    call: (gw) => gw.uploadTownEmote("torch", file("torch.png", "image/png")),
    request: {
      method: "POST",
      path: () => `/towns/${T}/emotes`,
      headers: { "content-type": expect.stringContaining("multipart/form-data") },
    },
    noTown: open("adding an emote"),
    after: "none",
    check: (emote) => expect(emote).toMatchObject({ name: "torch", townId: T }),
  },
  {
    name: "getTownEmote",
    call: (gw, id) => gw.getTownEmote(id("emote-1")),
    request: { method: "GET", path: (seg) => `/towns/${T}/emotes/${seg("emote-1")}/content` },
    noTown: open("viewing an emote"),
    after: "none",
    check: async (blob) => expect(await (blob as Blob).text()).toBe("PNG"),
  },
  {
    name: "disableTownEmote",
    call: (gw, id) => gw.disableTownEmote(id("emote-1")),
    request: { method: "DELETE", path: (seg) => `/towns/${T}/emotes/${seg("emote-1")}` },
    noTown: skips,
    after: "none",
  },
  {
    name: "uploadFeedAttachment without options",
    call: (gw) => gw.uploadFeedAttachment(file("map.txt", "text/plain")),
    request: {
      method: "POST",
      path: () => `/towns/${T}/feed/attachments`,
      headers: { "content-type": expect.stringContaining("multipart/form-data") },
    },
    noTown: open("attaching a file"),
    after: "none",
    check: (attachment) => expect(attachment).toMatchObject({ fileName: "map.txt" }),
  },
  {
    name: "discardFeedAttachment",
    call: (gw, id) => gw.discardFeedAttachment(id("attachment-1")),
    request: { method: "DELETE", path: (seg) => `/towns/${T}/feed/attachments/${seg("attachment-1")}` },
    noTown: skips,
    after: "none",
  },
  {
    name: "getFeedAttachment",
    call: (gw, id) => gw.getFeedAttachment(id("attachment-1")),
    request: { method: "GET", path: (seg) => `/towns/${T}/feed/attachments/${seg("attachment-1")}/content` },
    noTown: open("downloading a file"),
    after: "none",
  },
  {
    name: "uploadFeedMedia",
    call: (gw) =>
      gw.uploadFeedMedia(file("clip.mp4", "video/mp4", "0123456789"), {
        keepOriginal: false,
        altText: "",
        caption: "Night",
      }),
    request: [
      {
        method: "POST",
        path: () => `/towns/${T}/feed/media/uploads`,
        body: {
          file_name: "clip.mp4",
          content_type: "video/mp4",
          size_bytes: 10,
          checksum_sha256: "84d89877f0d4041efb6bf91a16f0248f2fd573e6af05c19f96bedb9f882f7882",
          keep_original: false,
          alt_text: "",
          caption: "Night",
        },
      },
      {
        method: "PUT",
        path: () => expect.stringMatching(/^\/towns\/town-ember\/feed\/media\/uploads\/upload-\d+$/) as never,
      },
    ],
    noTown: open("uploading media"),
    after: "none",
    check: (asset) => expect(asset).toMatchObject({ fileName: "clip.mp4", state: "processing" }),
  },
  {
    name: "getFeedMediaStatus",
    call: (gw, id) => gw.getFeedMediaStatus(id("media-1")),
    request: { method: "GET", path: (seg) => `/towns/${T}/feed/media/${seg("media-1")}` },
    noTown: open("viewing media"),
    after: "none",
  },
  {
    name: "retryFeedMedia",
    call: (gw, id) => gw.retryFeedMedia(id("media-1")),
    request: { method: "POST", path: (seg) => `/towns/${T}/feed/media/${seg("media-1")}/retry` },
    noTown: open("retrying media"),
    after: "none",
  },
  {
    name: "getFeedMedia",
    call: (gw, id) => gw.getFeedMedia(id("media-1")),
    request: {
      method: "GET",
      path: (seg) => `/towns/${T}/feed/media/${seg("media-1")}/content`,
      query: "?quality=1080",
    },
    noTown: open("viewing media"),
    after: "none",
  },
  {
    name: "discardFeedMedia",
    call: (gw, id) => gw.discardFeedMedia(id("media-1")),
    request: { method: "DELETE", path: (seg) => `/towns/${T}/feed/media/${seg("media-1")}` },
    noTown: skips,
    after: "none",
  },
  {
    name: "publishFeedBridge",
    call: (gw, id) => gw.publishFeedBridge(id(POST), "capital", TOWNS.capital),
    request: {
      method: "POST",
      path: (seg) => `/towns/${T}/feed/${seg(POST)}/bridges`,
      body: { audience_kind: "capital", audience_id: TOWNS.capital },
    },
    noTown: open("sharing a post"),
    after: "none",
    check: (audience) => expect(audience).toMatchObject({ kind: "capital", audienceId: TOWNS.capital, revoked: false }),
  },
  {
    name: "revokeFeedBridge",
    call: (gw, id) => gw.revokeFeedBridge(id(POST), id("bridge-1")),
    request: { method: "DELETE", path: (seg) => `/towns/${T}/feed/${seg(POST)}/bridges/${seg("bridge-1")}` },
    noTown: skips,
    after: "none",
  },
];

describe("feed operations", () => {
  runOperationTable(rows);
});

// ---- the resumable video upload ------------------------------------------------------------------------------

/** A File whose size and type are what the test says, whose slices are empty: for the limits alone. */
function sizedVideo(size: number, type = "video/mp4"): File {
  const video = new File([], "long.mp4", { type });
  Object.defineProperty(video, "size", { value: size });
  return video;
}

/** Bytes that are not all alike, so a chunk out of place changes the checksum. */
function videoBytes(length: number): Uint8Array<ArrayBuffer> {
  const bytes = new Uint8Array(length);
  let seed = 0x2545f491;
  for (let index = 0; index < length; index++) {
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    bytes[index] = seed >>> 24;
  }
  return bytes;
}

/** What `sha256sum` prints for these bytes. */
function sha256sum(bytes: Uint8Array): string {
  const dir = mkdtempSync(join(tmpdir(), "quillora-video-"));
  try {
    const path = join(dir, "clip.mp4");
    writeFileSync(path, bytes);
    return execFileSync("sha256sum", [path], { encoding: "utf8" }).split(" ")[0];
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

describe("uploadFeedMedia", () => {
  const fake = useFakeService();
  const options = { keepOriginal: true, altText: "Base at dusk", caption: "Night one" };

  it("resumes from what the service holds: 8 MiB chunks at their offsets, the whole file's checksum", async () => {
    const bytes = videoBytes(20_000_000);
    const video = new File([bytes], "night.mp4", { type: "video/mp4" });
    fake.world.ops.mediaHeldPrefix = Buffer.from(bytes.subarray(0, 8_388_608));
    const { gateway } = signedInGateway("owner", { hidden: true });
    await gateway.load();
    const progress: Array<{ phase: string; fraction: number }> = [];
    fake.service.log.length = 0;

    const asset = await gateway.uploadFeedMedia(video, { ...options, onProgress: (step) => progress.push(step) });

    const start = fake.service.log[0];
    expect(start.body).toEqual({
      file_name: "night.mp4",
      content_type: "video/mp4",
      size_bytes: 20_000_000,
      checksum_sha256: sha256sum(bytes),
      keep_original: true,
      alt_text: "Base at dusk",
      caption: "Night one",
    });
    const chunks = fake.service.log.filter((entry) => entry.method === "PUT");
    expect(chunks.map((entry) => [entry.query.get("offset"), entry.bytes.length])).toEqual([
      ["8388608", 8_388_608],
      ["16777216", 3_222_784],
    ]);
    expect(chunks.every((entry) => entry.headers["content-type"] === "application/octet-stream")).toBe(true);
    expect(chunks[0].rawQuery).toMatch(/^token=upload%2Ftoken-\d+%3F%26%3D&offset=8388608$/);
    expect(Buffer.concat(chunks.map((entry) => entry.bytes)).equals(Buffer.from(bytes.subarray(8_388_608)))).toBe(true);
    expect(asset).toMatchObject({ fileName: "night.mp4", state: "processing" });
    expect(progress.filter((step) => step.phase === "hashing").map((step) => step.fraction)).toEqual([
      4_194_304 / 20_000_000,
      8_388_608 / 20_000_000,
      12_582_912 / 20_000_000,
      16_777_216 / 20_000_000,
      1,
    ]);
    expect(progress.filter((step) => step.phase === "uploading").map((step) => step.fraction)).toEqual([
      16_777_216 / 20_000_000,
      1,
    ]);
  }, 120_000);

  it("gives every chunk the upload time limit, not the 20 s limit of a JSON request", async () => {
    fake.world.ops.mediaBytesReceived = 0;
    const { gateway } = signedInGateway("owner", { hidden: true });
    await gateway.load();
    const request = vi.spyOn(gateway.api, "request");
    await gateway.uploadFeedMedia(new File([videoBytes(9_000_000)], "a.webm", { type: "video/webm" }), options);
    const puts = request.mock.calls.filter(([, init]) => init?.method === "PUT");
    expect(puts.map(([, init]) => init?.timeoutMs)).toEqual([120_000, 120_000]);
  }, 60_000);

  it.each([
    ["a video the service holds whole is not sent again", sizedVideo(1_073_741_824), null, 1],
    [
      "QuickTime is refused before hashing",
      sizedVideo(10, "video/quicktime"),
      "Quillora supports MP4 and WebM video",
      0,
    ],
    ["1 GiB and one byte is refused", sizedVideo(1_073_741_825), "Videos are limited to 1 GB", 0],
  ] as const)("%s", async (_case, video, refusal, requests) => {
    fake.world.ops.mediaBytesReceived = video.size;
    const { gateway } = signedInGateway("owner", { hidden: true });
    await gateway.load();
    const progress = vi.fn();
    fake.service.log.length = 0;
    const upload = gateway.uploadFeedMedia(video, { ...options, onProgress: progress });
    if (refusal) {
      await expect(upload).rejects.toThrow(new Error(refusal));
      expect(progress).not.toHaveBeenCalled();
    } else {
      expect(await upload).toMatchObject({ state: "uploading" });
      expect(fake.service.log[0].body).toMatchObject({ size_bytes: 1_073_741_824 });
    }
    expect(fake.service.log).toHaveLength(requests);
  });
});

// ---- journal, threads, posts and attachments ----------------------------------------------------------------------

const post = (id: string, fields: Partial<FeedPost>): FeedPost =>
  demoPost({ id, authorId: "u-owner", body: id, kind: "message", createdAt: "2026-06-10T18:00:00.000Z", ...fields });

describe("feed details", () => {
  const fake = useFakeService();

  it.each([404, 500])("a journal answering %i gives the page made from the loaded feed", async (status) => {
    const { gateway } = signedInGateway("owner", { hidden: true });
    await gateway.load();
    const saved = post("saved", { saved: true });
    gateway.mutate((draft) => {
      draft.town.feed = [
        post("plain", {}),
        saved,
        post("recapped", { recapId: "recap-1" }),
        post("with-media", { media: [{ id: "m" } as FeedPost["media"][number]] }),
        post("moment", { kind: "moment" }),
        post("recap", { kind: "recap" }),
      ];
    });
    fake.service.on("GET", `/towns/${T}/feed/journal`, { status, body: { detail: "No journal" } });
    const page = await gateway.loadFeedJournal();
    expect(page).toEqual({
      items: gateway.state!.town.feed,
      needsYou: [],
      activeThreads: [],
      templates: [],
      hasMore: false,
      quota: { usedBytes: 0, limitBytes: 26_843_545_600 },
      features: { journalV2: false, video: false, streamClips: false, bridges: false },
    });
    expect((await gateway.loadFeedJournal(undefined, true)).items.map((entry) => entry.id)).toEqual([
      "saved",
      "recapped",
      "with-media",
      "moment",
      "recap",
    ]);
  });

  it("a journal refused with 401 fails", async () => {
    const { gateway } = signedInGateway("owner", { hidden: true });
    await gateway.load();
    fake.service.on("GET", `/towns/${T}/feed/journal`, { status: 401, body: { detail: "Not authenticated" } });
    await expect(gateway.loadFeedJournal()).rejects.toMatchObject({ kind: "authentication", status: 401 });
  });

  it.each([
    [40, true],
    [39, false],
  ])("a thread answer of %i replies: hasMore %s, the cursor is the first reply's time", async (count, hasMore) => {
    const { gateway } = signedInGateway("owner", { hidden: true });
    await gateway.load();
    const replies = Array.from({ length: count }, (_, index) => ({
      id: `reply-${index}`,
      author_id: "u-friend",
      body: "yes",
      created_at: new Date(Date.UTC(2026, 5, 10, 18, index)).toISOString(),
    }));
    fake.service.on("GET", `/towns/${T}/feed/${POST}/thread`, { body: replies });
    const page = await gateway.loadFeedThread(POST, "2026-06-11T00:00:00.000Z");
    expect(page.hasMore).toBe(hasMore);
    expect(page.replies).toHaveLength(count);
    if (hasMore) expect(page.nextBefore).toBe("2026-06-10T18:00:00.000Z");
    else expect(page).not.toHaveProperty("nextBefore");
  });

  it("a thread whose post left the state fails although the service answered", async () => {
    const { gateway } = signedInGateway("owner", { hidden: true });
    await gateway.load();
    gateway.mutate((draft) => {
      draft.town.feed = [];
    });
    fake.service.log.length = 0;
    await expect(gateway.loadFeedThread(POST)).rejects.toThrow(new Error("That conversation is no longer available"));
    expect(fake.service.log.map((entry) => entry.path)).toEqual([`/towns/${T}/feed/${POST}/thread`]);
  });

  it("a post is answered even when the refresh after it fails", async () => {
    const { gateway } = signedInGateway("owner", { hidden: true });
    await gateway.load();
    fake.service.on("GET", "/towns", { status: 500, body: { detail: "Busy" } });
    const created = await gateway.createFeedPost({ requestId: "req-7", body: "Still posted" });
    expect(created).toMatchObject({ body: "Still posted" });
    await gateway.refreshFlight?.catch(() => undefined);
  });

  it("a pin whose refresh fails answers false", async () => {
    const { gateway } = signedInGateway("owner", { hidden: true });
    await gateway.load();
    fake.service.on("GET", "/towns", { status: 500, body: { detail: "Busy" } });
    expect(await gateway.togglePin(POST)).toBe(false);
  });

  it("an attachment keeps its request id per file and Town; another Town through the options gets another", async () => {
    const { gateway } = signedInGateway("owner", { hidden: true });
    await gateway.load();
    const chosen = file("map.txt", "text/plain");
    fake.service.log.length = 0;
    const progress: number[] = [];
    await gateway.uploadFeedAttachment(chosen);
    await gateway.uploadFeedAttachment(chosen, { onProgress: (percent) => progress.push(percent) });
    await gateway.uploadFeedAttachment(chosen, { townId: TOWNS.lantern }).catch(() => undefined);
    const ids = fake.service.log.map((entry) => /name="request_id"\r\n\r\n([^\r]+)/.exec(entry.rawBody)?.[1]);
    expect(fake.service.log.map((entry) => entry.path)).toEqual([
      `/towns/${T}/feed/attachments`,
      `/towns/${T}/feed/attachments`,
      `/towns/${TOWNS.lantern}/feed/attachments`,
    ]);
    expect(ids[1]).toBe(ids[0]);
    expect(ids[2]).not.toBe(ids[0]);
    expect(progress[progress.length - 1]).toBe(100);
  });

  it("an upload aborted through its signal fails as cancelled", async () => {
    const { gateway } = signedInGateway("owner", { hidden: true });
    await gateway.load();
    const abort = new AbortController();
    abort.abort();
    await expect(
      gateway.uploadFeedAttachment(file("map.txt", "text/plain"), { signal: abort.signal }),
    ).rejects.toMatchObject({
      kind: "cancelled",
    });
  });
});
