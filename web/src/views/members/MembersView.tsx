// Placeholder until this view is built.
import { Users } from "lucide-react";
import { ViewPlaceholder } from "../shared/placeholder";

export default function MembersView() {
  return <ViewPlaceholder title="Members & moderation" icon={Users} />;
}
