// One destination that throws while it draws shows a sentence in its own place; the rail, the title bar
// and every other view keep working, and "Try again" draws it anew.
import type { ReactNode } from "react";
import { FailureBoundary } from "../kit";
import { destinationsFor } from "./navigation";

const OTHER_LABELS: Record<string, string> = {
  members: "Members",
  settings: "Settings",
  mods: "Mods",
  timeline: "Time Machine",
};

/** The name a view goes by on the rail (or in the tools sheet), for its failure sentence. */
export function viewLabel(id: string, isCapital: boolean): string {
  return destinationsFor(isCapital).find((entry) => entry.id === id)?.label ?? OTHER_LABELS[id] ?? "view";
}

export interface ViewBoundaryProps {
  id: string;
  town: { id: string; isCapital: boolean };
  children: ReactNode;
}

/** Drawn anew for each view and each Town. */
export function ViewBoundary({ id, town, children }: ViewBoundaryProps) {
  return (
    <FailureBoundary
      key={`${town.id}:${id}`}
      kind="view"
      retry
      sentence={`The ${viewLabel(id, town.isCapital)} could not be shown.`}
    >
      {children}
    </FailureBoundary>
  );
}
