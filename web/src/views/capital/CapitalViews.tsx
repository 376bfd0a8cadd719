// Placeholders until the Capital views are built; the three share one module.
import { Landmark, MonitorPlay, Route } from "lucide-react";
import { ViewPlaceholder } from "../shared/placeholder";

export function CapitalHomeView() {
  return <ViewPlaceholder title="Capital Home" icon={Landmark} />;
}

export function CapitalLiveView() {
  return <ViewPlaceholder title="Capital Live" icon={MonitorPlay} />;
}

export function CapitalDirectoryView() {
  return <ViewPlaceholder title="Town Gates" icon={Route} />;
}
