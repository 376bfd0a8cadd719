// Keeps the app's notices off a control row docked in the page: while the row sits in the bottom band
// where notices appear, the notices rise above it (the style sheet reads `--toast-clear`).
import { useEffect, type RefObject } from "react";

/** The band above the window's bottom edge a notice may cover: its offset over the phone bar and its height. */
const NOTICE_BAND = 260;
const GAP = 8;

/** How far above the window's bottom edge a notice must sit so the row stays uncovered; 0 when it may stay. */
export function toastClearance(row: { top: number; bottom: number }, viewportHeight: number): number {
  if (row.bottom <= viewportHeight - NOTICE_BAND || row.top >= viewportHeight) return 0;
  return Math.round(viewportHeight - row.top + GAP);
}

export function useToastClearance(ref: RefObject<HTMLElement>) {
  useEffect(() => {
    const style = document.body.style;
    let frame = 0;
    const measure = () => {
      frame = 0;
      const node = ref.current;
      const clear = node ? toastClearance(node.getBoundingClientRect(), window.innerHeight) : 0;
      if (clear > 0) style.setProperty("--toast-clear", `${clear}px`);
      else style.removeProperty("--toast-clear");
    };
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(measure);
    };
    measure();
    window.addEventListener("scroll", schedule, true);
    window.addEventListener("resize", schedule);
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(schedule);
    if (ref.current) observer?.observe(ref.current);
    return () => {
      if (frame) cancelAnimationFrame(frame);
      window.removeEventListener("scroll", schedule, true);
      window.removeEventListener("resize", schedule);
      observer?.disconnect();
      style.removeProperty("--toast-clear");
    };
  }, [ref]);
}
