import { afterEach, describe, expect, it } from "vitest";
import { setCommunityOriginForTests } from "../../config";
import {
  TEXT_LIMITS,
  applySteamPresence,
  clampText,
  mapList,
  mappingDiagnostics,
  resetMappingDiagnostics,
  clientCapabilitiesFallback,
  initialsOf,
  mapCampaignTable,
  mapCapitalOverview,
  mapCity,
  mapClientCapabilities,
  mapCrossroadsEvent,
  mapDirectContact,
  mapDirectConversation,
  mapDirectMessage,
  mapEventDestination,
  mapFeedPost,
  mapGameCatalogEntry,
  mapGameServer,
  mapGameStream,
  mapHighway,
  mapHighwayInvite,
  mapMemberProfile,
  mapMembership,
  mapAudiencePreview,
  mapTownAppearance,
  mapTownEmote,
  mapTownEvent,
  mapTownRole,
  mapVoiceRoom,
  mapWorldSnapshot,
  mibToGib,
  resolveAvatarUrl,
  toWireCrossroadsEvent,
  unconfiguredServer,
  type Wire,
} from ".";

afterEach(() => setCommunityOriginForTests(null));

describe("shared derivations", () => {
  it.each([
    [" pale green river", "PG"],
    ["Wick", "W"],
    ["", ""],
    ["  ", ""],
    ["ana\tbo", "AB"],
    ["🐉 dragon", "🐉D"],
    ["😀😀 x", "😀X"],
  ])("initials of %j are %j", (name, expected) => {
    const initials = initialsOf(name);
    expect(initials).toBe(expected);
    expect(initials).not.toMatch(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])/);
  });

  it.each([
    ["", undefined],
    [null, undefined],
    ["HTTPS://cdn.example/a.png", "HTTPS://cdn.example/a.png"],
    ["avatars/u1.png", "https://svc.example/api/v1/community/avatars/u1.png"],
    ["/avatars/u1.png", "https://svc.example/api/v1/community/avatars/u1.png"],
    ["http://cdn.example/a.png", "https://svc.example/api/v1/community/http://cdn.example/a.png"],
  ])("resolveAvatarUrl(%j)", (url, expected) => {
    setCommunityOriginForTests("https://svc.example/");
    expect(resolveAvatarUrl(url)).toBe(expected);
  });

  it.each([
    [3584, 3.5],
    [1000, 1],
    [1100, 1.1],
    [1075.2, 1.1],
  ])("%d MiB is %d GiB", (mib, gib) => {
    expect(mibToGib(mib)).toBe(gib);
  });
});

