// The fake service's answers to the tables family: campaign tables and the tabletop.

import { type Json, type RouteKit, body, formPart, missing, none, ok } from "../operationKit";
import type { ScriptedAnswer } from "../server";
import type { Route } from "../world";

export function tablesRoutes(kit: RouteKit): Route[] {
  const {
    ops,
    now,
    inTown,
    feedPost,
    tableSession,
    logEntry,
    memory,
    initiative,
    canary,
    tableOf,
    inSpace,
    inTableSession,
    boardView,
    inTabletop,
  } = kit;
  return [
    [
      "POST",
      "/towns/:townId/game-spaces",
      inTown(({ request, user }, town) => {
        const sent = body(request);
        const room = town.voice.find((entry) => entry.id === sent.voice_room_id);
        const created = {
          id: ops.id("space"),
          town_id: town.id,
          voice_room_id: sent.voice_room_id,
          voice_room_name: room?.name ?? "",
          kind: sent.kind,
          name: sent.name,
          description: sent.description,
          game_system: sent.game_system,
          state: "active",
          current_scene: "",
          seat_limit: sent.seat_limit,
          member_count: 0,
          unread_count: 0,
          external_vtt_label: sent.external_vtt_label,
          external_vtt_url: sent.external_vtt_url,
          active: true,
          archived_at: null,
          created_at: now(),
          updated_at: now(),
        };
        town.game_spaces.push(created);
        // The creator takes the first seat, as the table's GM.
        tableOf(town, created);
        ops.tables.get(created.id)!.members.push({
          id: ops.id("seat"),
          user_id: user.id,
          display_name: user.display_name,
          handle: user.handle,
          accent: user.accent,
          role: "gm",
          character_name: "",
          character_summary: "",
          joined_at: now(),
        });
        created.member_count = 1;
        return ok(tableOf(town, created, user.id), 201);
      }),
    ],
    [
      "GET",
      "/towns/:townId/game-spaces/:spaceId",
      inSpace(({ user }, town, found) => ok(tableOf(town, found, user.id))),
    ],
    [
      "PATCH",
      "/towns/:townId/game-spaces/:spaceId",
      inSpace(({ request, user }, town, found) => {
        Object.assign(found, body(request));
        return ok(tableOf(town, found, user.id));
      }),
    ],
    [
      "POST",
      "/towns/:townId/game-spaces/:spaceId/archive",
      inSpace((_c, _town, found) => {
        Object.assign(found, { active: false, archived_at: now() });
        return none();
      }),
    ],
    [
      "POST",
      "/towns/:townId/game-spaces/:spaceId/members/me",
      inSpace(({ user }, _town, _found, table) => {
        if (!table.members.some((entry: Json) => entry.user_id === user.id)) {
          table.members.push({
            id: ops.id("seat"),
            user_id: user.id,
            display_name: user.display_name,
            handle: user.handle,
            accent: user.accent,
            role: "player",
            character_name: "",
            character_summary: "",
            joined_at: now(),
          });
        }
        return ok(table.members);
      }),
    ],
    [
      "PUT",
      "/towns/:townId/game-spaces/:spaceId/members/:userId",
      inSpace(({ request, params }, _town, _found, table) => {
        const seat = table.members.find((entry: Json) => entry.user_id === params.userId);
        if (!seat) return missing("Seat not found");
        const sent = body(request);
        Object.assign(seat, {
          role: sent.role,
          character_name: sent.character_name,
          character_summary: sent.character_summary,
        });
        return ok(table.members);
      }),
    ],
    [
      "GET",
      "/towns/:townId/game-spaces/:spaceId/log",
      inSpace((_c, _town, _found, table) => ok({ items: table.log, next_before: null, has_more: false })),
    ],
    [
      "POST",
      "/towns/:townId/game-spaces/:spaceId/log",
      inSpace(({ request, user }, _town, _found, table) => {
        const sent = body(request);
        const entry = logEntry(user, {
          body: sent.body,
          kind: sent.kind,
          visibility: sent.visibility,
          payload: { client_nonce: sent.client_nonce },
        });
        table.log.unshift(entry);
        return ok(entry, 201);
      }),
    ],
    ["PUT", "/towns/:townId/game-spaces/:spaceId/read", inSpace(() => none())],
    [
      "POST",
      "/towns/:townId/game-spaces/:spaceId/resources",
      inSpace(({ request }, _town, _found, table) => {
        const resource = {
          id: ops.id("resource"),
          position: table.resources.length,
          created_at: now(),
          ...body(request),
        };
        table.resources.push(resource);
        return ok(resource, 201);
      }),
    ],
    [
      "DELETE",
      "/towns/:townId/game-spaces/:spaceId/resources/:resourceId",
      inSpace(({ params }, _town, _found, table) => {
        table.resources = table.resources.filter((entry: Json) => entry.id !== params.resourceId);
        return none();
      }),
    ],
    [
      "POST",
      "/towns/:townId/game-spaces/:spaceId/rolls",
      inSpace(({ request, user }, _town, _found, table) => {
        const sent = body(request);
        const entry = logEntry(user, {
          kind: "roll",
          body: sent.expression,
          visibility: sent.visibility,
          payload: { total: 7 },
        });
        table.log.unshift(entry);
        return ok({ log_entry: entry, total: 7 }, 201);
      }),
    ],
    [
      "POST",
      "/towns/:townId/game-spaces/:spaceId/virorevadav/commands",
      inSpace(({ request, user }) => {
        const sent = body(request);
        return ok(
          logEntry(user, {
            kind: "command",
            body: `/${sent.command} ${sent.argument}`.trim(),
            visibility: sent.visibility,
          }),
          201,
        );
      }),
    ],
    [
      "POST",
      "/towns/:townId/game-spaces/:spaceId/sessions",
      inSpace(({ request }, _town, _found, table) => {
        const sent = body(request);
        const session = tableSession({
          title: sent.title,
          description: sent.description,
          starts_at: sent.starts_at,
          duration_minutes: sent.duration_minutes,
        });
        table.sessions.unshift(session);
        return ok(session, 201);
      }),
    ],
    [
      "PUT",
      "/towns/:townId/game-spaces/:spaceId/sessions/:sessionId/rsvp",
      inTableSession(({ request, user }, _t, _f, session) => {
        const response = body(request).response;
        session.going = session.going.filter((id: string) => id !== user.id);
        session.maybe = session.maybe.filter((id: string) => id !== user.id);
        if (response === "going" || response === "maybe") session[response].push(user.id);
        return ok(session);
      }),
    ],
    [
      "POST",
      "/towns/:townId/game-spaces/:spaceId/sessions/:sessionId/start",
      inTableSession((_c, _t, _f, session) => {
        Object.assign(session, { state: "live", started_at: now() });
        return ok(session);
      }),
    ],
    [
      "POST",
      "/towns/:townId/game-spaces/:spaceId/sessions/:sessionId/wrap",
      inTableSession((_c, _t, _f, session) => {
        Object.assign(session, { state: "wrapped", wrapped_at: now() });
        session.memory = memory(session.id);
        return ok(session);
      }),
    ],
    [
      "GET",
      "/towns/:townId/game-spaces/:spaceId/sessions/:sessionId/memory",
      inTableSession((_c, _t, _f, session) => ok((session.memory ??= memory(session.id)))),
    ],
    [
      "PUT",
      "/towns/:townId/game-spaces/:spaceId/sessions/:sessionId/memory",
      inTableSession(({ request }, _t, _f, session) => {
        const held = (session.memory ??= memory(session.id));
        const sent = body(request);
        if (sent.expected_revision !== held.revision)
          return { status: 409, body: { detail: "Session memory changed. Review and retry." } };
        Object.assign(held, { body: sent.body, revision: held.revision + 1 });
        return ok(held);
      }),
    ],
    [
      "PUT",
      "/towns/:townId/game-spaces/:spaceId/sessions/:sessionId/memory/date-vote",
      inTableSession(({ request }, _t, _f, session) => {
        const held = (session.memory ??= memory(session.id));
        for (const option of held.date_options) option.my_vote = option.id === body(request).option_id;
        return ok(held);
      }),
    ],
    [
      "POST",
      "/towns/:townId/game-spaces/:spaceId/sessions/:sessionId/memory/publish",
      inTableSession(({ user }, town, _f, session) => {
        const held = (session.memory ??= memory(session.id));
        if (!held.published_post_id) {
          const published = feedPost(town, user, {
            body: held.body || session.title,
            kind: "recap",
            recap_id: held.recap_id,
          });
          town.feed.unshift(published);
          Object.assign(held, { published_post_id: published.id, published_at: now() });
        }
        return ok(held);
      }),
    ],
    [
      "POST",
      "/towns/:townId/game-spaces/:spaceId/canary",
      inSpace((_c, _town, found, table) => ok((table.canary = canary(found.id)), 201)),
    ],
    [
      "PUT",
      "/towns/:townId/game-spaces/:spaceId/canary/session",
      inSpace(({ request, user }, _town, found, table) => {
        table.canary ??= canary(found.id);
        table.canary.sessions.push({
          id: ops.id("evidence"),
          recorded_by: user.id,
          recorded_at: now(),
          ...body(request),
        });
        return ok(table.canary);
      }),
    ],
    [
      "POST",
      "/towns/:townId/game-spaces/:spaceId/initiative",
      inSpace(({ request }, _town, _found, table) => ok((table.initiative = initiative(body(request).label)), 201)),
    ],
    [
      "POST",
      "/towns/:townId/game-spaces/:spaceId/initiative/entries",
      inSpace(({ request }, _town, _found, table) => {
        table.initiative ??= initiative("Initiative");
        const sent = body(request);
        table.initiative.entries.push({
          id: ops.id("entry"),
          owner_user_id: sent.owner_user_id,
          name: sent.name,
          score: sent.score,
          position: table.initiative.entries.length,
          hidden: sent.hidden,
          current: false,
        });
        return ok(table.initiative);
      }),
    ],
    [
      "POST",
      "/towns/:townId/game-spaces/:spaceId/initiative/advance",
      inSpace((_c, _town, _found, table) => {
        table.initiative ??= initiative("Initiative");
        table.initiative.current_position += 1;
        return ok(table.initiative);
      }),
    ],
    ["GET", "/towns/:townId/game-spaces/:spaceId/tabletop", inTabletop((_c, found) => ok(boardView(found)))],
    [
      "POST",
      "/towns/:townId/game-spaces/:spaceId/tabletop/operations",
      inTabletop(({ request }, found) => {
        const sent = body(request);
        const refused = applyTabletopOperation(found, sent);
        return refused ?? ok(boardView(found));
      }),
    ],
    [
      "POST",
      "/towns/:townId/game-spaces/:spaceId/tabletop/assets",
      inTabletop(({ request }, found) => {
        const image = {
          id: ops.id("image"),
          width: 64,
          height: 64,
          sizeBytes: formPart(request, "file")?.value.length ?? 0,
        };
        found.assets.push(image);
        return ok(image, 201);
      }),
    ],
    [
      "GET",
      "/towns/:townId/game-spaces/:spaceId/tabletop/assets",
      inTabletop((_c, found) => ok(found.assets.map((image: Json) => ({ ...image, inUse: false })))),
    ],
    [
      "GET",
      "/towns/:townId/game-spaces/:spaceId/tabletop/assets/:assetId",
      inTabletop(() => ({ rawBody: "PNG", headers: { "Content-Type": "image/png" } })),
    ],
    [
      "DELETE",
      "/towns/:townId/game-spaces/:spaceId/tabletop/assets/:assetId",
      inTabletop(({ params }, found) => {
        found.assets = found.assets.filter((image: Json) => image.id !== params.assetId);
        return none();
      }),
    ],
    [
      "GET",
      "/towns/:townId/game-spaces/:spaceId/tabletop/export",
      inTabletop((_c, found) => ({
        rawBody: JSON.stringify({ board: boardView(found) }),
        headers: { "Content-Type": "application/json" },
      })),
    ],
  ];
}

