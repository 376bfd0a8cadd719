// A scripted double of the media SDK for tests: rooms that log every call in order, emit events on
// demand and connect or fail as the script says; plus a recording Web Audio context and a grant.

import type { LiveKitModule } from "./sdk";
import type { MediaSessionGrant } from "./types";

type Listener = (...args: any[]) => void; // eslint-disable-line @typescript-eslint/no-explicit-any

class Emitter {
  private readonly listeners = new Map<string, Set<Listener>>();
  on(event: string, listener: Listener): this {
    if (!this.listeners.has(event)) this.listeners.set(event, new Set());
    this.listeners.get(event)!.add(listener);
    return this;
  }
  off(event: string, listener: Listener): this {
    this.listeners.get(event)?.delete(listener);
    return this;
  }
  emit(event: string, ...args: unknown[]): boolean {
    const listeners = [...(this.listeners.get(event) ?? [])];
    listeners.forEach((listener) => listener(...args));
    return listeners.length > 0;
  }
  removeAllListeners(): this {
    this.listeners.clear();
    return this;
  }
  listenerTotal(): number {
    let total = 0;
    for (const set of this.listeners.values()) total += set.size;
    return total;
  }
}

/** A media grant for an encrypted room, as the service hands it out. */
export const fakeGrant: MediaSessionGrant = {
  url: "wss://media.test",
  token: "room-token",
  e2eeKey: "shared room key",
  roomName: "town-1:lounge",
  participantIdentity: "me",
  expiresAt: "2030-01-01T00:00:00Z",
};

export const fakeRoomEvent = {
  ParticipantConnected: "participantConnected",
  ParticipantDisconnected: "participantDisconnected",
  TrackSubscribed: "trackSubscribed",
  TrackUnsubscribed: "trackUnsubscribed",
  ActiveSpeakersChanged: "activeSpeakersChanged",
  TrackMuted: "trackMuted",
  TrackUnmuted: "trackUnmuted",
  ConnectionQualityChanged: "connectionQualityChanged",
  Reconnecting: "reconnecting",
  Reconnected: "reconnected",
  MediaDevicesChanged: "mediaDevicesChanged",
  MediaDevicesError: "mediaDevicesError",
  EncryptionError: "encryptionError",
  ParticipantEncryptionStatusChanged: "participantEncryptionStatusChanged",
  ParticipantPermissionsChanged: "participantPermissionsChanged",
  TrackPublished: "trackPublished",
  TrackUnpublished: "trackUnpublished",
  LocalTrackPublished: "localTrackPublished",
  LocalTrackUnpublished: "localTrackUnpublished",
  TrackStreamStateChanged: "trackStreamStateChanged",
  Disconnected: "disconnected",
} as const;

export interface FakeDevice {
  deviceId: string;
  label: string;
}

export interface FakeLiveKitScript {
  /** Called by `Room.connect`; throw or reject to fail the join. */
  connect?: (url: string, token: string) => void | Promise<void>;
  /** Called by `setMicrophoneEnabled`; throw to fail it. */
  microphone?: (enabled: boolean) => void | Promise<void>;
  inputs?: FakeDevice[];
  outputs?: FakeDevice[];
  /** Makes device listing fail with this error. */
  devicesError?: Error;
  /** No microphone at all, as the browser says it: asking for one fails with "NotFoundError". */
  noMicrophone?: boolean;
  /** The statistics report of the published microphone. */
  stats?: () => Array<Record<string, unknown>>;
  /** The screen picker: answers the captured tracks' sources (or throws); may wait. */
  picker?: (options: Record<string, unknown>) => Promise<string[]> | string[];
  /** Whether a published screen track reports encryption (true by default). */
  publishEncrypted?: (source: string) => unknown;
  /** The local participant's publishing permission; allowed for every source by default. */
  permissions?: { canPublish: boolean; canPublishSources: string[] };
}

export class FakeRemoteTrack {
  readonly attached: HTMLMediaElement[] = [];
  readonly mediaStreamTrack: Record<string, unknown> = { kind: "audio", id: "remote-track", getSettings: () => ({}) };
  constructor(readonly kind: "audio" | "video" = "audio") {}
  attach(element: HTMLMediaElement): HTMLMediaElement {
    this.attached.push(element);
    return element;
  }
  detach(element: HTMLMediaElement): HTMLMediaElement {
    const index = this.attached.indexOf(element);
    if (index >= 0) this.attached.splice(index, 1);
    return element;
  }
}

export class FakePublication {
  subscribed = true;
  enabled: boolean | undefined;
  videoQuality: unknown;
  setEnabled(enabled: boolean): void {
    this.enabled = enabled;
  }
  setVideoQuality(quality: unknown): void {
    this.videoQuality = quality;
  }
  constructor(
    readonly source: string,
    readonly isEncrypted: unknown,
    readonly track: unknown = null,
  ) {}
  setSubscribed(subscribed: boolean): void {
    this.subscribed = subscribed;
  }
}

