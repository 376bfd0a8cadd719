// Placeholder until this view is built.
import { History } from "lucide-react";
import { ViewPlaceholder } from "../shared/placeholder";

export default function TimelineView() {
  return <ViewPlaceholder title="Time Machine" icon={History} />;
}