describe("Towns and members", () => {
  const member = (overrides: Wire = {}): Wire => ({
    user: { id: "u2", handle: "wick", display_name: " Wick the Fourth", accent: "#fff", avatar_url: "", bio: null },
    role: "member",
    presence: "online",
    joined_at: "2026-01-01T00:00:00Z",
    last_seen_at: "2026-01-02T00:00:00Z",
    ...overrides,
  });

  it("maps a member's profile with defaults and no empty avatar", () => {
    const profile = mapMemberProfile(member());
    expect(profile).toEqual({
      id: "u2",
      handle: "wick",
      displayName: " Wick the Fourth",
      accent: "#fff",
      initials: "WT",
      bio: "",
      favoriteGames: "",
      status: "online",
    });
    expect("avatarUrl" in profile).toBe(false);
  });

  it.each([
    ["owner without defaults, user owns", { role: "owner" }, true, 10000, false],
    ["member without defaults, user owns", {}, true, 0, true],
    ["member without defaults, user does not own", {}, false, 0, false],
    ["explicit values", { highest_role_position: 40, manageable_by_requester: false }, true, 40, false],
  ])("membership: %s", (_name, overrides, owns, position, manageable) => {
    const membership = mapMembership(member(overrides), owns);
    expect(membership.highestRolePosition).toBe(position);
    expect(membership.manageableByRequester).toBe(manageable);
    expect(membership.roles).toEqual([]);
    expect(membership.effectivePermissions).toEqual([]);
  });

  it.each([
    [
      "playing with activity",
      { source: "steam", status: "playing", app_id: 251570, activity: "7 Days to Die" },
      "playing",
    ],
    ["playing without activity", { source: "steam", status: "playing", app_id: 251570 }, "online"],
    ["another source", { source: "epic", status: "playing", app_id: 1, activity: "x" }, "online"],
    ["no presence", undefined, "online"],
  ])("Steam presence: %s", (_name, presence, status) => {
    const profile = applySteamPresence(mapMemberProfile(member()), presence);
    expect(profile.status).toBe(status);
    if (status === "playing")
      expect(profile).toMatchObject({ game: "7 Days to Die", activitySource: "steam", steamAppId: 251570 });
  });

  it("appearance defaults and the base Town's scene", () => {
    expect(mapTownAppearance({ hero_attachment_id: null }, "gathering")).toEqual({
      scene: "gathering",
      focalX: 50,
      focalY: 50,
      overlay: 70,
      blur: 0,
    });
    expect(mapTownAppearance({})).toMatchObject({ scene: "neutral" });
    expect(mapTownAppearance({ hero_scene: "live", hero_attachment_id: "a1", hero_blur: 4 })).toMatchObject({
      scene: "live",
      heroAttachmentId: "a1",
      blur: 4,
    });
  });

  it("events take host and creator from creator_id", () => {
    expect(mapTownEvent({ id: "e", creator_id: "u9", ended_at: null, kind: "rally" })).toEqual({
      id: "e",
      hostId: "u9",
      creatorId: "u9",
      endedAt: null,
      kind: "rally",
    });
  });

  it("voice rooms need participants and keep earlier per-participant values", () => {
    expect(() => mapVoiceRoom({ id: "r", name: "R", kind: "lounge" })).toThrow(/participants/);
    const room = mapVoiceRoom(
      {
        id: "r",
        name: "R",
        kind: "lounge",
        participants: [{ user_id: "a", muted: true, deafened: false }, { user_id: "b" }],
      },
      {
        previousParticipants: new Map([
          [
            "a",
            {
              profileId: "a",
              muted: false,
              deafened: false,
              speaking: true,
              latencyMs: 31,
              volume: 0.5,
              connectionQuality: "good",
            },
          ],
        ]),
        volumes: { b: 1.2 },
      },
    );
    expect(room.participants).toEqual([
      {
        profileId: "a",
        muted: true,
        deafened: false,
        speaking: false,
        latencyMs: 31,
        volume: 0.5,
        connectionQuality: "good",
      },
      { profileId: "b", speaking: false, latencyMs: 0, volume: 1.2, connectionQuality: "unknown" },
    ]);
  });

  it("a beacon without output fields or room name", () => {
    const stream = mapGameStream(
      {
        lease_id: "l1",
        town_id: "t",
        town_name: "T",
        room_id: "r1",
        holder_user_id: "u1",
        holder_display_name: "",
        audience: "town",
      },
      {
        currentUserId: "u1",
        voiceRooms: [{ id: "r1", name: "The Lounge" }],
        profiles: [{ id: "u1", displayName: "Corin" }],
        now: "NOW",
      },
    );
    expect(stream).toMatchObject({
      id: "l1",
      roomName: "The Lounge",
      publisherId: "u1",
      publisherName: "Corin",
      startedAt: "NOW",
      outputWidth: 1280,
      outputHeight: 720,
      outputFps: 30,
      publisherMode: "legacy_web",
      compositionMode: "screen",
      status: "live",
      local: true,
      hasAudio: true,
      encrypted: true,
      audioMuted: true,
      audioVolume: 1,
      quality: "balanced",
      error: "",
    });
    expect("senderProfile" in stream).toBe(false);
    const again = mapGameStream(
      { lease_id: "l1", room_id: "zz", holder_user_id: "u2", participant_identity: "media-u2", audience: "capital" },
      {
        currentUserId: "u1",
        now: "LATER",
        previous: { ...stream, status: "paused", audioMuted: false, error: "x", senderProfile: { id: "game" } },
      },
    );
    expect(again).toMatchObject({
      roomName: "Voice room",
      publisherName: "Town member",
      publisherId: "media-u2",
      startedAt: "NOW",
      status: "paused",
      audioMuted: false,
      error: "x",
      local: false,
      senderProfile: { id: "game" },
    });
  });

  it.each([
    [
      { reason: "BEFORE mod update", state: "protected", size_bytes: 1_610_612_736, world_time: "Day 12" },
      undefined,
      {
        reason: "pre-change",
        locked: true,
        sizeGb: 1.5,
        label: "BEFORE mod update",
        gameVersion: "Unknown",
        health: "healthy",
        changes: ["Verified immutable off-site copy", "World time Day 12"],
      },
    ],
    [
      { reason: "nightly", state: "failed", size_bytes: 0, game_version: "" },
      "V3",
      {
        reason: "automatic",
        locked: false,
        gameVersion: "V3",
        health: "warning",
        changes: ["Verified local recovery point", "World metadata captured"],
      },
    ],
  ])("world snapshot %#", (wire, observed, expected) => {
    expect(mapWorldSnapshot({ id: "s", created_at: "t", ...wire }, observed)).toMatchObject({
      modCount: 0,
      ...expected,
    });
  });

  it.each([
    ["windows", { canPublishStream: true, canLaunchSteam: true, canManageServers: true, canUseSecureRefresh: true }],
    ["browser", { canPublishStream: false, canLaunchSteam: false, canManageServers: true, canUseSecureRefresh: false }],
    ["android", { canPublishStream: false, canLaunchSteam: false, canManageServers: false, canUseSecureRefresh: true }],
  ] as const)("capabilities fallback on %s", (platform, expected) => {
    const capabilities = mapClientCapabilities(clientCapabilitiesFallback(platform));
    expect(capabilities).toMatchObject({ platform, canReceiveStream: true, roadsV2: false, ...expected });
    expect([
      capabilities.studioNative,
      capabilities.studioWebcam,
      capabilities.studioRecording,
      capabilities.studioExternalRtmp,
      capabilities.studioBrowserSources,
    ]).toEqual([false, false, false, false, false]);
  });

  it("forces the Studio flags off whatever the service says", () => {
    expect(mapClientCapabilities({ studio_native: true, roads_v2: true })).toMatchObject({
      studioNative: false,
      roadsV2: true,
    });
  });
});

