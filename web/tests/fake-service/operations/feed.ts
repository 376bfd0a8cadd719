// The fake service's answers to the feed family: the feed: journal, threads, posts, templates, emotes, attachments, media, bridges, reports.

import { createHash } from "node:crypto";
import { type MediaUpload, type RouteKit, body, forbidden, formPart, missing, none, ok } from "../operationKit";
import type { Route } from "../world";

export function feedRoutes(kit: RouteKit): Route[] {
  const { ops, now, member, inTown, withPost, keepUpload, uploaded, content, mediaAsset, template, feedPost } = kit;
  return [
    [
      "GET",
      "/towns/:townId/feed/journal",
      inTown((_c, town) =>
        ok({
          items: town.feed,
          needs_you: [],
          active_threads: [],
          templates: ops.templates.get(town.id) ?? [],
          unread_after: null,
          next_before: null,
          has_more: false,
          quota: { used_bytes: 0, limit_bytes: 26_843_545_600 },
          features: { video: true, stream_clips: true, bridges: true },
        }),
      ),
    ],
    [
      "POST",
      "/towns/:townId/feed",
      inTown(({ request, user }, town) => {
        const sent = body(request);
        const key = `${town.id}:${sent.request_id}`;
        const earlier = sent.request_id ? ops.postRequests.get(key) : undefined;
        if (earlier) return ok(earlier, 201);
        const created = feedPost(town, user, {
          body: sent.body,
          attachments: uploaded(sent.attachment_ids),
          kind: sent.kind ?? "message",
          template_id: sent.template_id ?? null,
          poll: sent.poll
            ? {
                id: ops.id("poll"),
                multiple_choice: sent.poll.multiple_choice,
                closes_at: sent.poll.closes_at ?? null,
                closed_at: null,
                options: [],
                my_option_ids: [],
              }
            : null,
        });
        town.feed.unshift(created);
        if (sent.request_id) ops.postRequests.set(key, created);
        return ok(created, 201);
      }),
    ],
    [
      "PATCH",
      "/towns/:townId/feed/:postId",
      withPost(({ request }, _town, found) => {
        found.body = body(request).body;
        found.edited_at = now();
        return ok(found);
      }),
    ],
    [
      "DELETE",
      "/towns/:townId/feed/:postId",
      withPost((_c, town, found) => {
        town.feed = town.feed.filter((entry) => entry !== found);
        return none();
      }),
    ],
    ["GET", "/towns/:townId/feed/:postId/thread", withPost((_c, _town, found) => ok(found.replies))],
    [
      "POST",
      "/towns/:townId/feed/:postId/replies",
      withPost(({ request, user }, _town, found) => {
        const reply = { id: ops.id("reply"), author_id: user.id, body: body(request).body, created_at: now() };
        found.replies.push(reply);
        return ok(reply, 201);
      }),
    ],
    [
      "PUT",
      "/towns/:townId/feed/:postId/reactions",
      withPost(({ request, user }, _town, found) => {
        const sent = body(request);
        const key = sent.emote_id !== undefined ? `emote:${sent.emote_id}` : String(sent.emoji);
        const users: string[] = found.reactions[key] ?? [];
        found.reactions[key] = users.includes(user.id) ? users.filter((id) => id !== user.id) : [...users, user.id];
        return ok(found);
      }),
    ],
    [
      "PUT",
      "/towns/:townId/feed/:postId/pin",
      withPost(({ user }, town, found) => {
        if (member(town, user.id)?.role !== "owner") return forbidden();
        found.pinned = !found.pinned;
        return ok(found);
      }),
    ],
    [
      "PUT",
      "/towns/:townId/feed/:postId/saved",
      withPost((_c, _town, found) => {
        found.saved = !found.saved;
        return ok(found);
      }),
    ],
    ["PUT", "/towns/:townId/feed/read", inTown(() => none())],
    [
      "PUT",
      "/towns/:townId/feed/:postId/thread",
      withPost(({ request }, _town, found) => {
        Object.assign(found, body(request));
        return none();
      }),
    ],
    [
      "PUT",
      "/towns/:townId/feed/:postId/resolve",
      withPost(({ request }, _town, found) => {
        found.resolved_at = now();
        found.accepted_reply_id = body(request).accepted_reply_id ?? null;
        return ok(found);
      }),
    ],
    ["PUT", "/towns/:townId/feed/:postId/poll-vote", withPost(() => none())],
    ["GET", "/towns/:townId/feed/templates", inTown((_c, town) => ok(ops.templates.get(town.id) ?? []))],
    [
      "POST",
      "/towns/:townId/feed/templates",
      inTown(({ request }, town) => {
        const created = template(body(request));
        ops.templates.set(town.id, [...(ops.templates.get(town.id) ?? []), created]);
        return ok(created, 201);
      }),
    ],
    [
      "PATCH",
      "/towns/:townId/feed/templates/:templateId",
      inTown(({ request, params }, town) => {
        const found = (ops.templates.get(town.id) ?? []).find((entry) => entry.id === params.templateId);
        if (!found) return missing("Post type not found");
        Object.assign(found, body(request));
        return ok(found);
      }),
    ],
    ["GET", "/towns/:townId/emotes", inTown((_c, town) => ok(ops.emotes.get(town.id) ?? []))],
    [
      "POST",
      "/towns/:townId/emotes",
      inTown(({ request }, town) => {
        const file = formPart(request, "file");
        const created = {
          id: ops.id("emote"),
          name: formPart(request, "name")?.value ?? "",
          content_type: "image/png",
          size_bytes: file?.value.length ?? 0,
          animated: false,
          active: true,
          created_at: now(),
        };
        ops.emotes.set(town.id, [...(ops.emotes.get(town.id) ?? []), created]);
        return ok(created, 201);
      }),
    ],
    [
      "GET",
      "/towns/:townId/emotes/:emoteId/content",
      inTown(() => ({ rawBody: "PNG", headers: { "Content-Type": "image/png" } })),
    ],
    ["DELETE", "/towns/:townId/emotes/:emoteId", inTown(() => none())],
    [
      "POST",
      "/towns/:townId/feed/attachments",
      inTown(({ request }) => {
        const requestId = formPart(request, "request_id")?.value ?? "";
        const earlier = ops.attachments.get(requestId);
        if (earlier) return ok(earlier, 201);
        const created = keepUpload(request);
        ops.attachments.set(requestId, created);
        return ok(created, 201);
      }),
    ],
    ["DELETE", "/towns/:townId/feed/attachments/:attachmentId", inTown(() => none())],
    [
      "GET",
      "/towns/:townId/feed/attachments/:attachmentId/content",
      inTown(({ params }) => content(params.attachmentId)),
    ],
    [
      "POST",
      "/towns/:townId/feed/media/uploads",
      inTown(({ request }) => {
        const sent = body(request);
        const asset = mediaAsset(sent.file_name, sent.content_type, sent.size_bytes);
        const held = ops.mediaHeldPrefix ?? Buffer.alloc(0);
        const upload: MediaUpload = {
          id: ops.id("upload"),
          token: `upload/${ops.id("token")}?&=`,
          size: sent.size_bytes,
          checksum: sent.checksum_sha256,
          received: [held],
          offset: 0,
          asset,
        };
        const bytesReceived = Math.min(ops.mediaHeldPrefix ? held.length : ops.mediaBytesReceived, sent.size_bytes);
        upload.offset = bytesReceived;
        ops.uploads.set(upload.id, upload);
        return ok({ id: upload.id, upload_token: upload.token, bytes_received: bytesReceived, asset }, 201);
      }),
    ],
    [
      "PUT",
      "/towns/:townId/feed/media/uploads/:uploadId",
      inTown(({ request, params }) => {
        const upload = ops.uploads.get(params.uploadId);
        if (!upload) return missing("Upload not found");
        if (request.query.get("token") !== upload.token) return forbidden("Upload token refused");
        const held = upload.offset;
        if (Number(request.query.get("offset")) !== held)
          return { status: 409, body: { detail: "Offset does not match" } };
        upload.received.push(request.bytes);
        upload.offset += request.bytes.length;
        const total = upload.offset;
        if (total === upload.size) {
          const whole = Buffer.concat(upload.received);
          const sums = createHash("sha256").update(whole).digest("hex") === upload.checksum;
          upload.asset.state = sums ? "processing" : "failed";
        }
        return ok(upload.asset);
      }),
    ],
    [
      "GET",
      "/towns/:townId/feed/media/:assetId",
      inTown(({ params }) => ok({ ...mediaAsset("clip.mp4", "video/mp4", 1, "ready"), id: params.assetId })),
    ],
    [
      "POST",
      "/towns/:townId/feed/media/:assetId/retry",
      inTown(({ params }) => ok({ ...mediaAsset("clip.mp4", "video/mp4", 1, "processing"), id: params.assetId })),
    ],
    [
      "GET",
      "/towns/:townId/feed/media/:assetId/content",
      inTown(() => ({ rawBody: "video bytes", headers: { "Content-Type": "video/mp4" } })),
    ],
    ["DELETE", "/towns/:townId/feed/media/:assetId", inTown(() => none())],
    [
      "POST",
      "/towns/:townId/feed/:postId/bridges",
      withPost(({ request }) => {
        const sent = body(request);
        return ok(
          { id: ops.id("bridge"), kind: sent.audience_kind, audience_id: sent.audience_id, revoked: false },
          201,
        );
      }),
    ],
    ["DELETE", "/towns/:townId/feed/:postId/bridges/:bridgeId", withPost(() => none())],
    [
      "POST",
      "/towns/:townId/reports",
      inTown(({ request, user }, town) => {
        const sent = body(request);
        const report = {
          id: ops.id("report"),
          reporter_id: user.id,
          target_user_id: sent.target_user_id,
          post_id: sent.post_id,
          reason: sent.reason,
          status: "open",
          created_at: now(),
        };
        town.reports.push(report);
        return ok(report, 201);
      }),
    ],
  ];
}
