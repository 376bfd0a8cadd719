// One press at a time, then a notice: the flag goes up before the first await, a second press while the
// action runs does nothing, and a failure becomes a notice with its own sentence (or the fallback).
import { useRef, useState } from "react";
import { failureText } from "./failure";
import { useMounted } from "./mounted";

export type Notice = (message: string) => void;

export interface ActionOptions {
  /** The notice once the work succeeded. */
  success?: string;
  /** With it, a failure becomes a notice (its own sentence, else this one); without it, the failure reaches the caller. */
  fallback?: string;
  /** Names the running action, so that only its own control shows it working. */
  key?: string;
}

export interface Action {
  /** True while an action runs. */
  busy: boolean;
  /** The running action's key; "" when none runs or it has none. */
  working: string;
  /** Runs `work` unless an action is running already (then nothing happens and the answer is undefined). */
  run: <T>(work: () => Promise<T>, options?: ActionOptions) => Promise<T | undefined>;
}

export function useAction(notice?: Notice): Action {
  const running = useRef(false);
  const mounted = useMounted();
  const [working, setWorking] = useState<string | null>(null);

  const run = async <T>(work: () => Promise<T>, options: ActionOptions = {}): Promise<T | undefined> => {
    if (running.current) return undefined;
    running.current = true;
    setWorking(options.key ?? "");
    try {
      const result = await work();
      if (options.success) notice?.(options.success);
      return result;
    } catch (failure) {
      if (options.fallback === undefined || !notice) throw failure;
      notice(failureText(failure, options.fallback));
      return undefined;
    } finally {
      running.current = false;
      if (mounted.current) setWorking(null);
    }
  };
  return { busy: working !== null, working: working ?? "", run };
}
