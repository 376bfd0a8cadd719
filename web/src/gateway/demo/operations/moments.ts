// The demo's moments: one call sets the scene (quiet, gathering, live, warning, recap) with its
// statuses, server state and demo items, replacing those of the previous moment.

import type { TownEvent } from "../../../community/records";
import type { MomentsGateway } from "../../interface";
import { type DemoContext } from "../core";
import { demoPost } from "../../local/seed";
import type { FamilyTable } from "../../install";

export type DemoMoment = "quiet" | "gathering" | "live" | "warning" | "recap";

const MOMENT_STATUSES: Record<string, Record<string, string>> = {
  quiet: { corin: "online", wick: "offline", tamber: "offline", oki: "away", lune: "offline", dace: "offline" },
  live: { corin: "playing", wick: "playing", tamber: "playing", oki: "playing", lune: "online", dace: "offline" },
  warning: { corin: "online", wick: "online", tamber: "away", oki: "offline", lune: "offline", dace: "offline" },
  other: { corin: "playing", wick: "playing", tamber: "online", oki: "online", lune: "away", dace: "offline" },
};

/** The family as the demo installs it. */
export const momentsOperations = {
  async setDemoMoment(gw: DemoContext, moment: DemoMoment | string): Promise<void> {
    const now = gw.now();
    const at = (minutes: number) => new Date(now + minutes * 60_000).toISOString();
    await gw.commit((draft) => {
      const town = draft.town;
      draft.demoMoment = moment;
      const isDemoItem = (item: { id: string }) => item.id.startsWith("demo-");
      town.events = town.events.filter((item) => !isDemoItem(item));
      town.feed = town.feed.filter((item) => !isDemoItem(item));
      town.recaps = town.recaps.filter((item) => !isDemoItem(item));
      draft.notifications = draft.notifications.filter((item) => !isDemoItem(item));

      for (const event of town.events) {
        if (event.kind === "rally" && event.status !== "ended") {
          event.status = "ended";
          event.endedAt = at(0);
        }
      }

      const statuses = MOMENT_STATUSES[moment] ?? MOMENT_STATUSES.other;
      const game = town.server.templateSlug === "7-days-to-die" ? "7 Days to Die" : town.server.name;
      for (const profile of town.profiles) {
        profile.status = statuses[profile.id] ?? "offline";
        if (profile.status === "playing") profile.game = game;
        else delete profile.game;
      }

      town.server.state = moment === "warning" ? "error" : "running";
      town.server.playersOnline =
        moment === "quiet" || moment === "warning" || moment === "recap"
          ? 0
          : Math.min(town.server.maxPlayers, moment === "live" ? 6 : 4);
      const latest = town.snapshots.find((snapshot) => snapshot.id === "snap-latest");
      if (latest) latest.health = moment === "warning" ? "warning" : "healthy";

      const four = ["corin", "wick", "tamber", "oki"];
      if (moment === "live") {
        const rally: TownEvent = {
          id: "demo-rally-live",
          title: "The Town is playing now",
          startsAt: at(-32),
          durationMinutes: 120,
          description: "Wick pulled everyone into the world.",
          hostId: "wick",
          creatorId: "wick",
          going: [...four],
          maybe: ["lune"],
          kind: "rally",
          status: "live",
          endedAt: null,
        };
        town.events.unshift(rally);
        town.feed.unshift(
          demoPost({
            id: "demo-post-live",
            authorId: "wick",
            body: "We’re in now — join when you’re ready.",
            createdAt: at(-32),
            kind: "event",
            eventId: rally.id,
            reactions: { "⚔️": ["tamber", "oki"] },
          }),
        );
        draft.notifications.unshift({
          id: "demo-notice-live",
          kind: "rally",
          title: "The Town is playing now",
          body: "Four friends are already in the world.",
          view: "tonight",
          eventId: rally.id,
          createdAt: at(-30),
          readAt: null,
          hostOnly: false,
        });
      } else if (moment === "warning") {
        draft.notifications.unshift({
          id: "demo-notice-warning",
          kind: "server",
          title: "World safety needs attention",
          body: "The latest health check found a save warning. Players stayed out.",
          view: "timeline",
          createdAt: at(0),
          readAt: null,
          hostOnly: true,
        });
      } else if (moment === "recap") {
        const rally: TownEvent = {
          id: "demo-rally-recap",
          title: "Friday cave run",
          startsAt: at(-126),
          durationMinutes: 122,
          description: "A spontaneous trip under the mountain.",
          hostId: "tamber",
          creatorId: "tamber",
          going: [...four],
          maybe: [],
          kind: "rally",
          status: "ended",
          endedAt: at(0),
        };
        town.events.unshift(rally);
        town.recaps.unshift({
          id: "demo-recap-latest",
          eventId: rally.id,
          title: rally.title,
          startedAt: rally.startsAt,
          endedAt: at(0),
          participantIds: [...four],
          durationMinutes: 122,
          worldSaved: true,
          highlight: "Oki found the ancient city, and the whole group made it home.",
          createdAt: at(0),
        });
        town.feed.unshift(
          demoPost({
            id: "demo-post-recap",
            authorId: "tamber",
            body: "Friday cave run wrapped up · 4 friends · world saved safely.",
            createdAt: at(0),
            kind: "recap",
            recapId: "demo-recap-latest",
            reactions: { "✨": ["corin", "wick"] },
          }),
        );
        draft.notifications.unshift({
          id: "demo-notice-recap",
          kind: "snapshot",
          title: "Tonight’s world is safely tucked away",
          body: "The session recap and verified save are ready.",
          view: "feed",
          createdAt: at(0),
          readAt: null,
          hostOnly: false,
        });
      }
    });
  },
} satisfies FamilyTable<MomentsGateway, DemoContext>;
