// The board hook: loads the shared board (at once, every 5 s, on visibility changes and on change notices),
// applies one change at a time, keeps a failed change for an unchanged retry and keeps one level of undo.
// A board never goes back to an older revision.
import { useCallback, useEffect, useRef, useState } from "react";
import { CommunityRequestError } from "../../../community/errors";
import {
  inverseOperation,
  type TabletopBoard,
  type TabletopChange,
  type TabletopOperation,
} from "../../../community/records";
import type { ViewGateway } from "../../../gateway";
import { useMounted } from "../../../kit";

export const TABLETOP_CHANGED_EVENT = "quillora:tabletop-changed";
export const TABLETOP_POLL_MS = 5_000;
const EVENT_SETTLE_MS = 60;

export const boardSentences = {
  loadFailed: "The board could not reconnect.",
  changeFailed: "Board change failed.",
} as const;

type BoardGateway = Pick<ViewGateway, "getTabletop" | "changeTabletop">;

interface UndoStep {
  revision: number;
  change: TabletopChange;
}

export interface TabletopBoardHook {
  board: TabletopBoard | null;
  busy: boolean;
  error: string;
  retry: TabletopOperation | null;
  load: () => Promise<void>;
  apply: (change: TabletopChange, retry?: TabletopOperation | null, isUndo?: boolean) => Promise<boolean>;
  canUndo: boolean;
  undo: () => Promise<boolean>;
}

const RETRYABLE = new Set(["timeout", "connectivity", "server"]);

function dropsBoard(error: unknown): boolean {
  return (
    error instanceof CommunityRequestError && (error.status === 401 || error.status === 403 || error.status === 404)
  );
}

function messageOf(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

export function useTabletopBoard(
  gateway: BoardGateway,
  townId: string,
  spaceId: string,
  uuid: () => string = () => crypto.randomUUID(),
): TabletopBoardHook {
  const [board, setBoardState] = useState<TabletopBoard | null>(null);
  const [busy, setBusyState] = useState(false);
  const [error, setError] = useState("");
  const [retry, setRetryState] = useState<TabletopOperation | null>(null);
  const [undoStep, setUndoStep] = useState<UndoStep | null>(null);

  // The latest values, for answers that arrive after a render.
  const boardRef = useRef<TabletopBoard | null>(null);
  const busyRef = useRef(false);
  const retryRef = useRef<TabletopOperation | null>(null);
  const loads = useRef(0);
  const mounted = useMounted();

  const setBoard = (next: TabletopBoard | null) => {
    boardRef.current = next;
    setBoardState(next);
  };
  const accept = (next: TabletopBoard) => {
    const current = boardRef.current;
    if (!current || next.revision >= current.revision) setBoard(next);
  };
  const setBusy = (value: boolean) => {
    busyRef.current = value;
    setBusyState(value);
  };
  const setRetry = (value: TabletopOperation | null) => {
    retryRef.current = value;
    setRetryState(value);
  };

  const load = useCallback(async () => {
    if (busyRef.current || document.visibilityState === "hidden") return;
    const number = ++loads.current;
    const current = () => mounted.current && number === loads.current && !busyRef.current;
    try {
      const next = await gateway.getTabletop(townId, spaceId);
      if (!current()) return;
      accept(next);
      if (!retryRef.current) setError("");
    } catch (failure) {
      if (!current()) return;
      if (dropsBoard(failure)) setBoard(null);
      setError(messageOf(failure, boardSentences.loadFailed));
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [gateway, townId, spaceId]);

  useEffect(() => {
    void load();
    const poll = window.setInterval(() => void load(), TABLETOP_POLL_MS);
    const onVisibility = () => void load();
    let settle: number | undefined;
    const onChanged = (event: Event) => {
      const detail = ((event as CustomEvent).detail ?? {}) as { townId?: string; space_id?: string; resync?: boolean };
      if (detail.townId !== townId || (detail.space_id !== spaceId && detail.resync !== true)) return;
      window.clearTimeout(settle);
      settle = window.setTimeout(() => void load(), EVENT_SETTLE_MS);
    };
    document.addEventListener("visibilitychange", onVisibility);
    window.addEventListener(TABLETOP_CHANGED_EVENT, onChanged);
    return () => {
      loads.current += 1;
      window.clearInterval(poll);
      window.clearTimeout(settle);
      document.removeEventListener("visibilitychange", onVisibility);
      window.removeEventListener(TABLETOP_CHANGED_EVENT, onChanged);
    };
  }, [load, townId, spaceId]);

  const apply = useCallback(
    async (change: TabletopChange, retryOf: TabletopOperation | null = null, isUndo = false): Promise<boolean> => {
      const before = boardRef.current;
      if (busyRef.current || !before) return false;
      const operation: TabletopOperation = retryOf ?? { ...change, nonce: uuid(), expectedRevision: before.revision };
      const inverse = inverseOperation(before, operation);
      loads.current += 1;
      setBusy(true);
      setError("");
      try {
        const next = await gateway.changeTabletop(townId, spaceId, operation);
        if (!mounted.current) return false;
        accept(next);
        setRetry(null);
        setUndoStep(!retryOf && !isUndo && inverse ? { revision: next.revision, change: inverse } : null);
        return true;
      } catch (failure) {
        if (!mounted.current) return false;
        const retryable = !(failure instanceof CommunityRequestError) || RETRYABLE.has(failure.kind);
        setRetry(retryable ? operation : null);
        if (dropsBoard(failure)) setBoard(null);
        setError(messageOf(failure, boardSentences.changeFailed));
        if (failure instanceof CommunityRequestError && failure.status === 409) {
          setUndoStep(null);
          const number = ++loads.current;
          try {
            const fresh = await gateway.getTabletop(townId, spaceId);
            if (mounted.current && number === loads.current) accept(fresh);
          } catch {
            // The failure on screen is the change's.
          }
        }
        return false;
      } finally {
        if (mounted.current) setBusy(false);
      }
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [gateway, townId, spaceId, uuid],
  );

  const canUndo = !!undoStep && !!board && undoStep.revision === board.revision && !busy && !retry;
  const undo = useCallback(async () => {
    if (!undoStep || !canUndo) return false;
    return apply(undoStep.change, null, true);
  }, [apply, undoStep, canUndo]);

  return { board, busy, error, retry, load, apply, canUndo, undo };
}