describe("feed, events and Capital", () => {
  const post = (overrides: Wire = {}): Wire => ({
    id: "p",
    author_id: "u",
    body: "b",
    kind: "message",
    created_at: "t",
    reactions: { "🔥": ["u"] },
    replies: [{ id: "r1", author_id: "u", body: "x", created_at: "t" }, { id: "r2" }, { id: "r3" }],
    template: null,
    poll: null,
    expires_at: null,
    ...overrides,
  });

  it.each([
    ["without reply_count", {}, 3],
    ["with reply_count 12", { reply_count: 12 }, 12],
    ["with reply_count null", { reply_count: null }, 3],
  ])("post %s", (_name, overrides, count) => {
    expect(mapFeedPost(post(overrides)).replyCount).toBe(count);
  });

  it("a post's optional parts: default lists, absent poll and template, nulls kept as sent", () => {
    const mapped = mapFeedPost(post());
    expect(mapped.attachments).toEqual([]);
    expect(mapped.media).toEqual([]);
    expect(mapped.audiences).toEqual([]);
    expect("poll" in mapped || "template" in mapped).toBe(false);
    expect(mapped.expiresAt).toBeNull();
    expect(mapped.replies[0]).toEqual({ id: "r1", authorId: "u", body: "x", createdAt: "t" });
    expect(() => mapFeedPost({ id: "p" })).toThrow(/replies/);
    const full = mapFeedPost(
      post({
        poll: {
          id: "q",
          multiple_choice: true,
          options: [{ id: "o", label: "L", position: 0, votes: 2 }],
          my_option_ids: ["o"],
        },
        attachments: [
          { id: "a", file_name: "f.png", content_type: "image/png", size_bytes: 3, created_at: "t", extra: 1 },
        ],
      }),
    );
    expect(full.poll).toEqual({
      id: "q",
      multipleChoice: true,
      options: [{ id: "o", label: "L", position: 0, votes: 2 }],
      myOptionIds: ["o"],
    });
    expect(full.attachments).toEqual([
      { id: "a", fileName: "f.png", contentType: "image/png", sizeBytes: 3, createdAt: "t" },
    ]);
  });

  it("emotes keep the given Town id", () => {
    expect(mapTownEmote("t-1", { id: "e", town_id: "other", name: "wave" })).toEqual({
      id: "e",
      townId: "t-1",
      name: "wave",
    });
  });

  it("a calendar event leaves null optional fields absent and keeps the reason as sent", () => {
    const event = mapCrossroadsEvent({
      id: "e",
      town_id: "t",
      series_id: null,
      capacity: null,
      cover_attachment_id: null,
      destination: null,
      cancellation_reason: null,
      audiences: [{ id: "a", kind: "town", audience_id: "t", revoked_at: null }],
    });
    expect(JSON.stringify(event)).not.toMatch(/capacity|seriesId|coverAttachmentId|destination|revokedAt/);
    expect(event.cancellationReason).toBeNull();
    expect(event.audiences).toEqual([{ id: "a", kind: "town", audienceId: "t" }]);
    expect(() => mapCrossroadsEvent({ id: "e" })).toThrow(/audiences/);
    expect(mapEventDestination({ kind: "voice_room", label: "Lounge", destination_id: null, url: null })).toEqual({
      kind: "voice_room",
      label: "Lounge",
    });
  });

  it("builds the wire body of a new event from the draft's present values", () => {
    expect(
      toWireCrossroadsEvent({
        title: "Raid",
        startsAt: "s",
        capacity: 8,
        destination: { kind: "external", label: "Site", url: "https://x" },
        recurrence: { frequency: "weekly", interval: 1, byWeekdays: [0, 2], occurrenceCount: 3 },
        audiences: [{ kind: "town", audienceId: "t" }],
      }),
    ).toEqual({
      title: "Raid",
      starts_at: "s",
      capacity: 8,
      destination: { kind: "external", destination_id: undefined, label: "Site", url: "https://x" },
      recurrence: { frequency: "weekly", interval: 1, by_weekdays: [0, 2], ends_at: undefined, occurrence_count: 3 },
      audiences: [{ kind: "town", audience_id: "t" }],
    });
    expect(toWireCrossroadsEvent({})).toEqual({});
  });

  it("an audience preview fills a missing reason", () => {
    expect(
      mapAudiencePreview({
        allowed: [{ kind: "town", audience_id: "t" }],
        denied: [{ kind: "city", audience_id: "c" }],
        estimated_towns: 2,
      }),
    ).toEqual({
      allowed: [{ kind: "town", audienceId: "t" }],
      denied: [{ kind: "city", audience_id: "c", reason: "Not available" }],
      estimatedTowns: 2,
    });
  });

  it("the Capital overview needs its lists and maps nested records", () => {
    const overview = mapCapitalOverview({
      generated_at: "g",
      timezone: "UTC",
      pulse: { active_now: 2, voice_now: 1, streams_now: 0, open_tables_now: 1, starting_soon: 0 },
      capabilities: {
        feature_enabled: true,
        can_host_open_table: true,
        host_block_reason: "",
        max_table_minutes: 240,
        max_table_seats: 32,
      },
      open_tables: [
        {
          event: { id: "e", audiences: [] },
          host: { id: "h", handle: "h", display_name: "H", accent: "#0" },
          source_town: { id: "t", name: "T", active_members: 3 },
          ends_at: "x",
          seats_taken: 1,
          seats_remaining: 7,
          waitlist_count: 0,
          destination_ready: false,
          can_join: true,
        },
      ],
      voice_rooms: [{ id: "v", name: "V", kind: "lounge", member_ids: ["h"] }],
      streams: [],
      starting_soon: [],
      anchor_programming: [],
      bridged_moments: [],
      connected_towns: [],
      people: [],
      next_anchor: null,
      empty_state: null,
    });
    expect(overview.openTables[0]).toMatchObject({
      host: { displayName: "H" },
      sourceTown: { activeMembers: 3 },
      seatsRemaining: 7,
      canJoin: true,
    });
    expect(overview.voiceRooms).toEqual([{ id: "v", name: "V", kind: "lounge", memberIds: ["h"] }]);
    expect(overview.pulse).toEqual({ activeNow: 2, voiceNow: 1, streamsNow: 0, openTablesNow: 1, startingSoon: 0 });
    expect("nextAnchor" in overview || "emptyState" in overview).toBe(false);
    expect(() => mapCapitalOverview({ open_tables: [] })).toThrow(/voice_rooms/);
  });
});