/** The browser's error for a capture device that is not there. */
const deviceNotFound = () => new DOMException("Requested device not found", "NotFoundError");

export function createFakeLiveKit(script: FakeLiveKitScript = {}) {
  const log: string[] = [];
  const rooms: FakeRoom[] = [];
  const keys: string[] = [];

  class ExternalE2EEKeyProvider {
    async setKey(key: string): Promise<void> {
      log.push("setKey");
      keys.push(key);
    }
  }

  class FakeLocalTrack {
    stopped = false;
    readonly mediaStreamTrack = { clone: () => ({ stop() {} }), stop() {} };
    async getRTCStatsReport() {
      const entries = script.stats?.();
      if (!entries) return undefined;
      return { forEach: (callback: (entry: Record<string, unknown>) => void) => entries.forEach(callback) };
    }
  }

  class FakeLocalParticipant {
    identity = "me";
    isE2EEEnabled = false;
    microphone: { track: FakeLocalTrack; enabled: boolean } | null = null;
    readonly captureOptions: unknown[] = [];
    readonly publishOptions: unknown[] = [];
    constructor(private readonly room: FakeRoom) {}
    async setMicrophoneEnabled(enabled: boolean, capture?: unknown, publish?: unknown): Promise<void> {
      log.push(`setMicrophoneEnabled ${enabled}`);
      await script.microphone?.(enabled);
      if (enabled && script.noMicrophone) {
        // The SDK names a capture failure as a room event before it rejects.
        const error = deviceNotFound();
        this.room.emit(fakeRoomEvent.MediaDevicesError, error, "audioinput");
        throw error;
      }
      if (enabled) {
        this.captureOptions.push(capture);
        this.publishOptions.push(publish);
        this.microphone ??= { track: new FakeLocalTrack(), enabled: true };
        this.microphone.enabled = true;
      } else if (this.microphone) {
        this.microphone.enabled = false;
      }
    }
    async unpublishTrack(): Promise<void> {
      log.push("unpublishTrack");
      this.microphone = null;
    }
    getTrackPublication(source: string) {
      if (source !== "microphone") return this.published.get(source);
      if (!this.microphone) return undefined;
      return { source, track: this.microphone.track };
    }
    permissions: { canPublish: boolean; canPublishSources: string[] } | undefined = script.permissions ?? {
      canPublish: true,
      canPublishSources: [],
    };
    readonly published = new Map<string, { source: string; isEncrypted: unknown; track: FakeScreenTrack }>();
    readonly screenPublishOptions: unknown[] = [];
    readonly pickerOptions: Array<Record<string, unknown>> = [];
    async createScreenTracks(options: Record<string, unknown>): Promise<FakeScreenTrack[]> {
      log.push("createScreenTracks");
      this.pickerOptions.push(options);
      const sources = await (script.picker ?? (() => ["screen_share"]))(options);
      return sources.map((source) => new FakeScreenTrack(source));
    }
    async publishTrack(track: FakeScreenTrack, options: unknown) {
      log.push(`publishTrack ${track.source}`);
      this.screenPublishOptions.push(options);
      const publication = {
        source: track.source,
        isEncrypted: script.publishEncrypted ? script.publishEncrypted(track.source) : true,
        track,
      };
      this.published.set(track.source, publication);
      return publication;
    }
    async setScreenShareEnabled(enabled: boolean): Promise<void> {
      log.push(`setScreenShareEnabled ${enabled}`);
      if (!enabled) this.published.clear();
    }
  }

  class FakeScreenTrack {
    stopped = false;
    readonly kind: string;
    readonly attached: HTMLMediaElement[] = [];
    readonly mediaStreamTrack: Record<string, unknown>;
    constructor(readonly source: string) {
      this.kind = source === "screen_share" ? "video" : "audio";
      const listeners = new Set<() => void>();
      this.mediaStreamTrack = {
        getSettings: () => ({ width: 1366, height: 768 }),
        applyConstraints: async () => undefined,
        addEventListener: (_: string, listener: () => void) => listeners.add(listener),
        removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
        end: () => listeners.forEach((listener) => listener()),
        stop: () => undefined,
      };
    }
    attach(element: HTMLMediaElement) {
      this.attached.push(element);
      return element;
    }
    detach(element: HTMLMediaElement) {
      this.attached.splice(this.attached.indexOf(element) >>> 0, 1);
      return element;
    }
    stop() {
      this.stopped = true;
      log.push(`stop ${this.source}`);
    }
  }

  class FakeRoom extends Emitter {
    state = "disconnected";
    e2ee = false;
    readonly options: Record<string, unknown>;
    readonly localParticipant: FakeLocalParticipant;
    readonly remoteParticipants = new Map<string, { identity: string; getTrackPublication(source: string): unknown }>();
    constructor(options: Record<string, unknown>) {
      super();
      this.options = options;
      this.localParticipant = new FakeLocalParticipant(this);
      rooms.push(this);
      log.push("new Room");
    }
    async setE2EEEnabled(enabled: boolean): Promise<void> {
      log.push(`setE2EEEnabled ${enabled}`);
      this.e2ee = enabled;
    }
    async connect(url: string, token: string, options: Record<string, unknown>): Promise<void> {
      log.push(`connect ${url} autoSubscribe=${String(options?.autoSubscribe)}`);
      this.state = "connecting";
      try {
        await script.connect?.(url, token);
      } catch (error) {
        this.state = "disconnected";
        throw error;
      }
      this.state = "connected";
      this.localParticipant.isE2EEEnabled = this.e2ee;
    }
    async startAudio(): Promise<void> {
      log.push("startAudio");
    }
    async switchActiveDevice(kind: string, deviceId: string): Promise<boolean> {
      log.push(`switchActiveDevice ${kind} ${deviceId}`);
      return true;
    }
    async disconnect(): Promise<void> {
      log.push("disconnect");
      if (this.state === "disconnected") return;
      this.state = "disconnected";
      this.emit(fakeRoomEvent.Disconnected);
    }
    static async getLocalDevices(kind: string, requestPermission: boolean): Promise<FakeDevice[]> {
      log.push(`getLocalDevices ${kind} ${requestPermission}`);
      if (script.devicesError) throw script.devicesError;
      if (kind === "audioinput" && script.noMicrophone) {
        // Asking for the permission opens a microphone, which is not there.
        if (requestPermission) throw deviceNotFound();
        return [];
      }
      return (kind === "audioinput" ? script.inputs : script.outputs) ?? [];
    }
  }

  const module = {
    Room: FakeRoom,
    ExternalE2EEKeyProvider,
    RoomEvent: fakeRoomEvent,
    Track: {
      Kind: { Audio: "audio", Video: "video" },
      Source: {
        Microphone: "microphone",
        Camera: "camera",
        ScreenShare: "screen_share",
        ScreenShareAudio: "screen_share_audio",
      },
      sourceFromProto: (source: string) => source,
    },
    VideoPreset: class {
      constructor(
        readonly width: number,
        readonly height: number,
        readonly maxBitrate: number,
        readonly maxFramerate: number,
        readonly priority: string,
      ) {}
    },
    VideoQuality: { LOW: 0, MEDIUM: 1, HIGH: 2 },
    ConnectionState: {
      Disconnected: "disconnected",
      Connecting: "connecting",
      Connected: "connected",
      Reconnecting: "reconnecting",
    },
    async createLocalAudioTrack() {
      log.push("createLocalAudioTrack");
      return new FakeLocalTrack();
    },
  };

  return {
    module: module as unknown as LiveKitModule,
    log,
    rooms,
    keys,
    script,
    /** The last room made. */
    get room(): FakeRoom {
      return rooms[rooms.length - 1];
    },
  };
}

