// Placeholder until this view is built.
import { Dices } from "lucide-react";
import { ViewPlaceholder } from "../shared/placeholder";

export default function GameSpacesView() {
  return <ViewPlaceholder title="Game Spaces" icon={Dices} />;
}
