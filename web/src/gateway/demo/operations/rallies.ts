// Quick rallies: start and end. A rally changes the whole demo Town at once: an event, a post, a
// notification, an activity line, the scene mood and, for a rally that starts now, the players online.

import type { AppNotification, Recap, TownActivity } from "../../../community/records";
import type { RalliesGateway } from "../../interface";
import { countOf } from "../../../kit";
import { type DemoContext } from "../core";
import { demoPost, rallyStartTime, rallyTitle } from "../../local/seed";
import type { FamilyTable } from "../../install";

const MIN_RALLY_MINUTES = 42;
const RALLY_PLAYERS = 4;

// ---- the family's own helpers ----------------------------------------------------------------------------------
function rallyNotice(
  gw: DemoContext,
  fields: Pick<AppNotification, "kind" | "title" | "body" | "view"> & { eventId?: string },
): AppNotification {
  return { id: gw.demoId("notice"), createdAt: gw.iso(), readAt: null, hostOnly: false, ...fields };
}

function activityLine(gw: DemoContext, icon: string, text: string): TownActivity {
  return { id: gw.demoId("activity"), icon, text, createdAt: gw.iso() };
}

/** The family as the demo installs it. */
export const ralliesOperations = {
  async createRally(gw: DemoContext, when: "now" | "30m" | "tonight" | string): Promise<string> {
    const now = gw.now();
    const me = gw.state.currentProfileId;
    const name = gw.state.town.profiles.find((profile) => profile.id === me)?.displayName ?? "";
    const title = rallyTitle(when);
    const live = when === "now";
    const rally = gw.newTownEvent({
      id: gw.demoId("rally"),
      title,
      startsAt: rallyStartTime(when, new Date(now)).toISOString(),
      description: `${name} is rallying the Town for ${gw.state.town.server.name}.`,
      kind: "rally",
      status: live ? "live" : "upcoming",
    });
    const post = gw.newPost({ body: `${title} — who’s in?`, kind: "event", eventId: rally.id });
    const notice = rallyNotice(gw, {
      kind: "rally",
      title: `${name} started a Town rally`,
      body: live ? "The world and Lounge are ready now." : `${title}. Tap to RSVP.`,
      view: "tonight",
      eventId: rally.id,
    });
    const activity = activityLine(gw, "event", `${name} started “${title}”`);
    await gw.commit((draft) => {
      const town = draft.town;
      town.events.unshift(rally);
      town.feed.unshift(post);
      draft.notifications.unshift(notice);
      town.activity.unshift(activity);
      draft.demoMoment = live ? "live" : "gathering";
      if (!live) return;
      town.server.playersOnline = Math.min(town.server.maxPlayers, Math.max(town.server.playersOnline, RALLY_PLAYERS));
      const profile = town.profiles.find((entry) => entry.id === draft.currentProfileId);
      if (profile) {
        profile.status = "playing";
        profile.game = town.server.templateSlug === "7-days-to-die" ? "7 Days to Die" : town.server.name;
      }
    });
    return rally.id;
  },
  async endRally(gw: DemoContext, eventId: string): Promise<boolean> {
    const rally = gw.state.town.events.find((event) => event.id === eventId);
    if (!rally || rally.kind !== "rally" || rally.status === "ended") return false;
    if (!gw.isHost() && rally.creatorId !== gw.state.currentProfileId) return false;
    const endedAt = gw.iso();
    const minutes = Math.max(MIN_RALLY_MINUTES, Math.round((gw.now() - Date.parse(rally.startsAt)) / 60_000));
    const participants = rally.going.length ? [...rally.going] : [rally.creatorId];
    const recap: Recap = {
      id: gw.demoId("recap"),
      eventId: rally.id,
      title: rally.title,
      startedAt: rally.startsAt,
      endedAt,
      participantIds: participants,
      durationMinutes: minutes,
      worldSaved: true,
      highlight: "The group left the world healthy and ready for the next night.",
      createdAt: endedAt,
    };
    // The recap post speaks for the rally's creator, whoever ends it.
    const post = demoPost({
      id: gw.demoId("post"),
      authorId: rally.creatorId,
      body: `${rally.title} wrapped up · ${countOf(participants.length, "friend")} · world saved safely.`,
      createdAt: endedAt,
      kind: "recap",
      recapId: recap.id,
      reactions: { "✨": [] },
    });
    const notice = rallyNotice(gw, {
      kind: "snapshot",
      title: "Session wrapped up safely",
      body: "The world save passed and the recap is ready.",
      view: "feed",
    });
    const activity = activityLine(gw, "save", `World saved after “${rally.title}”`);
    await gw.commit((draft) => {
      const town = draft.town;
      const stored = town.events.find((event) => event.id === eventId);
      if (stored) Object.assign(stored, { status: "ended", endedAt });
      town.recaps.unshift(recap);
      town.feed.unshift(post);
      draft.notifications.unshift(notice);
      town.activity.unshift(activity);
      draft.demoMoment = "recap";
      town.server.playersOnline = 0;
    });
    return true;
  },
} satisfies FamilyTable<RalliesGateway, DemoContext>;
