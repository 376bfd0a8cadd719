import { X } from "lucide-react";
import { useEffect, useRef, type ReactNode, type RefObject } from "react";
import { createPortal } from "react-dom";

export const FOCUSABLE_SELECTOR =
  "button:not([disabled]), [href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex='-1'])";

// Open modals, in the order they opened; only the top one answers the keyboard.
// Every open modal holds the body overflow it found when it opened. Closing the top one restores that
// value; closing one further down hands its value to the modal opened right after it, so the page gets
// its own overflow back only when the last modal goes, whatever the order of closing.
interface OverflowHold {
  saved: string;
}
const overflowHolds: OverflowHold[] = [];

function holdBodyOverflow(): OverflowHold {
  const hold = { saved: document.body.style.overflow };
  overflowHolds.push(hold);
  document.body.style.overflow = "hidden";
  return hold;
}

function releaseBodyOverflow(hold: OverflowHold) {
  const index = overflowHolds.indexOf(hold);
  if (index < 0) return;
  overflowHolds.splice(index, 1);
  if (index === overflowHolds.length) document.body.style.overflow = hold.saved;
  else overflowHolds[index].saved = hold.saved;
}

export interface ModalProps {
  title: string;
  eyebrow?: ReactNode;
  children?: ReactNode;
  onClose: () => void;
  wide?: boolean;
}

/**
 * What makes a box a modal dialog for the keyboard, for the kit's dialogs and any other: focus moves into it
 * when it opens (to a control marked for it, else its first control), Tab and Shift+Tab stay inside,
 * Escape closes the top-most one, the page behind does not scroll, and focus goes back to the opener.
 */
export function useModalFocus(dialogRef: RefObject<HTMLElement>, onClose: () => void) {
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;

  useEffect(() => {
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const hold = holdBodyOverflow();
    const focusTimer = window.setTimeout(() => {
      const dialog = dialogRef.current;
      if (!dialog) return;
      const initial =
        dialog.querySelector<HTMLElement>("[autofocus], [data-modal-initial-focus]") ??
        dialog.querySelector<HTMLElement>(FOCUSABLE_SELECTOR) ??
        dialog;
      initial.focus();
    }, 0);

    const onKeyDown = (event: KeyboardEvent) => {
      if (overflowHolds[overflowHolds.length - 1] !== hold) return;
      if (event.key === "Escape") {
        onCloseRef.current();
        return;
      }
      if (event.key !== "Tab") return;
      const dialog = dialogRef.current;
      if (!dialog) return;
      const focusable = Array.from(dialog.querySelectorAll<HTMLElement>(FOCUSABLE_SELECTOR));
      if (focusable.length === 0) {
        event.preventDefault();
        dialog.focus();
        return;
      }
      const first = focusable[0];
      const last = focusable[focusable.length - 1];
      const active = document.activeElement;
      const inside = active instanceof HTMLElement && active !== dialog && dialog.contains(active);
      if (event.shiftKey && (active === first || !inside)) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && (active === last || !inside)) {
        event.preventDefault();
        first.focus();
      }
    };
    window.addEventListener("keydown", onKeyDown);

    return () => {
      window.clearTimeout(focusTimer);
      window.removeEventListener("keydown", onKeyDown);
      releaseBodyOverflow(hold);
      opener?.focus();
    };
  }, [dialogRef]);
  return onCloseRef;
}

export function Modal({ title, eyebrow, children, onClose, wide = false }: ModalProps) {
  const dialogRef = useRef<HTMLElement>(null);
  const onCloseRef = useModalFocus(dialogRef, onClose);

  return createPortal(
    <div
      className="modal-backdrop"
      role="presentation"
      onMouseDown={(event) => {
        if (event.target !== event.currentTarget) return;
        // Keep the mouse-down from moving focus to the page, so focus can return to the opener.
        event.preventDefault();
        onCloseRef.current();
      }}
    >
      <section
        ref={dialogRef}
        className={wide ? "modal modal-wide" : "modal"}
        role="dialog"
        aria-modal="true"
        aria-label={title}
        tabIndex={-1}
      >
        {/* Not a second banner of the window: the title bar is that. */}
        <header role="none">
          <div>
            {eyebrow ? <span className="eyebrow">{eyebrow}</span> : null}
            <h2>{title}</h2>
          </div>
          <button type="button" className="icon-button" aria-label="Close" onClick={() => onCloseRef.current()}>
            <X size={18} />
          </button>
        </header>
        {children}
      </section>
    </div>,
    document.body,
  );
}
