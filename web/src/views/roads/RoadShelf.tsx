// A titled shelf of cards that scrolls sideways; a shelf that hides cards on a side shows a button there
// that pages to them, so a shelf left scrolled (by hand, or by snapping when the window shrinks) says so.
import { ChevronLeft, ChevronRight } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { shelfEdges } from "./rules";
import "./roads.css";

function useShelfEdges(count: number) {
  const track = useRef<HTMLDivElement>(null);
  const [edges, setEdges] = useState({ before: false, after: false });
  useEffect(() => {
    const node = track.current;
    if (!node) return;
    const measure = () => {
      const next = shelfEdges(node.scrollLeft, node.clientWidth, node.scrollWidth);
      setEdges((current) => (current.before === next.before && current.after === next.after ? current : next));
    };
    measure();
    node.addEventListener("scroll", measure, { passive: true });
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    observer?.observe(node);
    return () => {
      node.removeEventListener("scroll", measure);
      observer?.disconnect();
    };
  }, [count]);
  const page = (direction: 1 | -1) => {
    const node = track.current;
    node?.scrollBy({ left: direction * node.clientWidth * 0.8, behavior: "smooth" });
  };
  return { track, edges, page };
}

export function RoadShelf({
  title,
  eyebrow,
  icon,
  empty,
  children,
}: {
  title: string;
  eyebrow: string;
  icon?: ReactNode;
  empty: string;
  children: ReactNode[];
}) {
  const { track, edges, page } = useShelfEdges(children.length);
  return (
    <section className="road-shelf" aria-label={title}>
      <header>
        <span>{eyebrow}</span>
        <h3>
          {icon}
          {title}
        </h3>
      </header>
      {children.length ? (
        <div className="road-shelf-frame">
          <div ref={track} className="road-shelf-track">
            {children}
          </div>
          {edges.before ? (
            <button
              type="button"
              className="road-shelf-page before"
              aria-label={`Earlier in ${title}`}
              onClick={() => page(-1)}
            >
              <ChevronLeft size={18} aria-hidden="true" />
            </button>
          ) : null}
          {edges.after ? (
            <button
              type="button"
              className="road-shelf-page after"
              aria-label={`More in ${title}`}
              onClick={() => page(1)}
            >
              <ChevronRight size={18} aria-hidden="true" />
            </button>
          ) : null}
        </div>
      ) : (
        <p className="road-shelf-empty">{empty}</p>
      )}
    </section>
  );
}
