// The parts of the media SDK the page uses: loading only these lets the build leave the rest out.
export {
  ExternalE2EEKeyProvider,
  Room,
  RoomEvent,
  Track,
  VideoPreset,
  VideoQuality,
  createLocalAudioTrack,
  setLogLevel,
} from "livekit-client";
