// Placeholder until this view is built.
import { Route } from "lucide-react";
import { ViewPlaceholder } from "../shared/placeholder";

export default function RoadsView() {
  return <ViewPlaceholder title="Roads" icon={Route} />;
}
