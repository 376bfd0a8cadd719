// Placeholder until this view is built.
import { Gamepad2 } from "lucide-react";
import { ViewPlaceholder } from "../shared/placeholder";

export default function ServerView() {
  return <ViewPlaceholder title="Server" icon={Gamepad2} />;
}
