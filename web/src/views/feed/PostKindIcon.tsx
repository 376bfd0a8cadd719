// The icon of a post's kind, beside its label in the journal, the composer and the tools sheet.
import { BellRing, CheckSquare, Film, HelpCircle, Lightbulb, MessageCircle, Users } from "lucide-react";

export function PostKindIcon({ kind }: { kind: string }) {
  const props = { size: 13, "aria-hidden": true } as const;
  switch (kind) {
    case "poll":
      return <CheckSquare {...props} />;
    case "question":
    case "help":
      return <HelpCircle {...props} />;
    case "lfg":
      return <Users {...props} />;
    case "moment":
    case "recap":
      return <Film {...props} />;
    case "announcement":
      return <BellRing {...props} />;
    case "discovery":
      return <Lightbulb {...props} />;
    default:
      return <MessageCircle {...props} />;
  }
}
