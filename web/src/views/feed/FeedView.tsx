// Placeholder until this view is built.
import { MessageSquareText } from "lucide-react";
import { ViewPlaceholder } from "../shared/placeholder";

export default function FeedView() {
  return <ViewPlaceholder title="Feed" icon={MessageSquareText} />;
}
