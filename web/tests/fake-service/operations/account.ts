// The fake service's answers to the account family: the user's account.

import { type RouteKit, body, missing, none, ok } from "../operationKit";
import type { Route } from "../world";

export function accountRoutes(kit: RouteKit): Route[] {
  const { world, data, publicUser } = kit;
  return [
    [
      "PATCH",
      "/auth/profile",
      ({ request, user }) => {
        const sent = body(request);
        Object.assign(user, {
          display_name: sent.display_name,
          bio: sent.bio,
          favorite_games: sent.favorite_games,
          accent: sent.accent,
        });
        return ok(publicUser(user));
      },
    ],
    [
      "PUT",
      "/auth/profile/avatar",
      ({ user }) => {
        user.avatar_url = `/avatars/${user.id}.png`;
        return ok(publicUser(user));
      },
    ],
    [
      "DELETE",
      "/auth/profile/avatar",
      ({ user }) => {
        user.avatar_url = null;
        return ok(publicUser(user));
      },
    ],
    [
      "DELETE",
      "/auth/sessions/:sessionId",
      ({ params, user }) => {
        const found = data.sessions.find((entry) => entry.id === params.sessionId && entry.user_id === user.id);
        if (!found) return missing("Session not found");
        data.sessions = data.sessions.filter((entry) => entry !== found);
        world.tokens.delete(found.token);
        return none();
      },
    ],
  ];
}