const refusal = (status: number, detail: string): ScriptedAnswer => ({ status, body: { detail } });

/**
 * Applies one tabletop operation to a stored board, as the service's store does; answers the refusal, or
 * nothing when the change landed. A retried operation (same nonce, same content) lands once.
 */
function applyTabletopOperation(board: Json, sent: Json): ScriptedAnswer | undefined {
  board.receipts ??= {};
  const receipt = JSON.stringify(sent);
  const earlier = board.receipts[sent.nonce];
  if (earlier !== undefined) return earlier === receipt ? undefined : refusal(409, "Retry key already used");
  if (sent.expectedRevision !== board.revision) return refusal(409, "Board changed. Review and retry.");
  const scenes = board.scenes as Json[];
  const value: Json = sent.value ?? {};
  if (sent.kind === "create_scene") {
    if (scenes.length >= 12) return refusal(400, "A Table supports 12 scenes");
    scenes.push({
      id: sent.sceneId,
      name: "New scene",
      width: 1600,
      height: 1000,
      grid: 50,
      showGrid: true,
      snap: true,
      mapAssetId: null,
      tokens: [],
      marks: [],
      ...value,
    });
  } else {
    const scene = scenes.find((entry) => entry.id === sent.sceneId);
    if (!scene) return refusal(404, "Scene not found");
    const others = (list: Json[]) => list.filter((entry) => entry.id !== sent.id);
    switch (sent.kind) {
      case "scene":
        Object.assign(scene, value);
        break;
      case "activate":
        board.activeSceneId = scene.id;
        break;
      case "delete_scene":
        board.scenes = scenes.filter((entry) => entry !== scene);
        if (board.activeSceneId === scene.id) board.activeSceneId = null;
        break;
      case "token": {
        const token = (scene.tokens as Json[]).find((entry) => entry.id === sent.id) ?? {
          id: sent.id,
          name: "Token",
          x: 100,
          y: 100,
          size: 48,
          color: "#86b9ce",
          ownerId: null,
          assetId: null,
          hidden: false,
          status: "",
        };
        scene.tokens = [...others(scene.tokens), { ...token, ...value }];
        break;
      }
      case "remove_token":
        scene.tokens = others(scene.tokens);
        break;
      case "mark":
        scene.marks = [...others(scene.marks), value];
        break;
      case "remove_mark":
        scene.marks = others(scene.marks);
        break;
      default:
        return refusal(400, "Unknown tabletop change");
    }
  }
  board.revision += 1;
  board.receipts[sent.nonce] = receipt;
  return undefined;
}
