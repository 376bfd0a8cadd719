// The Capital home's state: the overview kept fresh from the service, the inline notice, the Open Table
// dialog, what the home derives from the gateway state, and joining a table.
import { useCallback, useEffect, useRef, useState } from "react";
import type { CapitalOverview, OpenTable } from "../../community/records";
import { failureText, type GatewayState, type ViewGateway } from "../../gateway";
import { capitalStreams, homeTown, joinStep, overviewKey, plazaRoom, upcomingEvents } from "./rules";

export const OVERVIEW_REFRESH_MS = 15_000;

/**
 * The Capital overview, loaded now and every 15 s, and again whenever the change key, the gateway or the
 * Town changes. An answer for another Town, an older load or after the view closed is dropped; an empty
 * answer keeps the last overview.
 */
export function useCapitalOverview(state: GatewayState, gateway: ViewGateway, report: (message: string) => void) {
  const [overview, setOverview] = useState<CapitalOverview | null>(null);
  const townId = state.town.id;
  const key = overviewKey(state);
  const currentTown = useRef(townId);
  currentTown.current = townId;
  const loads = useRef(0);
  const reportRef = useRef(report);
  reportRef.current = report;

  const load = useCallback(async () => {
    const ticket = ++loads.current;
    const town = townId;
    const fresh = () => ticket === loads.current && currentTown.current === town;
    try {
      const answer = await gateway.loadCapitalOverview();
      if (fresh() && answer) setOverview(answer);
    } catch (failure) {
      if (fresh()) reportRef.current(failureText(failure, "Capital activity could not be refreshed"));
    }
  }, [gateway, townId]);

  useEffect(() => {
    void load();
    const timer = setInterval(() => void load(), OVERVIEW_REFRESH_MS);
    return () => {
      clearInterval(timer);
      loads.current += 1;
    };
  }, [load, key]);

  return { overview, reload: load };
}

export function useCapitalHome(state: GatewayState, gateway: ViewGateway) {
  const [message, setMessage] = useState("");
  const [dialog, setDialog] = useState(false);
  const { overview, reload } = useCapitalOverview(state, gateway, setMessage);
  const home = homeTown(state);
  const streams = capitalStreams(state);
  const events = upcomingEvents(state);
  const present = state.town.profiles.filter((profile) => profile.status !== "offline");
  const playing = present.filter((profile) => profile.status === "playing");
  const talking = state.town.voiceRooms.reduce((sum, room) => sum + room.participants.length, 0);
  const plaza = plazaRoom(state);
  const commons = state.town.feed
    .filter((post) => post.audiences?.some((audience) => audience.kind === "capital" && !audience.revoked))
    .slice(0, 3);
  const towns = state.townDirectory.filter((town) => !town.isCapital);
  const activeRoads = state.highways.filter((road) => road.state === "active").length;
  const canHost = overview ? overview.capabilities.canHostOpenTable : true;
  const go = (view: string) => void gateway.navigate(view);

  const joinTable = async (table: OpenTable) => {
    try {
      const step = joinStep(await gateway.joinCapitalOpenTable(table.event.id));
      setMessage(step.notice);
      if (step.action === "voice") {
        if (!step.confirm || window.confirm(`Leave your current voice room and join ${step.label}?`))
          await gateway.joinVoice(step.id);
      } else if (step.action === "stream") await gateway.openStreamViewer(step.id);
      else if (step.action === "navigate") await gateway.navigate(step.view);
      await reload();
    } catch (failure) {
      setMessage(failureText(failure, "That table is no longer available"));
    }
  };

  return {
    message,
    setMessage,
    dialog,
    setDialog,
    overview,
    reload,
    home,
    streams,
    events,
    present,
    playing,
    talking,
    plaza,
    commons,
    towns,
    activeRoads,
    canHost,
    go,
    joinTable,
  };
}
