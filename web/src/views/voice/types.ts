// What the Voice view calls on the gateway: the voice family and the stream operations of its stream panel,
// which both gateways offer.
import type { StreamsGateway, VoiceGateway } from "../../gateway";

export type VoiceViewGateway = VoiceGateway &
  Pick<StreamsGateway, "startScreenShare" | "stopScreenShare" | "setStreamAudience" | "openStreamViewer">;