/** A Web Audio context that records the nodes made on it. */
export class FakeAudioContext {
  static instances: FakeAudioContext[] = [];
  /** Oscillators made on any context since the module loaded. */
  static oscillatorsMade = 0;
  /** Filled into every analyser read (unsigned 8-bit samples). */
  static analyserSamples: number[] = [];
  state: "running" | "suspended" | "closed" = "running";
  currentTime = 0;
  readonly destination = { kind: "destination" };
  readonly oscillators: Array<{ frequency: { value: number }; started: number[]; stopped: number[] }> = [];
  readonly gains: Array<{ gain: { value: number }; connectedTo: unknown[] }> = [];
  /** The tracks routed into this context, one per stream source. */
  readonly streamSources: unknown[] = [];
  constructor() {
    FakeAudioContext.instances.push(this);
  }
  private node() {
    const connectedTo: unknown[] = [];
    return { connectedTo, connect: (target: unknown) => (connectedTo.push(target), target), disconnect() {} };
  }
  createGain() {
    const node = {
      ...this.node(),
      gain: { value: 1, setValueAtTime() {}, exponentialRampToValueAtTime() {} },
    };
    this.gains.push(node);
    return node;
  }
  createOscillator() {
    const started: number[] = [];
    const stopped: number[] = [];
    const node = {
      ...this.node(),
      type: "sine",
      frequency: { value: 0 },
      started,
      stopped,
      start: (at: number) => started.push(at),
      stop: (at: number) => stopped.push(at),
    };
    this.oscillators.push(node);
    FakeAudioContext.oscillatorsMade += 1;
    return node;
  }
  createMediaStreamSource(stream: { getTracks?: () => unknown[] }) {
    this.streamSources.push(...(stream.getTracks?.() ?? []));
    return this.node();
  }
  createAnalyser() {
    return {
      ...this.node(),
      fftSize: 2048,
      getByteTimeDomainData(samples: Uint8Array) {
        samples.forEach(
          (_, index) =>
            (samples[index] = FakeAudioContext.analyserSamples[index % FakeAudioContext.analyserSamples.length] ?? 128),
        );
      },
    };
  }
  async suspend() {
    this.state = "suspended";
  }
  async resume() {
    this.state = "running";
  }
  async close() {
    this.state = "closed";
  }
}