describe("Roads, Cities and direct messages", () => {
  it("a highway lists its approving Towns in order and needs its policies", () => {
    const highway = mapHighway({
      id: "h",
      town_a: { id: "a", name: "A", accent: "#1" },
      town_b: { id: "b", name: "B", accent: "#2" },
      state: "proposed",
      approvals: [{ town_id: "b" }, { town_id: "a" }],
      policies: [{ destination_town_id: "b", allow_voice: true, voice_room_ids: ["r"] }],
    });
    expect(highway.approvalTownIds).toEqual(["b", "a"]);
    expect(highway.townA).toEqual({ id: "a", name: "A", accent: "#1" });
    expect(highway.policies).toEqual([{ destinationTownId: "b", allowVoice: true, voiceRoomIds: ["r"] }]);
    expect(() => mapHighway({ id: "h", approvals: [] })).toThrow(/policies/);
  });

  it("a Road invitation with null fields has them absent", () => {
    expect(
      mapHighwayInvite({ id: "i", token_prefix: "ab", invite_url: null, redeemed_at: null, revoked_at: "t" }),
    ).toEqual({ id: "i", tokenPrefix: "ab", revokedAt: "t" });
  });

  it("a City needs its charter and lists", () => {
    const city = mapCity({
      id: "c",
      name: "C",
      current_charter: { version: 2, body: "b", ratification_deadline: "d", ratified_at: null },
      towns: [{ town: { id: "a", name: "A", accent: "#" }, state: "active", ratified_at: "r", joined_at: "j" }],
      council: [{ town_id: "a", representative_user_id: "u" }],
      offices: [{ office: "speaker", holder_user_id: "u", holder_town_id: "a" }],
    });
    expect(city.charter).toEqual({ version: 2, body: "b", ratificationDeadline: "d", ratifiedAt: null });
    expect(city.council).toEqual([{ townId: "a", representativeUserId: "u" }]);
    expect(() => mapCity({ id: "c", towns: [], council: [], offices: [] })).toThrow(/current_charter/);
  });

  it("direct records: missing last message, attachments and bio", () => {
    const conversation = mapDirectConversation({
      id: "d",
      unread_count: 2,
      last_message: null,
      participant: {
        id: "u",
        handle: "h",
        display_name: "Lune V",
        accent: "#",
        shared_towns: ["T"],
        can_message: true,
      },
    });
    expect("lastMessage" in conversation).toBe(false);
    expect(conversation.participant).toMatchObject({
      initials: "LV",
      bio: "",
      favoriteGames: "",
      sharedTownNames: ["T"],
    });
    expect(
      mapDirectMessage({ id: "m", conversation_id: "d", sender_id: "u", body: "hi", created_at: "t" }).attachments,
    ).toEqual([]);
    expect(mapDirectContact({ id: "u", display_name: "X", bio: "hello" }).bio).toBe("hello");
    expect(() => mapDirectConversation({ id: "d" })).toThrow(/participant/);
  });
});

