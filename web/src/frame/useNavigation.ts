// The shell's navigation state and the two actions behind every destination and travel button.
import { useCallback, useEffect, useRef, useState } from "react";
import { failureText, type GatewayState, type ViewGateway } from "../gateway";
import {
  ACTION_FALLBACK,
  dialogOpen,
  hasSomethingToWatch,
  readHand,
  TRAVEL_FALLBACK,
  writeHand,
  type Hand,
} from "./navigation";

export type SheetId = "more" | "travel" | "settings" | "notifications" | "empty-watch";

export interface Navigation {
  openSheet: SheetId | null;
  setOpenSheet(sheet: SheetId | null): void;
  hand: Hand;
  setHand(hand: Hand): void;
  travelQuery: string;
  setTravelQuery(query: string): void;
  travelling: boolean;
  travelError: string;
  peopleOpen: boolean;
  setPeopleOpen(open: boolean): void;
  goToDestination(id: string): Promise<void>;
  /** Switches Town; with a view, goes there once the switch succeeded. */
  travelToTown(townId: string, view?: string): Promise<void>;
  /** Runs a gateway call; a failure goes to `notice` with its text or the fallback. */
  run(action: () => unknown): Promise<void>;
}

export function useNavigation(
  state: GatewayState,
  gateway: ViewGateway,
  notice: (message: string) => void,
  now: () => number = Date.now,
): Navigation {
  const [openSheet, setOpenSheetState] = useState<SheetId | null>(null);
  const [hand, setHandState] = useState<Hand>(() => readHand());
  const [travelQuery, setTravelQuery] = useState("");
  const [travelling, setTravelling] = useState(false);
  const [travelError, setTravelError] = useState("");
  const [peopleOpen, setPeopleOpen] = useState(false);
  const travelFlight = useRef(false);

  // The latest state for the actions, without renewing them on every snapshot.
  const latest = useRef(state);
  latest.current = state;

  // "Find a place" always opens with an empty search.
  const setOpenSheet = useCallback((sheet: SheetId | null) => {
    if (sheet === "travel") setTravelQuery("");
    setOpenSheetState(sheet);
  }, []);

  const setHand = useCallback((next: Hand) => {
    setHandState(next);
    writeHand(next);
  }, []);

  const run = useCallback(
    async (action: () => unknown) => {
      try {
        await action();
      } catch (error) {
        notice(failureText(error, ACTION_FALLBACK));
      }
    },
    [notice],
  );

  const goToDestination = useCallback(
    async (id: string) => {
      setOpenSheetState(null);
      if (id !== "watch") setPeopleOpen(false);
      await run(async () => {
        if (id !== "watch") return gateway.navigate(id);
        if (hasSomethingToWatch(latest.current, now())) return gateway.openStreamViewer();
        setOpenSheetState("empty-watch");
      });
    },
    [gateway, run, now],
  );

  const travelToTown = useCallback(
    async (townId: string, view?: string) => {
      if (travelFlight.current) return;
      travelFlight.current = true;
      setTravelling(true);
      setTravelError("");
      try {
        // A refused switch leaves the place as it was.
        const switched = await gateway.switchTown(townId);
        setOpenSheetState(null);
        if (switched && view) await gateway.navigate(view);
      } catch (error) {
        setTravelError(failureText(error, TRAVEL_FALLBACK));
      } finally {
        travelFlight.current = false;
        setTravelling(false);
      }
    },
    [gateway],
  );

  // A change of place closes the presence panel and the sheet and clears the search.
  const place = `${state.town.id}:${String(state.currentView)}`;
  const shownPlace = useRef(place);
  useEffect(() => {
    if (shownPlace.current === place) return;
    shownPlace.current = place;
    setPeopleOpen(false);
    setOpenSheetState(null);
    setTravelQuery("");
  }, [place]);

  // Ctrl/Meta+K opens "Find a place" unless a dialog is open; its default action is always cancelled.
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.key.toLowerCase() !== "k") return;
      event.preventDefault();
      if (!dialogOpen()) setOpenSheet("travel");
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [setOpenSheet]);

  return {
    openSheet,
    setOpenSheet,
    hand,
    setHand,
    travelQuery,
    setTravelQuery,
    travelling,
    travelError,
    peopleOpen,
    setPeopleOpen,
    goToDestination,
    travelToTown,
    run,
  };
}
