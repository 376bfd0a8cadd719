// The feed operations against the fake service: the operation table, then the journal fallback, threads,
// attachment ids and the resumable video upload.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { TOWNS } from "../../../../tests/fake-service/world";
import { runOperationTable, type OperationRow } from "../../../../tests/gateway/operationTable";
import { signedInGateway, useFakeService } from "../../../../tests/gateway/harness";
import type { FeedPost } from "../../../community/records";

const T = TOWNS.ember;
const POST = "post-ember-welcome";
const open = (sentence: string) => ({ fails: `Open a Town before ${sentence}` });
const skips = { answers: undefined };
const uuid = expect.stringMatching(/^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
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
    request: { method: "GET", path: () => `/towns/${T}/feed/journal`, query: "?limit=40&before=2026-01-01T00%3A00%3A00Z&memories=true" },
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
    check: (page) => expect(page).toMatchObject({ post: { id: POST }, hasMore: false, replies: [{ id: "reply-ember-visitor" }] }),
  },
  {
    name: "createFeedPost",
    call: (gw) => gw.createFeedPost({ requestId: "req-1", body: "Bring rope", poll: { options: ["a", "b"], multipleChoice: false } }),
    request: {
      method: "POST",
      path: () => `/towns/${T}/feed`,
      body: { request_id: "req-1", body: "Bring rope", attachment_ids: [], media_asset_ids: [], poll: { options: ["a", "b"], multiple_choice: false } },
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
    request: { method: "PATCH", path: (seg) => `/towns/${T}/feed/${seg(POST)}`, body: { body: "Horde night at nine." } },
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
    request: { method: "PUT", path: (seg) => `/towns/${T}/feed/${seg(POST)}/resolve`, body: { resolved: true, accepted_reply_id: "reply-ember-visitor" } },
    noTown: skips,
    after: "refresh",
    check: (_a, state) => expect(state.town.feed[0].acceptedReplyId).toBe("reply-ember-visitor"),
  },
  {
    name: "voteFeedPoll",
    call: (gw, id) => gw.voteFeedPoll(id(POST), ["option-1"]),
    request: { method: "PUT", path: (seg) => `/towns/${T}/feed/${seg(POST)}/poll-vote`, body: { option_ids: ["option-1"] } },
    noTown: skips,
    after: "none",
  },
  {
    name: "reportPost",
    call: (gw, id) => gw.reportPost(id(POST), "u-visitor", "  spam  "),
    request: { method: "POST", path: () => `/towns/${T}/reports`, body: { post_id: POST, target_user_id: "u-visitor", reason: "spam" } },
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
    request: { method: "PATCH", path: (seg) => `/towns/${T}/feed/templates/${seg(templateId)}`, body: { active: false } },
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
    request: { method: "POST", path: () => `/towns/${T}/emotes`, headers: { "content-type": expect.stringContaining("multipart/form-data") } },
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
    request: { method: "POST", path: () => `/towns/${T}/feed/attachments`, headers: { "content-type": expect.stringContaining("multipart/form-data") } },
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
    call: (gw) => gw.uploadFeedMedia(file("clip.mp4", "video/mp4", "0123456789"), { keepOriginal: false, altText: "", caption: "Night" }),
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
      { method: "PUT", path: () => expect.stringMatching(/^\/towns\/town-ember\/feed\/media\/uploads\/upload-\d+$/) as never },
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
    request: { method: "GET", path: (seg) => `/towns/${T}/feed/media/${seg("media-1")}/content`, query: "?quality=1080" },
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
    request: { method: "POST", path: (seg) => `/towns/${T}/feed/${seg(POST)}/bridges`, body: { audience_kind: "capital", audience_id: TOWNS.capital } },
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
  {
    name: "requestStreamClip",
    call: (gw) => gw.requestStreamClip("lease-ember-friend", 30),
    request: { method: "POST", path: () => `/towns/${T}/stream-clips`, body: { lease_id: "lease-ember-friend", duration_seconds: 30 } },
    noTown: open("requesting a clip"),
    after: "none",
  },
  {
    name: "decideStreamClip",
    call: (gw, id) => gw.decideStreamClip(id("clip-1"), true, false),
    request: { method: "PUT", path: (seg) => `/towns/${T}/stream-clips/${seg("clip-1")}`, body: { approve: true, mic_included: false } },
    noTown: open("reviewing a clip request"),
    after: "none",
  },
  {
    name: "finalizeStreamClip",
    call: (gw, id) => gw.finalizeStreamClip(id("clip-1"), "media-1", "Clutch"),
    request: { method: "POST", path: (seg) => `/towns/${T}/stream-clips/${seg("clip-1")}/finalize`, body: { media_asset_id: "media-1", caption: "Clutch" } },
    noTown: open("publishing a clip"),
    after: "none",
    check: (post) => expect(post).toMatchObject({ body: "Clutch" }),
  },
];

describe("feed operations", () => {
  runOperationTable(rows);
});