describe("campaign tables and the game server", () => {
  const instance = (overrides: Wire = {}): Wire => ({
    id: "g",
    name: "World",
    public_host: "2001:db8::1",
    public_port: 26900,
    state: "running",
    players_online: 2,
    max_players: 8,
    cpu_percent: 12.5,
    memory_mb: 3584,
    memory_limit_mb: 8192,
    disk_mb: 1100,
    uptime_seconds: 10,
    template_slug: "7-days-to-die",
    node: { name: "Node A", health: "online", last_seen_at: "t" },
    players: [{ id: "p", external_id: "x", display_name: "P", online: true }],
    active_operation: null,
    world_safe: true,
    ...overrides,
  });

  it("maps a game instance with derived values", () => {
    const server = mapGameServer(instance(), null, [
      { id: "s1", created_at: "snap-time", reason: "r", state: "protected" },
    ]);
    expect(server).toMatchObject({
      game: "steam",
      address: "[2001:db8::1]:26900",
      region: "Node A",
      memoryGb: 3.5,
      memoryLimitGb: 8,
      diskGb: 1.1,
      diskLimitGb: 100,
      version: "Awaiting node report",
      loader: "Quillora node pending",
      lastBackupAt: "snap-time",
      integration: "connected",
      steamTarget: { appId: 251570, connectStrategy: "steam_connect" },
      worldSafe: true,
      catalog: [],
    });
    expect(server.players).toEqual([{ id: "p", externalId: "x", displayName: "P", online: true }]);
    expect("activeOperation" in server || "settingsSchema" in server).toBe(false);
  });

  it.each([
    ["beammp has no Steam target", { template_slug: "beammp" }, { slug: "beammp", app_id: 284160 }, undefined],
    ["the entry's AppID", {}, { slug: "valheim", app_id: 892970 }, { appId: 892970, connectStrategy: "steam_connect" }],
    ["an entry without AppID", {}, { slug: "x" }, { appId: 251570, connectStrategy: "steam_connect" }],
  ])("%s", (_name, overrides, entry, target) => {
    expect(mapGameServer(instance(overrides), entry, []).steamTarget).toEqual(target);
  });

  it("needs the node and players; lastBackupAt from latest_snapshot, else empty", () => {
    expect(() => mapGameServer(instance({ node: null }), null, [])).toThrow(/node/);
    expect(() => mapGameServer(instance({ players: undefined }), null, [])).toThrow(/players/);
    expect(
      mapGameServer(instance({ latest_snapshot: { created_at: "L" } }), null, [{ created_at: "M" }]).lastBackupAt,
    ).toBe("L");
    expect(
      mapGameServer(instance({ observed_version: "2.0", node: { name: "n", agent_version: "1.4" } }), null, []),
    ).toMatchObject({
      lastBackupAt: "",
      version: "2.0",
      loader: "Quillora node 1.4",
    });
  });

  it.each([
    [
      "without a target",
      null,
      {
        name: "Oak game server",
        game: "minecraft",
        address: "",
        region: "Not connected",
        version: "Not connected",
        loader: "Not connected",
      },
    ],
    [
      "with an IPv6 target",
      { app_id: 892970, host: "::1", port: 2456, adapter: "source", game_name: null },
      {
        name: "Oak game server",
        game: "steam",
        address: "[::1]:2456",
        steamTarget: { appId: 892970, connectStrategy: "source" },
        region: "Town-approved launch route",
        version: "Steam AppID 892970",
        loader: "Steam connect",
      },
    ],
  ])("unconfigured server %s", (_name, target, expected) => {
    expect(unconfiguredServer("Oak", target)).toMatchObject({
      id: "community-server-unconfigured",
      state: "stopped",
      integration: "unconfigured",
      lastBackupAt: "",
      maxPlayers: 0,
      ...expected,
    });
  });

  it("catalogue entry defaults", () => {
    expect(mapGameCatalogEntry({ slug: "m", display_name: "M", available: false, app_id: null })).toEqual({
      slug: "m",
      displayName: "M",
      available: false,
      joinStrategy: "manual",
      capabilities: {},
    });
  });

  it("a table needs its lists, and tabletop is on only for exactly true", () => {
    const wire: Wire = {
      tabletop_enabled: "true",
      space: { id: "s", next_session: null },
      permissions: ["write_log"],
      members: [],
      resources: [],
      sessions: [],
      log: { items: [], next_before: null, has_more: false },
      initiative: null,
      canary: null,
      read_at: null,
      feature_enabled: true,
    };
    const table = mapCampaignTable(wire);
    expect(table.tabletopEnabled).toBe(false);
    expect("initiative" in table || "canary" in table || "nextSession" in table.space).toBe(false);
    expect(mapCampaignTable({ ...wire, tabletop_enabled: true }).tabletopEnabled).toBe(true);
    expect(() => mapCampaignTable({ ...wire, members: undefined })).toThrow(/members/);
    expect(() => mapCampaignTable({ ...wire, log: { next_before: null } })).toThrow(/items/);
  });
});

