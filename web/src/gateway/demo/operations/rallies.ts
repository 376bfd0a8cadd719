// Quick rallies: start and end. A rally changes the whole demo Town at once: an event, a post, a
// notification, an activity line, the scene mood and, for a rally that starts now, the players online.

import type { AppNotification, Recap, TownActivity } from "../../../community/records";
import type { RalliesGateway } from "../../interface";
import { countOf } from "../../../kit";
import { DemoCore } from "../core";
import { demoPost, rallyStartTime, rallyTitle } from "../../local/seed";

const MIN_RALLY_MINUTES = 42;
const RALLY_PLAYERS = 4;

/** The family's own helpers: installed with it, not operations. */
class RalliesHelpers extends DemoCore {
  protected notice(
    fields: Pick<AppNotification, "kind" | "title" | "body" | "view"> & { eventId?: string },
  ): AppNotification {
    return { id: this.demoId("notice"), createdAt: this.iso(), readAt: null, hostOnly: false, ...fields };
  }

  protected activityLine(icon: string, text: string): TownActivity {
    return { id: this.demoId("activity"), icon, text, createdAt: this.iso() };
  }
}

export class RalliesOperations extends RalliesHelpers implements RalliesGateway {
  async createRally(when: "now" | "30m" | "tonight" | string): Promise<string> {
    const now = this.now();
    const me = this.state.currentProfileId;
    const name = this.state.town.profiles.find((profile) => profile.id === me)?.displayName ?? "";
    const title = rallyTitle(when);
    const live = when === "now";
    const rally = this.newTownEvent({
      id: this.demoId("rally"),
      title,
      startsAt: rallyStartTime(when, new Date(now)).toISOString(),
      description: `${name} is rallying the Town for ${this.state.town.server.name}.`,
      kind: "rally",
      status: live ? "live" : "upcoming",
    });
    const post = this.newPost({ body: `${title} — who’s in?`, kind: "event", eventId: rally.id });
    const notice = this.notice({
      kind: "rally",
      title: `${name} started a Town rally`,
      body: live ? "The world and Lounge are ready now." : `${title}. Tap to RSVP.`,
      view: "tonight",
      eventId: rally.id,
    });
    const activity = this.activityLine("event", `${name} started “${title}”`);
    await this.commit((draft) => {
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
  }

  async endRally(eventId: string): Promise<boolean> {
    const rally = this.state.town.events.find((event) => event.id === eventId);
    if (!rally || rally.kind !== "rally" || rally.status === "ended") return false;
    if (!this.isHost() && rally.creatorId !== this.state.currentProfileId) return false;
    const endedAt = this.iso();
    const minutes = Math.max(MIN_RALLY_MINUTES, Math.round((this.now() - Date.parse(rally.startsAt)) / 60_000));
    const participants = rally.going.length ? [...rally.going] : [rally.creatorId];
    const recap: Recap = {
      id: this.demoId("recap"),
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
      id: this.demoId("post"),
      authorId: rally.creatorId,
      body: `${rally.title} wrapped up · ${countOf(participants.length, "friend")} · world saved safely.`,
      createdAt: endedAt,
      kind: "recap",
      recapId: recap.id,
      reactions: { "✨": [] },
    });
    const notice = this.notice({
      kind: "snapshot",
      title: "Session wrapped up safely",
      body: "The world save passed and the recap is ready.",
      view: "feed",
    });
    const activity = this.activityLine("save", `World saved after “${rally.title}”`);
    await this.commit((draft) => {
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
  }
}
