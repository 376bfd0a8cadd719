// The Roads overview hook: the overview and invitations (the newest load for the current Town wins), the
// browsed place, the drawer, and visiting, joining, RSVP and inviting a Town.
import { useEffect, useState } from "react";
import { hasPermission } from "../../community/permissions";
import type { CrossroadsEvent, HighwayInvite, RoadsOverview } from "../../community/records";
import { failureText, type GatewayState, type ViewGateway } from "../../gateway";
import { useLatestLoad } from "../shared/crossroads";
import { copyInvite, type Notice } from "./roadAction";
import { pendingBand } from "./rules";

export function useRoadsOverview(state: GatewayState, gateway: ViewGateway, notice: Notice) {
  const canInvite = hasPermission(state, "manage_highways");
  const [overview, setOverview] = useState<RoadsOverview | null>(null);
  const [invites, setInvites] = useState<HighwayInvite[]>([]);
  const [drawer, setDrawer] = useState(false);
  const [browsing, setBrowsing] = useState("");
  const townId = state.town.id;
  // Answers for an earlier load (or an earlier Town) are dropped.
  const { loading, error, load } = useLatestLoad(
    () => Promise.all([gateway.loadRoadsOverview(), canInvite ? gateway.listHighwayInvites() : Promise.resolve([])]),
    ([next, list]) => {
      setOverview(next);
      setInvites(list);
    },
    "The Roads could not be loaded",
    [gateway, townId, canInvite],
  );
  useEffect(() => setBrowsing(""), [townId]);

  const visit = async (place: { townId: string }): Promise<void> => {
    try {
      await gateway.loadVisitorPlace(place.townId);
      setBrowsing(place.townId);
    } catch (failure) {
      notice(failureText(failure, "That visitor lobby is unavailable"));
    }
  };
  const join = async (spot: RoadsOverview["nearbyNow"][number]) => {
    await visit(spot);
    try {
      await gateway.joinRoadVoice(spot.townId, spot.townName, spot.roomId, spot.roomName);
    } catch (failure) {
      notice(failureText(failure, "That visitor room is unavailable"));
    }
  };
  const going = async (event: CrossroadsEvent) => {
    try {
      await gateway.rsvpCrossroadsEvent(event.id, "going", event.townId);
      notice("You’re going");
      await load();
    } catch (failure) {
      notice(failureText(failure, "Your RSVP could not be saved"));
    }
  };
  const inviteTown = async () => {
    try {
      const invite = await gateway.createHighwayInvite(168);
      setInvites((list) => [invite, ...list]);
      await copyInvite(invite.inviteUrl, "Private Road invitation copied", notice);
    } catch (failure) {
      notice(failureText(failure, "Road invitation could not be created"));
    }
  };

  return {
    canInvite,
    overview,
    invites,
    loading,
    error,
    load,
    drawer,
    setDrawer,
    browsing,
    browsedName: overview?.places.find((place) => place.townId === browsing)?.townName,
    pending: pendingBand(overview?.pendingActions),
    visit,
    join,
    going,
    inviteTown,
  };
}