describe("hostile wire records", () => {
  it.each([
    [
      "a number as a display name",
      () => mapMemberProfile({ user: { id: "u1", display_name: 42 }, presence: "online" }),
      { displayName: "", initials: "" },
    ],
    [
      "an object as a bio",
      () => mapMemberProfile({ user: { id: "u1", bio: { a: 1 } }, presence: "online" }),
      { bio: "" },
    ],
    ["a text as a count", () => mapTownEvent({ id: "e", duration_minutes: "long" }), { durationMinutes: 0 }],
    ["a text as a list of ids", () => mapTownEvent({ id: "e", going: "everyone" }), { going: [] }],
    ["numbers among ids", () => mapTownEvent({ id: "e", maybe: ["u1", 2, null, "u3"] }), { maybe: ["u1", "u3"] }],
    ["a text as a flag", () => mapFeedPost({ id: "p", pinned: "yes", replies: [] }), { pinned: false }],
    ["an object as replies", () => mapFeedPost({ id: "p", replies: { r: 1 } }), { replies: [], replyCount: 0 }],
    ["a list as a focal point", () => mapTownAppearance({ hero_focal_x: [1] }), { focalX: 0, focalY: 50 }],
    ["null kept as sent", () => mapTownEvent({ id: "e", ended_at: null }), { endedAt: null }],
  ])("%s falls back to the empty value", (_case, map, expected) => {
    expect(map()).toMatchObject(expected);
  });

  it("cuts each text to the limit of its kind: names, titles, bodies", () => {
    const long = "word ".repeat(10_000);
    const profile = mapMemberProfile({ user: { id: "u1", display_name: long, bio: long }, presence: "online" });
    expect(profile.displayName).toHaveLength(TEXT_LIMITS.name);
    expect(profile.displayName.endsWith("…")).toBe(true);
    expect(profile.bio).toHaveLength(long.length > TEXT_LIMITS.body ? TEXT_LIMITS.body : long.length);
    const event = mapTownEvent({ id: "e", title: long, description: "d".repeat(TEXT_LIMITS.body + 5) });
    expect(event.title).toHaveLength(TEXT_LIMITS.title);
    expect(event.description).toHaveLength(TEXT_LIMITS.body);
    // A cut never splits a surrogate pair.
    expect(clampText("a".repeat(TEXT_LIMITS.name - 2) + "😀😀", TEXT_LIMITS.name)).toBe(
      `${"a".repeat(TEXT_LIMITS.name - 2)}…`,
    );
  });

  it("maps the readable records of a list, skips and counts the rest, and keeps at most the window", () => {
    resetMappingDiagnostics();
    const wire = [{ id: "a", title: "A" }, null, "text", 7, [], { id: "b", title: "B" }];
    expect(mapList(wire, mapTownEvent).map((event) => event.id)).toEqual(["a", "b"]);
    expect(mapList({ items: [] }, mapTownEvent)).toEqual([]);
    expect(mapList([{ id: "v" }], (room) => mapVoiceRoom(room))).toEqual([]);
    expect(mappingDiagnostics.skippedRecords).toBe(6);
    expect(
      mapList(
        Array.from({ length: 50 }, (_, index) => ({ id: `e${index}` })),
        mapTownEvent,
        10,
      ),
    ).toHaveLength(10);
    expect(
      mapTownEvent({ id: "e", going: Array.from({ length: 5000 }, (_, index) => `u${index}`) }).going,
    ).toHaveLength(500);
  });
});

