// The window's own title bar: drag region, update control and window buttons (the window has no decorations).
import { Minus, Square, X } from "lucide-react";
import { lazy, memo, Suspense, useCallback, useEffect, useRef, useState, type MouseEvent } from "react";
import {
  hideToTray,
  minimizeWindow,
  startWindowDragging,
  toggleMaximizeWindow,
  trayAvailable,
} from "../platform/commands";
import { isAndroid, isDesktopShell } from "../platform/host";
import { BrandSymbol } from "../kit";

const UpdateManager = lazy(() => import("./UpdateManager"));

/** Elements carrying this attribute start a window drag when pressed; their children do not. */
export const DRAG_REGION_ATTRIBUTE = "data-quillora-drag-region";

export type WindowActionName = "minimize" | "maximize" | "close";

export async function windowAction(action: WindowActionName, suspend = true): Promise<void> {
  if (!isDesktopShell()) return;
  if (action === "minimize") {
    await minimizeWindow();
  } else if (action === "maximize") {
    await toggleMaximizeWindow();
  } else {
    document.body.classList.add("quillora-background");
    window.dispatchEvent(new Event("quillora:runtime-hidden"));
    await hideToTray(suspend);
  }
}

export interface TitleBarProps {
  townName?: string;
  ready?: boolean;
  suspendOnClose?: boolean;
  updateBlockedReason?: string;
}

function startDragging(event: MouseEvent<HTMLElement>): void {
  const target = event.target as HTMLElement;
  if (event.button !== 0 || event.detail > 1 || !target.hasAttribute(DRAG_REGION_ATTRIBUTE)) return;
  if (!isDesktopShell()) return;
  event.preventDefault();
  void startWindowDragging();
}

/**
 * Whether closing hides the window to a tray icon, as the host last said: asked when the bar appears,
 * when the window comes back and when the pointer reaches the close button (a tray host may come and
 * go). Until the host answers, and when it cannot say, closing is taken to go to the tray.
 */
function useClosesToTray(native: boolean): [boolean, () => void] {
  const [toTray, setToTray] = useState(true);
  const live = useRef(true);
  const ask = useCallback(() => {
    if (!native) return;
    trayAvailable().then(
      (available) => live.current && setToTray(available !== false),
      () => {},
    );
  }, [native]);
  useEffect(() => {
    live.current = true;
    ask();
    window.addEventListener("focus", ask);
    document.addEventListener("visibilitychange", ask);
    return () => {
      live.current = false;
      window.removeEventListener("focus", ask);
      document.removeEventListener("visibilitychange", ask);
    };
  }, [ask]);
  return [toTray, ask];
}

/** Marks the document while the title bar shows, so overlays can start below it. */
function useChromeMark(mark: "web" | "native" | null): void {
  useEffect(() => {
    if (!mark) return;
    const root = document.documentElement;
    root.setAttribute("data-window-chrome", mark);
    return () => root.removeAttribute("data-window-chrome");
  }, [mark]);
}

// Its props are plain values: a new state snapshot that leaves them as they were does not draw it again.
export const TitleBar = memo(function TitleBar({
  townName,
  ready = false,
  suspendOnClose = true,
  updateBlockedReason,
}: TitleBarProps) {
  const native = isDesktopShell();
  const [closesToTray, askTray] = useClosesToTray(native && !isAndroid());
  useChromeMark(isAndroid() ? null : native ? "native" : "web");
  const drag = { [DRAG_REGION_ATTRIBUTE]: "" };
  if (isAndroid()) return null;
  return (
    <header className="window-chrome" data-native={native ? "true" : "false"}>
      <div
        className="window-drag"
        {...drag}
        onMouseDown={startDragging}
        onDoubleClick={() => void windowAction("maximize")}
      >
        <BrandSymbol size={22} />
        <strong className="window-product" {...drag}>
          Quillora
        </strong>
        <span className="window-town" {...drag}>
          {townName || "Private gaming clubhouse"}
        </span>
        <span className={ready ? "window-dot is-ready" : "window-dot"} {...drag} />
      </div>
      {native ? (
        <div className="window-tools">
          <Suspense fallback={null}>
            <UpdateManager blockedReason={updateBlockedReason} />
          </Suspense>
          <button
            type="button"
            className="window-button"
            aria-label="Minimize Quillora"
            onClick={() => void windowAction("minimize")}
          >
            <Minus size={14} aria-hidden />
          </button>
          <button
            type="button"
            className="window-button"
            aria-label="Maximize or restore Quillora"
            onClick={() => void windowAction("maximize")}
          >
            <Square size={11} aria-hidden />
          </button>
          <button
            type="button"
            className="window-button window-close"
            aria-label={
              closesToTray ? "Close Quillora to tray" : "Close Quillora (minimizes it: this desktop has no tray)"
            }
            title={closesToTray ? "Close to tray" : "Minimize (this desktop has no tray)"}
            onPointerEnter={askTray}
            onClick={() => void windowAction("close", suspendOnClose)}
          >
            <X size={15} aria-hidden />
          </button>
        </div>
      ) : (
        <span className="web-beta">WEB BETA</span>
      )}
    </header>
  );
});
