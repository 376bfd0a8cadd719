// Placeholder until this view is built.
import { MicVocal } from "lucide-react";
import { ViewPlaceholder } from "../shared/placeholder";

export default function VoiceView() {
  return <ViewPlaceholder title="Voice" icon={MicVocal} />;
}
