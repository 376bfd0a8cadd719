// What the Voice view calls on the gateway: the voice family, which both gateways offer.
import type { VoiceGateway } from "../../gateway";

export type VoiceViewGateway = VoiceGateway;
