// The Capital: its overview and open tables.

import type {
  CapitalOverview,
  CrossroadsEvent,
  OpenTable,
  OpenTableJoinResult,
  Profile,
  PublicProfile,
  TownCard,
  TownSummary,
} from "../../../community/records";
import { cloneState } from "../../state";
import { type DemoContext, demoSentences } from "../core";
import { systemTimeZone, toDemoCrossroadsEvent } from "../../local/seed";
import type { FamilyTable } from "../../install";
import type { CapitalGateway } from "../../interface";

const OPEN_TABLE_SEATS = 8;

function townCard(summary: TownSummary): TownCard {
  return { id: summary.id, name: summary.name, tagline: summary.tagline, accent: summary.accent, activeMembers: 0 };
}

function publicProfile(profile: Profile): PublicProfile {
  const result: PublicProfile = {
    id: profile.id,
    handle: profile.handle,
    displayName: profile.displayName,
    accent: profile.accent,
  };
  if (profile.avatarUrl !== undefined) result.avatarUrl = profile.avatarUrl;
  return result;
}

/** The family as the demo installs it. */
export const capitalOperations = {
  async loadCapitalOverview(gw: DemoContext, _timezone?: string): Promise<CapitalOverview> {
    const state = gw.state;
    const town = state.town;
    const now = gw.now();
    const me = state.currentProfileId;
    const pending = town.events.filter((event) => event.status !== "ended");
    const events = pending.map((event) => toDemoCrossroadsEvent(event, town.id, me));
    const people = town.profiles.filter((profile) => profile.status !== "offline");
    const source = state.townDirectory.find((entry) => !entry.isCapital) ?? state.townDirectory[0];
    const openTables: OpenTable[] = pending
      .filter((event) => event.status === "live")
      .map((event) => {
        const host = town.profiles.find((profile) => profile.id === event.creatorId) ?? town.profiles[0];
        return {
          event: toDemoCrossroadsEvent(event, town.id, me),
          host: publicProfile(host),
          sourceTown: townCard(source),
          endsAt: new Date(Date.parse(event.startsAt) + event.durationMinutes * 60_000).toISOString(),
          seatsTaken: event.going.length,
          seatsRemaining: Math.max(0, OPEN_TABLE_SEATS - event.going.length),
          waitlistCount: 0,
          // The demo's tables meet in the Capital's own rooms, which are always open.
          destinationReady: true,
          canJoin: !event.going.includes(me),
        };
      });
    const anchors = events.filter((event) => event.seriesId !== undefined).slice(0, 6);
    const streams = state.voice.streams
      .filter((stream) => stream.audience === "capital")
      .map((stream) => ({
        id: stream.id,
        townId: stream.townId,
        townName: stream.townName,
        roomId: stream.roomId,
        roomName: stream.roomName,
        publisher: {
          id: stream.publisherId,
          handle: stream.publisherName,
          displayName: stream.publisherName,
          accent: "#72e6bd",
        },
        startedAt: stream.startedAt,
        expiresAt: new Date(now + 60_000).toISOString(),
      }));
    const overview: CapitalOverview = {
      generatedAt: new Date(now).toISOString(),
      timezone: systemTimeZone() ?? "America/Chicago",
      pulse: {
        activeNow: people.length,
        voiceNow: town.voiceRooms.reduce((sum, room) => sum + room.participants.length, 0),
        streamsNow: streams.length,
        openTablesNow: openTables.length,
        startingSoon: events.filter((event) => Date.parse(event.startsAt) < now + 90 * 60_000).length,
      },
      capabilities: {
        featureEnabled: true,
        canHostOpenTable: true,
        hostBlockReason: "",
        maxTableMinutes: 240,
        maxTableSeats: 32,
      },
      openTables,
      voiceRooms: town.voiceRooms.map((room) => ({
        id: room.id,
        name: room.name,
        kind: room.kind,
        memberIds: room.participants.map((entry) => entry.profileId),
      })),
      streams,
      startingSoon: events.slice(0, 6),
      anchorProgramming: anchors,
      bridgedMoments: [],
      connectedTowns: state.townDirectory.filter((entry) => !entry.isCapital).map(townCard),
      people: people.map(publicProfile),
    };
    const nextAnchor: CrossroadsEvent | undefined = anchors[0] ?? events[0];
    if (nextAnchor) overview.nextAnchor = nextAnchor;
    if (openTables.length === 0 && streams.length === 0) {
      overview.emptyState = "The concourse is quiet. Open a Table or meet at the next anchor night.";
    }
    return overview;
  },
  async createCapitalOpenTable(
    gw: DemoContext,
    input: {
      title: string;
      description: string;
      durationMinutes?: number;
      capacity?: number;
      sourceTownId?: string;
      destination?: CrossroadsEvent["destination"];
    },
  ): Promise<OpenTable> {
    const me = gw.state.currentProfileId;
    const startsAt = gw.iso();
    const { event, post } = gw.newEventWithPost(input.title, startsAt, input.description);
    await gw.commit((draft) => {
      draft.town.events.push(cloneState(event));
      draft.town.feed.unshift(post);
    });
    const duration = input.durationMinutes ?? event.durationMinutes;
    await gw.commit((draft) => {
      const stored = draft.town.events.find((entry) => entry.id === event.id);
      if (!stored) return;
      stored.status = "live";
      stored.kind = "rally";
      stored.durationMinutes = duration;
    });
    const capacity = Number.isFinite(input.capacity) ? (input.capacity as number) : OPEN_TABLE_SEATS;
    const town = gw.state.town;
    const host = town.profiles.find((profile) => profile.id === me) ?? town.profiles[0];
    const source =
      gw.state.townDirectory.find((entry) => entry.id === input.sourceTownId) ??
      gw.state.townDirectory.find((entry) => !entry.isCapital) ??
      gw.state.townDirectory[0];
    const crossroads: CrossroadsEvent = {
      ...toDemoCrossroadsEvent({ ...event, kind: "rally", durationMinutes: duration }, town.id, me),
      status: "live",
      capacity,
    };
    if (input.destination) crossroads.destination = cloneState(input.destination);
    return {
      event: crossroads,
      host: publicProfile(host),
      sourceTown: townCard(source),
      endsAt: new Date(Date.parse(startsAt) + duration * 60_000).toISOString(),
      seatsTaken: 1,
      seatsRemaining: capacity - 1,
      waitlistCount: 0,
      destinationReady: true,
      canJoin: false,
    };
  },
  async joinCapitalOpenTable(gw: DemoContext, eventId: string): Promise<OpenTableJoinResult> {
    const overview = await capitalOperations.loadCapitalOverview(gw);
    const table = overview.openTables.find((entry) => entry.event.id === eventId);
    if (!table) throw new Error(demoSentences.openTableGone);
    const me = gw.state.currentProfileId;
    if (table.event.going.includes(me)) return { eventId, outcome: "already_joined" };
    if (table.seatsRemaining <= 0) return { eventId, outcome: "waitlisted", waitlistPosition: table.waitlistCount + 1 };
    await gw.commit((draft) => {
      const event = draft.town.events.find((entry) => entry.id === eventId);
      if (event && !event.going.includes(me)) event.going.push(me);
    });
    const result: OpenTableJoinResult = { eventId, outcome: "joined" };
    const destination = table.event.destination;
    if (destination?.destinationId) {
      result.action = {
        kind: destination.kind,
        destinationId: destination.destinationId,
        label: destination.label,
        requiresVoiceConfirmation: false,
      };
    }
    return result;
  },
  async endCapitalOpenTable(gw: DemoContext, eventId: string): Promise<void> {
    await gw.commit((draft) => {
      const event = draft.town.events.find((entry) => entry.id === eventId);
      if (event) event.status = "ended";
    });
  },
} satisfies FamilyTable<CapitalGateway, DemoContext>;
