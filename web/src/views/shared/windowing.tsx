// Long lists render a window that grows as the member scrolls toward its far end, so a list of thousands
// mounts a few dozen rows; rows off screen also skip layout and paint through `content-visibility`.
import { useEffect, useRef, useState } from "react";

export const WINDOW_STEP = 40;

/** How many rows to draw: `step` at first, `step` more each time the sentinel comes into view. */
export function useGrowingWindow(total: number, resetKey: string, step = WINDOW_STEP) {
  const [count, setCount] = useState(step);
  const sentinel = useRef<HTMLDivElement | null>(null);
  useEffect(() => setCount(step), [resetKey, step]);
  useEffect(() => {
    const node = sentinel.current;
    if (!node || count >= total || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) setCount((shown) => Math.min(total, shown + step));
      },
      { rootMargin: "800px 0px" },
    );
    observer.observe(node);
    return () => observer.disconnect();
  }, [count, total, step]);
  return { count: Math.min(count, total), more: count < total, sentinel };
}

/** The sentinel row a growing window watches. */
export function WindowSentinel({ sentinel }: { sentinel: React.RefObject<HTMLDivElement> }) {
  return <div ref={sentinel} className="window-sentinel" aria-hidden />;
}
