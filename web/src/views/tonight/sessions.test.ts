import { describe, expect, it } from "vitest";
import { createPrototypeState } from "../../gateway/local/seed";
import type { ConnectedSession, GatewayState } from "../../gateway";
import { isEventOpen, serverOffset, sessionPhase, tonightSessions, tonightStreams } from "./sessions";

const NOW = Date.parse("2026-03-01T20:00:00Z");
const at = (minutes: number) => new Date(NOW + minutes * 60_000).toISOString();

describe("sessionPhase", () => {
  const ends = { past: at(-1), now: at(0), future: at(90), invalid: "not a time" } as const;
  const starts = { "in 29 min": at(29), "in 30 min": at(30), "in 31 min": at(31), invalid: "" } as const;

  const cases: Array<[string, keyof typeof ends, keyof typeof starts, string]> = [];
  for (const phase of ["scheduled", "gathering", "live", "finished", "expired", "cancelled"]) {
    for (const end of Object.keys(ends) as Array<keyof typeof ends>) {
      for (const start of Object.keys(starts) as Array<keyof typeof starts>) {
        let expected = phase;
        if (!["finished", "cancelled", "expired"].includes(phase)) {
          if (end !== "future") expected = "expired";
          else if (phase === "scheduled" && start !== "in 31 min") expected = "gathering";
        }
        cases.push([phase, end, start, expected]);
      }
    }
  }

  it.each(cases)("%s ending %s, starting %s, is %s", (phase, end, start, expected) => {
    expect(sessionPhase({ phase, starts_at: starts[start], ends_at: ends[end] }, NOW)).toBe(expected);
  });
});

function session(fields: Partial<ConnectedSession>): ConnectedSession {
  return {
    id: "s",
    town_id: "town-sunday-survivors",
    town_name: "Sunday Survivors",
    host_name: "Wick",
    title: "Session",
    kind: "rally",
    phase: "live",
    starts_at: at(-10),
    ends_at: at(60),
    destination_kind: null,
    destination_label: null,
    voice_room_id: null,
    voice_room_name: null,
    going: 0,
    checked_in: 0,
    waitlisted: 0,
    seats_available: null,
    my_response: null,
    feed_post_id: null,
    can_manage: false,
    recap_available: false,
    recap_published: false,
    ...fields,
  };
}

function demo(change: (draft: GatewayState) => void = () => {}): GatewayState {
  const state = createPrototypeState(NOW);
  change(state);
  return state;
}

describe("tonightSessions", () => {
  it("keeps this Town's live, gathering and scheduled sessions in rank, start and id order", () => {
    const state = demo((draft) => {
      draft.sessionPage = {
        server_now: at(0),
        connected_sessions: true,
        items: [
          session({ id: "b-scheduled", phase: "scheduled", starts_at: at(120), ends_at: at(240) }),
          session({ id: "soon", phase: "scheduled", starts_at: at(20), ends_at: at(200) }),
          session({ id: "b-live", phase: "live", starts_at: at(-30) }),
          session({ id: "a-live", phase: "live", starts_at: at(-30) }),
          session({ id: "over", phase: "live", ends_at: at(-1) }),
          session({ id: "done", phase: "finished" }),
          session({ id: "elsewhere", town_id: "other" }),
        ],
      };
    });
    expect(tonightSessions(state, NOW).map((entry) => [entry.id, entry.phase])).toEqual([
      ["a-live", "live"],
      ["b-live", "live"],
      ["soon", "gathering"],
      ["b-scheduled", "scheduled"],
    ]);
  });

  it("is empty without the connected sessions feature", () => {
    expect(
      tonightSessions(
        demo((draft) => void (draft.sessionPage = { connected_sessions: false, items: [session({})] })),
        NOW,
      ),
    ).toEqual([]);
    expect(tonightSessions(demo(), NOW)).toEqual([]);
  });

  it("follows a service clock ten minutes ahead", () => {
    const offset = serverOffset(at(10), NOW);
    expect(offset).toBe(600_000);
    const item = session({ phase: "scheduled", starts_at: at(38), ends_at: at(120) });
    expect(sessionPhase(item, NOW)).toBe("scheduled");
    expect(sessionPhase(item, NOW + offset)).toBe("gathering");
    expect(serverOffset("garbage", NOW)).toBe(0);
    expect(serverOffset(undefined, NOW)).toBe(0);
  });
});

describe("tonightStreams", () => {
  it("previews received streams first, then unexpired Town beacons not already shown, four at most", () => {
    const state = demo((draft) => {
      const base = { townName: "", roomId: "lounge", roomName: "", publisherName: "", audience: "town" };
      const townId = draft.town.id;
      draft.town.liveStreams = [
        { ...base, leaseId: "expired", townId, publisherId: "oki", expiresAt: at(-1) },
        { ...base, leaseId: "received", townId, publisherId: "wick", expiresAt: at(5) },
        { ...base, leaseId: "b1", townId, publisherId: "tamber", expiresAt: at(5) },
        { ...base, leaseId: "b2", townId, publisherId: "lune", expiresAt: at(5) },
        { ...base, leaseId: "b3", townId, publisherId: "dace", expiresAt: at(5) },
        { ...base, leaseId: "b4", townId, publisherId: "oki", expiresAt: at(5) },
      ];
      draft.voice.streams = [
        { id: "received", leaseId: "received", townId, status: "live", publisherName: "Wick" },
        { id: "idle", leaseId: "idle", townId, status: "idle", publisherName: "Idle" },
        { id: "foreign", leaseId: "foreign", townId: "other", status: "live", publisherName: "Other" },
      ] as never;
    });
    const streams = tonightStreams(state, NOW);
    expect(streams.map((stream) => stream.id)).toEqual(["received", "b1", "b2", "b3"]);
    expect(streams[1]).toMatchObject({
      publisherName: "Tamber",
      roomName: "The Lounge",
      status: "live",
      audioMuted: true,
    });
  });
});

describe("isEventOpen", () => {
  const event = (fields: Partial<{ status: string; startsAt: string; durationMinutes: number }>) => ({
    status: "upcoming",
    startsAt: at(-60),
    durationMinutes: 61,
    ...fields,
  });
  it.each([
    ["running past now", event({}), true],
    ["ended by status", event({ status: "ended" }), false],
    ["over by time", event({ durationMinutes: 60 }), false],
    ["unreadable start", event({ startsAt: "soon" }), false],
  ])("%s", (_name, plan, open) => {
    expect(isEventOpen(plan, NOW)).toBe(open);
  });
});
