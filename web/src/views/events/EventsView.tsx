// Placeholder until this view is built.
import { CalendarDays } from "lucide-react";
import { ViewPlaceholder } from "../shared/placeholder";

export default function EventsView() {
  return <ViewPlaceholder title="Events" icon={CalendarDays} />;
}
