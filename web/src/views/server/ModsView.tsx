// Placeholder until this view is built.
import { Package } from "lucide-react";
import { ViewPlaceholder } from "../shared/placeholder";

export default function ModsView() {
  return <ViewPlaceholder title="Mods & versions" icon={Package} />;
}