describe("nested fields of the wrong type", () => {
  const post = (extra: Wire) => mapFeedPost({ id: "p", replies: [], ...extra });
  const member = (extra: Wire) => mapMembership({ user: { id: "u1" }, role: "member", ...extra }, false);
  const crossroads = (extra: Wire) => mapCrossroadsEvent({ id: "c", audiences: [], ...extra });
  // Each case: the mapped record, what it holds, and how many values were replaced by their empty value.
  it.each<[string, () => unknown, unknown, number]>([
    // Feed posts.
    ["reactions as a list of numbers", () => post({ reactions: [1, 2, 3] }), { reactions: {} }, 1],
    ["reactions as null", () => post({ reactions: null }), { reactions: {} }, 0],
    [
      "a reaction whose members are not a list, and numbers among its ids",
      () => post({ reactions: { "🔥": [1, "u1", 2], "👍": "everyone", "🎉": null } }),
      { reactions: { "🔥": ["u1"] } },
      4,
    ],
    ["attachments as a text", () => post({ attachments: "photo.png" }), { attachments: [] }, 1],
    [
      "an attachment's fields of the wrong type, or missing",
      () => post({ attachments: [{ id: 1, file_name: ["a"], size_bytes: "10" }] }),
      { attachments: [{ id: "", fileName: "", sizeBytes: 0, contentType: "", createdAt: "" }] },
      3,
    ],
    [
      "a media asset without its texts",
      () => post({ media: [{ id: "m", state: 3, error_message: null }] }),
      { media: [{ id: "m", state: "", contentType: "", altText: "", errorMessage: null, keepOriginal: false }] },
      1,
    ],
    [
      "a poll whose options and choices are of the wrong type",
      () => post({ poll: { id: "q", options: [{ id: 1, label: { en: "Yes" }, votes: "many" }], my_option_ids: "o" } }),
      { poll: { options: [{ id: "", label: "", votes: 0 }], myOptionIds: [] } },
      4,
    ],
    [
      "a template whose bridge audiences are a text",
      () => post({ template: { id: "t", name: 42, permitted_bridge_audiences: "all" } }),
      { template: { name: "", permittedBridgeAudiences: [] } },
      2,
    ],
    [
      "a reply whose body is a number",
      () => post({ replies: [{ id: "r", body: 12 }] }),
      { replies: [{ body: "" }] },
      1,
    ],
    // Members and roles.
    ["roles as a number", () => member({ roles: 5 }), { roles: [] }, 0],
    [
      "a role with a number as its name and a text as its permissions",
      () => member({ roles: [{ id: "r", name: { en: "Odd" }, permissions: "all" }] }),
      { roles: [{ id: "r", name: "", permissions: [] }] },
      2,
    ],
    [
      "permissions as an object, and numbers among them",
      () => member({ effective_permissions: { manage: true } }),
      { effectivePermissions: [] },
      1,
    ],
    [
      "a role's permissions among numbers",
      () => mapTownRole({ id: "r", permissions: [1, "kick"] }),
      { permissions: ["kick"] },
      1,
    ],
    [
      "a member profile whose presence is a list",
      () => mapMemberProfile({ user: { id: "u1", handle: ["h"] }, presence: ["online"] }),
      { handle: "", status: "" },
      2,
    ],
    // Direct messages.
    [
      "a message whose attachments are a number and whose body is an object",
      () => mapDirectMessage({ id: "m", body: { text: "hi" }, attachments: 3 }),
      { body: "", attachments: [] },
      2,
    ],
    [
      "a conversation whose last message and participant hold wrong types",
      () =>
        mapDirectConversation({
          id: "d",
          participant: { id: "u2", display_name: ["Wick"], shared_towns: "Ember" },
          last_message: { id: 4, attachments: [{ id: 2, file_name: 9 }, "x"] },
        }),
      {
        participant: { displayName: "", sharedTownNames: [] },
        lastMessage: { id: "", attachments: [{ id: "", fileName: "" }] },
      },
      5,
    ],
    // Events.
    [
      "a Town event's attendees among numbers and as a map",
      () => mapTownEvent({ id: "e", going: [1, null, "u1"], maybe: { u2: true } }),
      { going: ["u1"], maybe: [] },
      3,
    ],
    [
      "a calendar event's capacity, reminders, audience and destination",
      () =>
        crossroads({
          capacity: "ten",
          reminder_minutes: ["15", 30],
          audiences: [{ id: 1, kind: "town" }],
          destination: { kind: "external", label: 5, url: ["x"] },
        }),
      {
        capacity: 0,
        reminderMinutes: [30],
        audiences: [{ id: "", kind: "town" }],
        destination: { label: "", url: "" },
      },
      5,
    ],
    // Roads and the Capital.
    [
      "a Road whose Towns and approvals are of the wrong type",
      () =>
        mapHighway({
          id: "h",
          town_a: "Ember",
          town_b: { id: 2, name: "L" },
          approvals: [{ town_id: 3 }],
          policies: [],
        }),
      { townA: { id: "", name: "", accent: "" }, townB: { id: "", name: "L" }, approvalTownIds: [""] },
      3,
    ],
    [
      "the Capital's pulse as a list and a room's members as a text",
      () =>
        mapCapitalOverview({
          pulse: [1],
          capabilities: { can_host_open_table: "yes" },
          open_tables: [],
          voice_rooms: [{ id: "v", member_ids: "all" }],
          streams: [],
          starting_soon: [],
          anchor_programming: [],
          bridged_moments: [],
          connected_towns: [],
          people: [],
        }),
      { pulse: {}, capabilities: { canHostOpenTable: false }, voiceRooms: [{ memberIds: [] }] },
      3,
    ],
    [
      "a voice participant's flags as texts",
      () => mapVoiceRoom({ id: "v", participants: [{ user_id: 7, muted: "yes" }] }),
      { participants: [{ profileId: "", muted: false }] },
      2,
    ],
  ])("%s becomes the empty value and is counted", (_case, map, expected, retyped) => {
    resetMappingDiagnostics();
    expect(map()).toMatchObject(expected as object);
    expect(mappingDiagnostics.retypedValues).toBe(retyped);
  });

  it("keeps the shape every view reads, whatever a post's nested values hold", () => {
    const odd: unknown[] = [7, "text", true, null, [1, "a"], { a: 1 }];
    for (const value of odd) {
      const mapped = post({
        reactions: value,
        attachments: value,
        media: value,
        audiences: value,
        poll: { options: value },
      });
      for (const ids of Object.values(mapped.reactions ?? {}))
        expect(ids.every((id) => typeof id === "string")).toBe(true);
      expect(Array.isArray(mapped.attachments) && Array.isArray(mapped.media) && Array.isArray(mapped.audiences)).toBe(
        true,
      );
      expect(Array.isArray(mapped.poll?.options)).toBe(true);
    }
  });
});
