import { X } from "lucide-react";
import { useEffect, useRef, type ReactNode } from "react";

export interface SheetProps {
  title: string;
  children?: ReactNode;
  onClose: () => void;
}

export function Sheet({ title, children, onClose }: SheetProps) {
  const dialogRef = useRef<HTMLDialogElement>(null);
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;

  useEffect(() => {
    const dialog = dialogRef.current;
    if (!dialog) return;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    // Escape belongs to the owner: it decides whether the sheet goes away.
    const onCancel = (event: Event) => {
      event.preventDefault();
      event.stopPropagation();
      onCloseRef.current();
    };
    dialog.addEventListener("cancel", onCancel);
    if (!dialog.open && typeof dialog.showModal === "function") dialog.showModal();
    // Opening moves focus to the first control; a field marked for it takes focus instead.
    dialog.querySelector<HTMLElement>("[data-autofocus]")?.focus();
    return () => {
      dialog.removeEventListener("cancel", onCancel);
      if (dialog.open) dialog.close();
      if (opener && opener.isConnected) opener.focus();
    };
  }, []);

  return (
    <dialog ref={dialogRef} className="sw-dialog" aria-label={title}>
      <header>
        <h2>{title}</h2>
        <button type="button" aria-label={`Close ${title}`} onClick={() => onCloseRef.current()}>
          <X size={19} />
        </button>
      </header>
      {children}
      <footer className="sw-dialog-foot">
        <button type="button" onClick={() => onCloseRef.current()}>
          <X size={20} aria-hidden="true" />
          Done
        </button>
      </footer>
    </dialog>
  );
}
