// Placeholder until this view is built.
import { MessagesSquare } from "lucide-react";
import { ViewPlaceholder } from "../shared/placeholder";

export default function MessagesView() {
  return <ViewPlaceholder title="Chats" icon={MessagesSquare} />;
}
