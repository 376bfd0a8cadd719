// A loopback room server for tests: enough of the media SDK's signalling protocol (messages from
// @livekit/protocol, WebSocket on 127.0.0.1) and of a forwarding unit (WebRTC from werift) for real
// pages to join a room, publish their microphone, receive the other members' tracks and leave.
// Media frames are forwarded untouched: what a publisher encrypted end to end stays encrypted. Video
// may come as simulcast layers (H.264 or VP8); each subscriber gets the one layer its requested quality
// picks, with sequence numbers and timestamps kept continuous across layer switches.
//
//   const server = new LoopbackRoomServer();
//   const url = await server.start();                          // "http://127.0.0.1:<port>"
//   const token = server.token({ room: "lounge", identity: "ana" });
//   ... pages join with (url, token); server.log records what happened ...
//   await server.stop();
//
// Both signalling paths are served: the single-connection one ("/rtc/v1", which clients try first: the
// member's own media and what it receives share one connection the member always offers on; the server
// asks for more receive sections when it has more tracks to send) and the classic one ("/rtc": a
// publisher connection the member offers on and a subscriber connection the server offers on).

import { createHmac, randomBytes, timingSafeEqual } from "node:crypto";
import http from "node:http";
import { gunzipSync } from "node:zlib";
import type { AddressInfo } from "node:net";
import type { Duplex } from "node:stream";
import {
  AddTrackRequest,
  ClientConfiguration,
  Encryption_Type,
  JoinRequest,
  JoinResponse,
  LeaveRequest,
  LeaveRequest_Action,
  MediaSectionsRequirement,
  ParticipantInfo,
  ParticipantInfo_State,
  ParticipantPermission,
  ParticipantUpdate,
  Pong,
  Room as RoomInfo,
  ServerInfo,
  ServerInfo_Edition,
  SessionDescription,
  SignalRequest,
  SignalResponse,
  SignalTarget,
  SpeakerInfo,
  SpeakersChanged,
  TrackInfo,
  TrackPublishedResponse,
  TrackType,
  TrickleRequest,
  DisconnectReason,
  TrackSource,
  UpdateTrackSettings,
  VideoQuality,
  WrappedJoinRequest,
  WrappedJoinRequest_Compression,
} from "@livekit/protocol";
import {
  MediaStreamTrack,
  RTCPeerConnection,
  RTCRtpCodecParameters,
  RTCRtpHeaderExtensionParameters,
  type RTCRtpTransceiver,
  useSdesMid,
  useSdesRTPStreamId,
  type RtpPacket,
} from "werift";
import { WebSocket, WebSocketServer } from "ws";

const AUDIO_LEVEL_URI = "urn:ietf:params:rtp-hdrext:ssrc-audio-level";
/** A level in -dBov at or below this counts as speech (127 is silence). */
const SPEECH_LEVEL = 60;
const SPEAKING_HOLD_MS = 600;
const SPEAKER_TICK_MS = 150;
/** Simulcast layers from the lowest up, by the ids the client gives them. */
const LAYER_ORDER = ["q", "h", "f"];
const VIDEO_FEEDBACK = [{ type: "nack" }, { type: "nack", parameter: "pli" }];
/** The codecs this server forwards (fresh objects for each connection: werift keeps per-connection state in them). */
const AUDIO_CODECS = () => [
  new RTCRtpCodecParameters({ mimeType: "audio/opus", clockRate: 48000, channels: 2, payloadType: 111 }),
];
const VIDEO_CODECS = () => [
  new RTCRtpCodecParameters({
    mimeType: "video/H264",
    clockRate: 90000,
    payloadType: 102,
    parameters: "level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f",
    rtcpFeedback: VIDEO_FEEDBACK,
  }),
  new RTCRtpCodecParameters({ mimeType: "video/VP8", clockRate: 90000, payloadType: 96, rtcpFeedback: VIDEO_FEEDBACK }),
];
/** Keyframe requests after a video subscription starts or changes layer. */
const KEYFRAME_REQUESTS_MS = [0, 400, 1200, 2500];
const SLOW_REQUEST_MS = 2_000;

export interface TokenClaims {
  room: string;
  identity: string;
  name?: string;
  canPublish?: boolean;
  canSubscribe?: boolean;
  /** Lifetime in seconds. */
  ttl?: number;
  /** Sources the member may publish, in the client's names ("microphone", "screen_share", ...); all when absent. */
  canPublishSources?: string[];
}

const SOURCE_NAMES: Record<string, TrackSource> = {
  camera: TrackSource.CAMERA,
  microphone: TrackSource.MICROPHONE,
  screen_share: TrackSource.SCREEN_SHARE,
  screen_share_audio: TrackSource.SCREEN_SHARE_AUDIO,
};

export interface ServerEvent {
  type: "join" | "refused" | "publish" | "forward" | "decline" | "leave" | "layer" | "permission" | "codec" | "slow";
  room?: string;
  identity?: string;
  detail?: Record<string, unknown>;
}

interface PublishedTrack {
  info: TrackInfo;
  cid: string;
  /** The incoming media once the publisher's connection carries it (the first layer to arrive). */
  media?: MediaStreamTrack;
  /** Every incoming layer by its id ("" without simulcast). */
  layers: Map<string, MediaStreamTrack>;
  lastSpeechAt: number;
  level: number;
  /** The format parameters the publisher's codec was agreed with ("" for none). */
  codecParameters: string;
}

interface Subscription {
  track: MediaStreamTrack;
  /** The subscriber wants this track (subscription requests). */
  forwarding: boolean;
  /** The subscriber shows this track (track settings). */
  enabled: boolean;
  quality: VideoQuality;
  /** The layer now forwarded. */
  layer: string | null;
  /** The last packet's numbering as sent on, so that a new layer continues it. */
  last?: { seq: number; ts: number };
  source: PublishedTrack;
  publisher: Peer;
  /** The section that carries it to the subscriber (on a single connection: none until one is free). */
  transceiver?: RTCRtpTransceiver;
  unsubscribe: () => void;
  stopLayer: () => void;
}

interface Peer {
  sid: string;
  identity: string;
  name: string;
  room: RoomState;
  socket: WebSocket;
  permission: ParticipantPermission;
  version: number;
  state: ParticipantInfo_State;
  /** One connection for both directions ("/rtc/v1"): the member always offers, on `publisher`. */
  single: boolean;
  publisher?: RTCPeerConnection;
  subscriber?: RTCPeerConnection;
  /** Single connection: subscriptions waiting for a receive section. */
  unplaced: Subscription[];
  /** Single connection: the sections the member offered to receive on, by mid; each carries one track at most, once. */
  receiveSections: Map<string, { kind: "audio" | "video"; taken: boolean }>;
  /** Single connection: sections asked for and not yet offered. */
  sectionsAsked: { audio: number; video: number };
  sectionRequestQueued: boolean;
  pendingCandidates: Map<SignalTarget, string[]>;
  tracks: Map<string, PublishedTrack>;
  pendingTracks: Map<string, TrackInfo>;
  /** The publisher offer's mid → track id (the client's track id, "cid"). */
  midToCid: Map<string, string>;
  subscriptions: Map<string, Subscription>;
  /** The member receives every track without asking; otherwise only the tracks it asks for. */
  autoSubscribe: boolean;
  negotiating: boolean;
  renegotiate: boolean;
  offerId: number;
  speaking: boolean;
  closed: boolean;
  requests: Promise<void>;
}

interface RoomState {
  sid: string;
  name: string;
  peers: Map<string, Peer>;
}

interface Claims {
  room: string;
  identity: string;
  name: string;
  canPublish: boolean;
  canSubscribe: boolean;
  canPublishSources: string[];
}

/** The SSRC each incoming track was first seen with. */
const mediaSsrcs = new WeakMap<MediaStreamTrack, number>();

const base64url = (data: Buffer | string) => Buffer.from(data).toString("base64url");
const newSid = (prefix: string) => `${prefix}_${randomBytes(6).toString("hex")}`;

export class LoopbackRoomServer {
  readonly log: ServerEvent[] = [];
  readonly apiKey = "loopback";
  private readonly secret = randomBytes(32);
  private readonly server: http.Server;
  private readonly wss = new WebSocketServer({ noServer: true });
  private readonly rooms = new Map<string, RoomState>();
  private speakerTimer: ReturnType<typeof setInterval> | null = null;

  constructor() {
    this.server = http.createServer((req, res) => this.handleHttp(req, res));
    this.server.on("upgrade", (req, socket, head) => this.handleUpgrade(req, socket, head));
  }

  /** Starts listening on 127.0.0.1 (a free port unless one is given); answers the server's address. */
  async start(port = 0): Promise<string> {
    await new Promise<void>((resolve, reject) => {
      this.server.once("error", reject);
      this.server.listen(port, "127.0.0.1", resolve);
    });
    this.speakerTimer = setInterval(() => this.updateSpeakers(), SPEAKER_TICK_MS);
    return this.url;
  }

  get url(): string {
    const { port } = this.server.address() as AddressInfo;
    return `http://127.0.0.1:${port}`;
  }

  async stop(): Promise<void> {
    if (this.speakerTimer) clearInterval(this.speakerTimer);
    for (const room of this.rooms.values()) for (const peer of room.peers.values()) this.removePeer(peer, false);
    for (const client of this.wss.clients) client.terminate();
    await new Promise<void>((resolve) => this.server.close(() => resolve()));
  }

  /** An access token for one room, signed with this server's secret. */
  token(claims: TokenClaims): string {
    const now = Math.floor(Date.now() / 1000);
    const header = base64url(JSON.stringify({ alg: "HS256", typ: "JWT" }));
    const payload = base64url(
      JSON.stringify({
        iss: this.apiKey,
        sub: claims.identity,
        name: claims.name ?? claims.identity,
        nbf: now - 5,
        exp: now + (claims.ttl ?? 600),
        video: {
          room: claims.room,
          roomJoin: true,
          canPublish: claims.canPublish ?? true,
          canSubscribe: claims.canSubscribe ?? true,
          ...(claims.canPublishSources ? { canPublishSources: claims.canPublishSources } : {}),
        },
      }),
    );
    const signature = base64url(createHmac("sha256", this.secret).update(`${header}.${payload}`).digest());
    return `${header}.${payload}.${signature}`;
  }

  /** Identities of the members now in a room. */
  members(room: string): string[] {
    return [...(this.rooms.get(room)?.peers.values() ?? [])].map((peer) => peer.identity);
  }

  /** Changes what a member may publish (as the community service does when it grants a stream lease). */
  setPublishSources(room: string, identity: string, sources: string[]): boolean {
    const peer = this.rooms.get(room)?.peers.get(identity);
    if (!peer) return false;
    peer.permission = new ParticipantPermission({
      ...peer.permission,
      canPublishSources: sources.map((name) => SOURCE_NAMES[name] ?? TrackSource.UNKNOWN),
    });
    peer.version += 1;
    this.log.push({ type: "permission", room, identity, detail: { sources } });
    const update = new ParticipantUpdate({ participants: [this.info(peer)] });
    for (const member of peer.room.peers.values()) this.send(member, { case: "update", value: update });
    return true;
  }

  private verify(token: string | null): Claims | null {
    if (!token) return null;
    const parts = token.split(".");
    if (parts.length !== 3) return null;
    const expected = createHmac("sha256", this.secret).update(`${parts[0]}.${parts[1]}`).digest();
    const given = Buffer.from(parts[2], "base64url");
    if (given.length !== expected.length || !timingSafeEqual(given, expected)) return null;
    try {
      const claims = JSON.parse(Buffer.from(parts[1], "base64url").toString("utf8"));
      const now = Math.floor(Date.now() / 1000);
      if (typeof claims.exp !== "number" || claims.exp < now || (claims.nbf ?? 0) > now) return null;
      if (!claims.video?.roomJoin || typeof claims.video.room !== "string" || typeof claims.sub !== "string")
        return null;
      return {
        room: claims.video.room,
        identity: claims.sub,
        name: String(claims.name ?? claims.sub),
        canPublish: claims.video.canPublish !== false,
        canSubscribe: claims.video.canSubscribe !== false,
        canPublishSources: Array.isArray(claims.video.canPublishSources)
          ? claims.video.canPublishSources.map(String)
          : [],
      };
    } catch {
      return null;
    }
  }

  // ---- HTTP and the WebSocket upgrade ---------------------------------------------------------------

  private handleHttp(req: http.IncomingMessage, res: http.ServerResponse): void {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    const headers = { "access-control-allow-origin": "*", "content-type": "text/plain" };
    if (url.pathname === "/rtc/validate" || url.pathname === "/rtc/v1/validate") {
      const claims = this.verify(bearer(req, url));
      res.writeHead(claims ? 200 : 401, headers).end(claims ? "success" : "invalid token");
    } else {
      res.writeHead(404, headers).end();
    }
  }

  private handleUpgrade(req: http.IncomingMessage, socket: Duplex, head: Buffer): void {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    const refuse = (status: string) => {
      socket.write(`HTTP/1.1 ${status}\r\nConnection: close\r\n\r\n`);
      socket.destroy();
    };
    if (url.pathname !== "/rtc" && url.pathname !== "/rtc/v1") return refuse("404 Not Found");
    const claims = this.verify(bearer(req, url));
    if (!claims) {
      this.log.push({ type: "refused", detail: { reason: "token" } });
      return refuse("401 Unauthorized");
    }
    const single = url.pathname === "/rtc/v1";
    let request: JoinRequest | undefined;
    if (single) {
      request = joinRequest(url.searchParams.get("join_request"));
      if (!request) return refuse("400 Bad Request");
    }
    const autoSubscribe = request?.connectionSettings
      ? request.connectionSettings.autoSubscribe
      : url.searchParams.get("auto_subscribe") !== "0";
    this.wss.handleUpgrade(req, socket, head, (ws) => this.join(ws, claims, autoSubscribe, request));
  }

  // ---- joining and leaving --------------------------------------------------------------------------

  /** A member joins; `request` is the join request of a single-connection member. */
  private join(socket: WebSocket, claims: Claims, autoSubscribe: boolean, request?: JoinRequest): void {
    let room = this.rooms.get(claims.room);
    if (!room) {
      room = { sid: newSid("RM"), name: claims.room, peers: new Map() };
      this.rooms.set(claims.room, room);
    }
    // A second connection with the same identity replaces the first.
    const previous = room.peers.get(claims.identity);
    if (previous) this.removePeer(previous, true);

    const peer: Peer = {
      sid: newSid("PA"),
      identity: claims.identity,
      name: claims.name,
      room,
      socket,
      permission: new ParticipantPermission({
        canSubscribe: claims.canSubscribe,
        canPublish: claims.canPublish,
        canPublishData: true,
        canPublishSources: claims.canPublishSources.map((name) => SOURCE_NAMES[name] ?? TrackSource.UNKNOWN),
      }),
      version: 1,
      state: ParticipantInfo_State.JOINED,
      single: request !== undefined,
      unplaced: [],
      receiveSections: new Map(),
      sectionsAsked: { audio: 0, video: 0 },
      sectionRequestQueued: false,
      pendingCandidates: new Map(),
      tracks: new Map(),
      pendingTracks: new Map(),
      midToCid: new Map(),
      subscriptions: new Map(),
      autoSubscribe,
      negotiating: false,
      renegotiate: false,
      offerId: 0,
      speaking: false,
      closed: false,
      requests: Promise.resolve(),
    };
    room.peers.set(peer.identity, peer);
    this.log.push({
      type: "join",
      room: room.name,
      identity: peer.identity,
      detail: { connections: peer.single ? 1 : 2 },
    });

    const others = [...room.peers.values()].filter((other) => other !== peer);
    this.send(peer, {
      case: "join",
      value: new JoinResponse({
        room: new RoomInfo({ sid: room.sid, name: room.name, emptyTimeout: 300, maxParticipants: 0 }),
        participant: this.info(peer),
        otherParticipants: others.map((other) => this.info(other)),
        serverVersion: "1.9.0",
        serverInfo: new ServerInfo({
          edition: ServerInfo_Edition.Standard,
          version: "1.9.0",
          protocol: 16,
          nodeId: "loopback",
        }),
        subscriberPrimary: false,
        pingTimeout: 15,
        pingInterval: 5,
        clientConfiguration: new ClientConfiguration({}),
      }),
    });
    peer.state = ParticipantInfo_State.ACTIVE;
    this.broadcast(room, peer);

    socket.on("message", (data, isBinary) => {
      if (!isBinary) return;
      let request: SignalRequest;
      try {
        request = SignalRequest.fromBinary(new Uint8Array(data as Buffer));
      } catch {
        return;
      }
      this.enqueue(peer, request);
    });
    socket.on("close", () => this.removePeer(peer, true));
    // A single-connection member may join with its tracks and its first offer.
    for (const track of request?.addTrackRequests ?? [])
      this.enqueue(peer, new SignalRequest({ message: { case: "addTrack", value: track } }));
    if (request?.publisherOffer)
      this.enqueue(peer, new SignalRequest({ message: { case: "offer", value: request.publisherOffer } }));

    if (autoSubscribe)
      for (const other of others)
        for (const track of other.tracks.values()) if (track.media) this.subscribe(peer, other, track);
  }

  /** One request at a time per member, in the order sent: a candidate never overtakes its description. */
  private enqueue(peer: Peer, request: SignalRequest): void {
    peer.requests = peer.requests
      .then(async () => {
        // A member's requests are answered in order: one that takes long holds up the rest (a client
        // gives up on a track it published after some seconds), so it is logged.
        const started = Date.now();
        await this.handleRequest(peer, request);
        const ms = Date.now() - started;
        if (ms >= SLOW_REQUEST_MS)
          this.log.push({
            type: "slow",
            room: peer.room.name,
            identity: peer.identity,
            detail: { request: request.message.case, ms },
          });
      })
      .catch(() => undefined);
  }

  private removePeer(peer: Peer, announce: boolean): void {
    if (peer.closed) return;
    peer.closed = true;
    const room = peer.room;
    if (room.peers.get(peer.identity) === peer) room.peers.delete(peer.identity);
    for (const subscription of peer.subscriptions.values()) subscription.unsubscribe();
    peer.subscriptions.clear();
    // Every member that received this peer's tracks stops forwarding them.
    for (const other of room.peers.values()) {
      for (const trackSid of peer.tracks.keys()) {
        const subscription = other.subscriptions.get(trackSid);
        if (!subscription) continue;
        subscription.unsubscribe();
        other.subscriptions.delete(trackSid);
      }
    }
    void peer.publisher?.close().catch(() => undefined);
    void peer.subscriber?.close().catch(() => undefined);
    if (peer.socket.readyState === WebSocket.OPEN) peer.socket.close();
    this.log.push({ type: "leave", room: room.name, identity: peer.identity });
    if (announce) {
      peer.state = ParticipantInfo_State.DISCONNECTED;
      peer.version += 1;
      this.broadcast(room, peer);
    }
    if (room.peers.size === 0) this.rooms.delete(room.name);
  }

  // ---- signalling -----------------------------------------------------------------------------------

  private send(peer: Peer, message: SignalResponse["message"]): void {
    if (peer.socket.readyState !== WebSocket.OPEN) return;
    peer.socket.send(Buffer.from(new SignalResponse({ message }).toBinary()));
  }

  private info(peer: Peer): ParticipantInfo {
    return new ParticipantInfo({
      sid: peer.sid,
      identity: peer.identity,
      name: peer.name,
      state: peer.state,
      tracks: [...peer.tracks.values()].filter((track) => track.media).map((track) => track.info),
      joinedAt: BigInt(Math.floor(Date.now() / 1000)),
      version: peer.version,
      permission: peer.permission,
      isPublisher: peer.tracks.size > 0,
    });
  }

  /** Tells every other member of the room about this peer. */
  private broadcast(room: RoomState, peer: Peer): void {
    const update = new ParticipantUpdate({ participants: [this.info(peer)] });
    for (const other of room.peers.values()) if (other !== peer) this.send(other, { case: "update", value: update });
  }

  private async handleRequest(peer: Peer, request: SignalRequest): Promise<void> {
    const message = request.message;
    switch (message.case) {
      case "offer":
        await this.answerPublisher(peer, message.value);
        break;
      case "answer":
        if (!peer.subscriber) break;
        await peer.subscriber.setRemoteDescription({ type: "answer", sdp: message.value.sdp });
        await this.flushCandidates(peer, SignalTarget.SUBSCRIBER, peer.subscriber);
        peer.negotiating = false;
        if (peer.renegotiate) {
          peer.renegotiate = false;
          await this.negotiateSubscriber(peer);
        }
        break;
      case "trickle":
        await this.addCandidate(peer, message.value);
        break;
      case "addTrack":
        this.addTrack(peer, message.value);
        break;
      case "mute": {
        const track = peer.tracks.get(message.value.sid);
        if (track) {
          track.info.muted = message.value.muted;
          peer.version += 1;
          this.broadcast(peer.room, peer);
        }
        break;
      }
      case "leave":
        this.send(peer, {
          case: "leave",
          value: new LeaveRequest({
            action: LeaveRequest_Action.DISCONNECT,
            reason: DisconnectReason.CLIENT_INITIATED,
          }),
        });
        this.removePeer(peer, true);
        break;
      case "subscription":
        // A member that declines a track gets no more of its media; one that asks for a track it lacks gets it.
        for (const sid of message.value.trackSids) {
          const subscription = peer.subscriptions.get(sid);
          if (!subscription && message.value.subscribe) {
            const publisher = [...peer.room.peers.values()].find((other) => other !== peer && other.tracks.has(sid));
            if (publisher) this.subscribe(peer, publisher, publisher.tracks.get(sid)!);
            continue;
          }
          if (!subscription || subscription.forwarding === message.value.subscribe) continue;
          subscription.forwarding = message.value.subscribe;
          this.log.push({
            type: message.value.subscribe ? "forward" : "decline",
            room: peer.room.name,
            identity: peer.identity,
            detail: { track: sid },
          });
        }
        break;
      case "trackSetting":
        this.updateTrackSettings(peer, message.value);
        break;
      case "ping":
        this.send(peer, { case: "pong", value: BigInt(Date.now()) });
        break;
      case "pingReq":
        this.send(peer, {
          case: "pongResp",
          value: new Pong({ lastPingTimestamp: message.value.timestamp, timestamp: BigInt(Date.now()) }),
        });
        break;
      default:
        // sync state and the rest need nothing from this server
        break;
    }
  }

  private addTrack(peer: Peer, request: AddTrackRequest): void {
    if (!peer.permission.canPublish) return;
    const allowed = peer.permission.canPublishSources;
    if (allowed.length > 0 && !allowed.includes(request.source)) return;
    // A client that names no codec (the native SDK) gets the one its offer lists first; known once answered.
    const codec = request.simulcastCodecs.find((entry) => entry.codec)?.codec.toLowerCase() ?? "";
    const info = new TrackInfo({
      sid: newSid("TR"),
      type: request.type,
      name: request.name,
      source: request.source,
      muted: request.muted,
      width: request.width,
      height: request.height,
      mimeType: request.type === TrackType.AUDIO ? "audio/opus" : codec && `video/${codec}`,
      layers: request.layers,
      simulcast: request.layers.length > 1,
      stereo: request.stereo,
      disableDtx: request.disableDtx,
      disableRed: request.disableRed,
      encryption: request.encryption,
      stream: request.stream,
      audioFeatures: request.audioFeatures,
    });
    peer.pendingTracks.set(request.cid, info);
    this.log.push({
      type: "publish",
      room: peer.room.name,
      identity: peer.identity,
      detail: { source: info.source, encrypted: info.encryption !== Encryption_Type.NONE },
    });
    this.send(peer, { case: "trackPublished", value: new TrackPublishedResponse({ cid: request.cid, track: info }) });
  }

  private async addCandidate(peer: Peer, trickle: TrickleRequest): Promise<void> {
    const connection = trickle.target === SignalTarget.SUBSCRIBER && !peer.single ? peer.subscriber : peer.publisher;
    if (!connection || !connection.remoteDescription) {
      const queue = peer.pendingCandidates.get(trickle.target) ?? [];
      queue.push(trickle.candidateInit);
      peer.pendingCandidates.set(trickle.target, queue);
      return;
    }
    await this.applyCandidate(connection, trickle.candidateInit);
  }

  private async applyCandidate(connection: RTCPeerConnection, candidateInit: string): Promise<void> {
    try {
      const candidate = JSON.parse(candidateInit);
      // Names to resolve by multicast DNS would leave the loopback: such candidates are skipped.
      if (typeof candidate?.candidate === "string" && !/\.local\s/.test(candidate.candidate))
        await connection.addIceCandidate(candidate);
    } catch {
      // an unusable candidate is skipped, as a browser would
    }
  }

  private async flushCandidates(peer: Peer, target: SignalTarget, connection: RTCPeerConnection): Promise<void> {
    const queue = peer.pendingCandidates.get(target) ?? [];
    peer.pendingCandidates.delete(target);
    for (const candidate of queue) await this.applyCandidate(connection, candidate);
  }

  private newConnection(): RTCPeerConnection {
    // Loopback only: one host candidate on 127.0.0.1, no other interface.
    return new RTCPeerConnection({
      iceServers: [],
      iceUseIpv4: false,
      iceUseIpv6: false,
      iceAdditionalHostAddresses: ["127.0.0.1"],
      iceInterfaceAddresses: { udp4: "127.0.0.1" },
      bundlePolicy: "max-bundle",
      codecs: { audio: AUDIO_CODECS(), video: VIDEO_CODECS() },
      headerExtensions: {
        audio: [new RTCRtpHeaderExtensionParameters({ id: 1, uri: AUDIO_LEVEL_URI })],
        video: [useSdesMid(), useSdesRTPStreamId()],
      },
    });
  }

  /** Sets the local description and answers it with every candidate gathered. */
  private async localDescription(
    connection: RTCPeerConnection,
    description: { type: "offer" | "answer"; sdp: string },
  ): Promise<string> {
    // Without a STUN server werift falls back to a public one; a loopback server asks nobody.
    for (const transport of connection.iceTransports)
      (transport.connection as { stunServer?: unknown }).stunServer = undefined;
    await connection.setLocalDescription(description);
    if (connection.iceGatheringState !== "complete") {
      await new Promise<void>((resolve) => {
        const { unSubscribe } = connection.iceGatheringStateChange.subscribe((state) => {
          if (state === "complete") {
            unSubscribe();
            resolve();
          }
        });
      });
    }
    return connection.localDescription?.sdp ?? "";
  }

  private async answerPublisher(peer: Peer, offer: SessionDescription): Promise<void> {
    if (!peer.publisher) {
      const connection = this.newConnection();
      peer.publisher = connection;
      connection.onTrack.subscribe((media) => this.publisherTrack(peer, media));
      if (peer.single) this.keyframesOnceConnected(peer, connection);
    }
    const connection = peer.publisher;
    for (const [mid, cid] of parseMsids(offer.sdp)) peer.midToCid.set(mid, cid);
    // The answer takes the offer's first common codec: each video track's own codec goes first. A track
    // that named none is announced in the one its section settles on (before its media can arrive).
    const trackInfo = (cid: string) =>
      peer.pendingTracks.get(cid) ?? [...peer.tracks.values()].find((track) => track.cid === cid)?.info;
    const preferred = preferCodecs(offer.sdp, (cid) => {
      const info = trackInfo(cid);
      return info?.type === TrackType.VIDEO ? info.mimeType.slice("video/".length) || undefined : undefined;
    });
    for (const [cid, codec] of preferred.codecs) {
      const info = trackInfo(cid);
      if (info?.type !== TrackType.VIDEO) continue;
      // Which codec a video section settled on, and what its offer listed (in the offer's order).
      const listed = preferred.offered.find(([section]) => section === cid)?.[1] ?? [];
      if (info.mimeType !== `video/${codec}`)
        this.log.push({
          type: "codec",
          room: peer.room.name,
          identity: peer.identity,
          detail: { codec, offered: listed },
        });
      info.mimeType = `video/${codec}`;
    }
    await connection.setRemoteDescription({ type: "offer", sdp: preferred.sdp });
    // Sections the publisher offers to receive on (native clients lay them out up front) are accepted, not
    // rejected: each answers in the mirror of its offered direction and stays in the bundle.
    for (const transceiver of connection.getTransceivers()) transceiver.setDirection("sendrecv");
    const placed = peer.single ? this.placeSubscriptions(peer, connection) : [];
    await this.flushCandidates(peer, SignalTarget.PUBLISHER, connection);
    let sdp = await this.localDescription(connection, await connection.createAnswer());
    const midToTrackId: Record<string, string> = {};
    if (peer.single) {
      const carried = new Set<string>();
      for (const subscription of peer.subscriptions.values()) {
        const mid = subscription.transceiver?.mid;
        if (mid === undefined) continue;
        carried.add(mid);
        midToTrackId[mid] = subscription.source.info.sid;
      }
      sdp = idleSections(
        sdp,
        [...peer.receiveSections.keys()].filter((mid) => !carried.has(mid)),
      );
    }
    this.send(peer, {
      case: "answer",
      value: new SessionDescription({ type: "answer", sdp, id: offer.id, midToTrackId }),
    });
    // Media starts once the member knows where it goes.
    for (const subscription of placed) this.bindLayer(subscription);
    if (peer.unplaced.length > 0) this.askForSections(peer);
  }

  /**
   * Single connection, after the member's offer is set: notes the sections it offers to receive on, puts
   * waiting subscriptions in free ones and keeps each carried track in its publisher's codec. Answers the
   * subscriptions placed now.
   */
  private placeSubscriptions(peer: Peer, connection: RTCPeerConnection): Subscription[] {
    for (const transceiver of connection.getTransceivers()) {
      const mid = transceiver.mid;
      if (mid === undefined || transceiver.offerDirection !== "sendonly" || peer.receiveSections.has(mid)) continue;
      const kind = transceiver.kind === "audio" ? "audio" : "video";
      peer.receiveSections.set(mid, { kind, taken: false });
      peer.sectionsAsked[kind] = Math.max(0, peer.sectionsAsked[kind] - 1);
    }
    const placed: Subscription[] = [];
    for (const subscription of [...peer.unplaced]) {
      const kind = subscription.source.info.type === TrackType.AUDIO ? "audio" : "video";
      const mid = [...peer.receiveSections].find(([, section]) => section.kind === kind && !section.taken)?.[0];
      const transceiver =
        mid === undefined ? undefined : connection.getTransceivers().find((candidate) => candidate.mid === mid);
      if (!transceiver || mid === undefined) continue;
      peer.receiveSections.get(mid)!.taken = true;
      peer.unplaced.splice(peer.unplaced.indexOf(subscription), 1);
      this.attach(subscription, transceiver);
      transceiver.sender.registerTrack(subscription.track);
      placed.push(subscription);
    }
    // Setting an offer renegotiates every section's codecs: each carried track keeps its own.
    for (const subscription of peer.subscriptions.values()) if (subscription.transceiver) keepCodec(subscription);
    return placed;
  }

  /** Single connection: asks the member for the receive sections its waiting subscriptions lack (or just for a new offer). */
  private askForSections(peer: Peer): void {
    if (peer.sectionRequestQueued) return;
    peer.sectionRequestQueued = true;
    // Subscriptions made together are asked for together.
    setImmediate(() => {
      peer.sectionRequestQueued = false;
      if (peer.closed || peer.unplaced.length === 0) return;
      const lacking = { audio: 0, video: 0 };
      for (const subscription of peer.unplaced)
        lacking[subscription.source.info.type === TrackType.AUDIO ? "audio" : "video"] += 1;
      for (const section of peer.receiveSections.values()) if (!section.taken) lacking[section.kind] -= 1;
      const numAudios = Math.max(0, lacking.audio - peer.sectionsAsked.audio);
      const numVideos = Math.max(0, lacking.video - peer.sectionsAsked.video);
      peer.sectionsAsked.audio += numAudios;
      peer.sectionsAsked.video += numVideos;
      this.send(peer, {
        case: "mediaSectionsRequirement",
        value: new MediaSectionsRequirement({ numAudios, numVideos }),
      });
    });
  }

  /** Media of a published track (or one more of its layers) reached the server: announce it and forward it. */
  private publisherTrack(peer: Peer, media: MediaStreamTrack): void {
    // A layer known by its id learns its SSRC from its first packet (keyframe requests name it).
    const { unSubscribe: ssrcKnown } = media.onReceiveRtp.subscribe((rtp: RtpPacket) => {
      mediaSsrcs.set(media, rtp.header.ssrc);
      ssrcKnown();
    });
    const transceiver = peer.publisher
      ?.getTransceivers()
      .find((candidate) => candidate.receiver.tracks.includes(media));
    const cid = transceiver?.mid ? peer.midToCid.get(transceiver.mid) : undefined;
    if (!cid) return;
    const layer = media.rid ?? "";
    const known = [...peer.tracks.values()].find((track) => track.cid === cid);
    if (known) {
      known.layers.set(layer, media);
      // A subscriber waiting for a better layer moves to it.
      for (const other of peer.room.peers.values()) {
        const subscription = other.subscriptions.get(known.info.sid);
        if (subscription) this.bindLayer(subscription);
      }
      return;
    }
    const info = peer.pendingTracks.get(cid);
    if (!info) return;
    peer.pendingTracks.delete(cid);
    const track: PublishedTrack = {
      info,
      cid,
      media,
      layers: new Map([[layer, media]]),
      lastSpeechAt: 0,
      level: 0,
      codecParameters: transceiver?.codecs[0]?.parameters ?? "",
    };
    // The other simulcast layers of the same section are known from the start.
    for (const other of transceiver?.receiver.tracks ?? []) {
      if (other === media || !other.rid || track.layers.has(other.rid)) continue;
      track.layers.set(other.rid, other);
      const { unSubscribe: ssrcKnown } = other.onReceiveRtp.subscribe((rtp: RtpPacket) => {
        mediaSsrcs.set(other, rtp.header.ssrc);
        ssrcKnown();
      });
    }
    peer.tracks.set(info.sid, track);
    if (info.type === TrackType.AUDIO) {
      media.onReceiveRtp.subscribe((_rtp, extensions) => {
        const level = extensions?.[AUDIO_LEVEL_URI] as { level: number } | undefined;
        if (level && level.level <= SPEECH_LEVEL) {
          track.lastSpeechAt = Date.now();
          track.level = 1 - level.level / 127;
        }
      });
    }
    peer.version += 1;
    this.broadcast(peer.room, peer);
    for (const other of peer.room.peers.values())
      if (other !== peer && other.autoSubscribe) this.subscribe(other, peer, track);
  }

  /** The layer a quality asks for among those that arrived: LOW the lowest, HIGH the highest, MEDIUM the middle. */
  private pickLayer(track: PublishedTrack, quality: VideoQuality): string {
    const ids = [...track.layers.keys()].sort((a, b) => LAYER_ORDER.indexOf(a) - LAYER_ORDER.indexOf(b));
    if (ids.length <= 1) return ids[0] ?? "";
    if (quality === VideoQuality.LOW) return ids[0];
    if (quality === VideoQuality.HIGH) return ids[ids.length - 1];
    return ids[Math.min(1, ids.length - 1)];
  }

  /** Forwards the subscription's chosen layer, continuing its numbering; nothing when it is already the one. */
  private bindLayer(subscription: Subscription): void {
    // A subscription still waiting for its section has nowhere to go yet.
    if (!subscription.transceiver) return;
    const layer = this.pickLayer(subscription.source, subscription.quality);
    if (layer === subscription.layer) return;
    const media = subscription.source.layers.get(layer);
    if (!media) return;
    subscription.stopLayer();
    subscription.layer = layer;
    let rebase = true;
    let seqOffset = 0;
    let tsOffset = 0;
    const { unSubscribe } = media.onReceiveRtp.subscribe((rtp: RtpPacket) => {
      if (!subscription.forwarding || !subscription.enabled) return;
      // The payload goes on as it came; only the header is the sender's own.
      const copy = rtp.clone();
      copy.header.extensions = [];
      if (rebase) {
        rebase = false;
        if (subscription.last) {
          seqOffset = (subscription.last.seq + 1 - rtp.header.sequenceNumber) & 0xffff;
          tsOffset = (subscription.last.ts + 3000 - rtp.header.timestamp) >>> 0;
        }
      }
      copy.header.sequenceNumber = (rtp.header.sequenceNumber + seqOffset) & 0xffff;
      copy.header.timestamp = (rtp.header.timestamp + tsOffset) >>> 0;
      subscription.last = { seq: copy.header.sequenceNumber, ts: copy.header.timestamp };
      subscription.track.writeRtp(copy);
    });
    subscription.stopLayer = unSubscribe;
    if (subscription.source.info.type === TrackType.VIDEO) {
      this.log.push({
        type: "layer",
        room: subscription.publisher.room.name,
        detail: { track: subscription.source.info.sid, layer },
      });
      this.requestKeyframes(subscription.publisher, media);
    }
  }

  /**
   * Once a member's receiving connection is up, its video starts from fresh keyframes: those asked for when
   * a subscription began are lost if they came before the connection could carry them.
   */
  private keyframesOnceConnected(peer: Peer, connection: RTCPeerConnection): void {
    connection.connectionStateChange.subscribe((state) => {
      if (state !== "connected" || peer.closed) return;
      for (const subscription of peer.subscriptions.values()) {
        const media = subscription.layer === null ? undefined : subscription.source.layers.get(subscription.layer);
        if (media && subscription.source.info.type === TrackType.VIDEO)
          this.requestKeyframes(subscription.publisher, media);
      }
    });
  }

  /** Asks the publisher for keyframes of one layer (a few, for a new viewer or layer; else one). */
  private requestKeyframes(publisher: Peer, media: MediaStreamTrack, delays = KEYFRAME_REQUESTS_MS): void {
    const receiver = publisher.publisher
      ?.getTransceivers()
      .find((candidate) => candidate.receiver.tracks.includes(media))?.receiver;
    if (!receiver) return;
    for (const delay of delays) {
      setTimeout(() => {
        const ssrc = media.ssrc ?? mediaSsrcs.get(media);
        if (!publisher.closed && ssrc !== undefined) void receiver.sendRtcpPLI(ssrc).catch(() => undefined);
      }, delay);
    }
  }

  private updateTrackSettings(peer: Peer, settings: UpdateTrackSettings): void {
    for (const sid of settings.trackSids) {
      const subscription = peer.subscriptions.get(sid);
      if (!subscription) continue;
      const wasEnabled = subscription.enabled;
      subscription.enabled = !settings.disabled;
      subscription.quality = settings.quality;
      const before = subscription.layer;
      this.bindLayer(subscription);
      if (!wasEnabled && subscription.enabled && before === subscription.layer && subscription.layer !== null) {
        const media = subscription.source.layers.get(subscription.layer);
        if (media && subscription.source.info.type === TrackType.VIDEO)
          this.requestKeyframes(subscription.publisher, media);
      }
    }
  }

  /** Forwards one published track to a subscriber over the subscriber's own connection. */
  private subscribe(subscriber: Peer, publisher: Peer, track: PublishedTrack): void {
    if (
      !subscriber.permission.canSubscribe ||
      !track.media ||
      subscriber.subscriptions.has(track.info.sid) ||
      subscriber.closed
    )
      return;
    const outgoing = new MediaStreamTrack({ kind: track.info.type === TrackType.AUDIO ? "audio" : "video" });
    const subscription: Subscription = {
      track: outgoing,
      forwarding: true,
      enabled: true,
      quality: VideoQuality.HIGH,
      layer: null,
      source: track,
      publisher,
      stopLayer: () => undefined,
      unsubscribe: () => undefined,
    };
    subscription.unsubscribe = () => {
      subscription.stopLayer();
      outgoing.stop();
      const waiting = subscriber.unplaced.indexOf(subscription);
      if (waiting >= 0) subscriber.unplaced.splice(waiting, 1);
    };
    subscriber.subscriptions.set(track.info.sid, subscription);
    const forward = () =>
      this.log.push({
        type: "forward",
        room: subscriber.room.name,
        identity: subscriber.identity,
        detail: { from: publisher.identity, track: track.info.sid, codec: track.info.mimeType },
      });
    if (subscriber.single) {
      // The member's own connection carries it once the member offers a section for it.
      subscriber.unplaced.push(subscription);
      forward();
      this.askForSections(subscriber);
      return;
    }
    if (!subscriber.subscriber) {
      subscriber.subscriber = this.newConnection();
      this.keyframesOnceConnected(subscriber, subscriber.subscriber);
    }
    const transceiver = subscriber.subscriber.addTransceiver(outgoing, { direction: "sendonly" });
    // Forwarded video keeps its publisher's codec: this track is offered in that codec only (set before
    // the offer, which would otherwise list every codec and send under the first one's payload type).
    if (track.info.type === TrackType.VIDEO) {
      transceiver.codecs = VIDEO_CODECS().filter(
        (codec) => codec.mimeType.toLowerCase() === track.info.mimeType.toLowerCase(),
      );
    }
    this.attach(subscription, transceiver);
    this.bindLayer(subscription);
    forward();
    void this.negotiateSubscriber(subscriber).catch(() => undefined);
  }

  /** Names a subscription's section after its publisher and track (the client finds the track by it) and hears the viewer's keyframe requests. */
  private attach(subscription: Subscription, transceiver: RTCRtpTransceiver): void {
    subscription.transceiver = transceiver;
    transceiver.sender.streamId = `${subscription.publisher.sid}|${subscription.source.info.sid}`;
    (transceiver.sender as { trackId: string }).trackId = subscription.source.info.sid;
    // A viewer that lost its picture asks for a keyframe of the layer it gets.
    transceiver.sender.onPictureLossIndication.subscribe(() => {
      const media = subscription.layer === null ? undefined : subscription.source.layers.get(subscription.layer);
      if (media) this.requestKeyframes(subscription.publisher, media, [0]);
    });
  }

  private async negotiateSubscriber(peer: Peer): Promise<void> {
    const connection = peer.subscriber;
    if (!connection || peer.closed) return;
    if (peer.negotiating) {
      peer.renegotiate = true;
      return;
    }
    peer.negotiating = true;
    const sdp = await this.localDescription(connection, await connection.createOffer());
    peer.offerId += 1;
    this.send(peer, { case: "offer", value: new SessionDescription({ type: "offer", sdp, id: peer.offerId }) });
  }

  // ---- speakers -------------------------------------------------------------------------------------

  private updateSpeakers(): void {
    const now = Date.now();
    for (const room of this.rooms.values()) {
      const changed: SpeakerInfo[] = [];
      for (const peer of room.peers.values()) {
        let level = 0;
        let speaking = false;
        for (const track of peer.tracks.values()) {
          if (now - track.lastSpeechAt <= SPEAKING_HOLD_MS && !track.info.muted) {
            speaking = true;
            level = Math.max(level, track.level);
          }
        }
        if (speaking !== peer.speaking) {
          peer.speaking = speaking;
          changed.push(new SpeakerInfo({ sid: peer.sid, level, active: speaking }));
        }
      }
      if (changed.length === 0) continue;
      const message = new SpeakersChanged({ speakers: changed });
      for (const peer of room.peers.values()) this.send(peer, { case: "speakersChanged", value: message });
    }
  }
}

/**
 * Keeps, in each video section of a published track, only one payload type of the codec the track asks for
 * (else of the first codec the section lists), the non-interleaved one among H.264 variants: the answer then
 * names it alone and the publisher sends it.
 */
function preferCodecs(
  sdp: string,
  codecOf: (cid: string) => string | undefined,
): { sdp: string; codecs: Array<[string, string]>; offered: Array<[string, string[]]> } {
  const eol = sdp.includes("\r\n") ? "\r\n" : "\n";
  const codecs: Array<[string, string]> = [];
  const offered: Array<[string, string[]]> = [];
  const preferred = sdp
    .split(`${eol}m=`)
    .map((section, index) => {
      if (index === 0 || !section.startsWith("video ")) return section;
      const cid = /(?:^|\n)a=msid:\S+ (\S+)/.exec(section)?.[1];
      if (!cid) return section;
      const names = [...section.matchAll(/a=rtpmap:\d+ ([^/]+)\//g)].map((match) => match[1].toLowerCase());
      offered.push([cid, [...new Set(names)]]);
      const first = /^video \d+ \S+ (\d+)/.exec(section)?.[1];
      const codec = codecOf(cid) ?? new RegExp(`a=rtpmap:${first} ([^/]+)/`).exec(section)?.[1].toLowerCase();
      if (!codec) return section;
      const candidates = [...section.matchAll(/a=rtpmap:(\d+) ([^/]+)\//g)]
        .filter((match) => match[2].toLowerCase() === codec)
        .map((match) => match[1]);
      const interleaved = (type: string) =>
        Number(!new RegExp(`a=fmtp:${type} [^\r\n]*packetization-mode=1`).test(section));
      candidates.sort((a, b) => interleaved(a) - interleaved(b));
      const kept = candidates[0];
      if (!kept) return section;
      codecs.push([cid, codec]);
      const [mline, ...rest] = section.split(eol);
      const parts = mline.split(" ");
      const other = (line: string) => {
        const type = /^a=(?:rtpmap|fmtp|rtcp-fb):(\d+)/.exec(line)?.[1];
        return type !== undefined && type !== kept;
      };
      return [[...parts.slice(0, 3), kept].join(" "), ...rest.filter((line) => !other(line))].join(eol);
    })
    .join(`${eol}m=`);
  return { sdp: preferred, codecs, offered };
}

/**
 * A carried track goes on in its publisher's codec, under the one payload type the member offered for it
 * that fits best (the same H.264 packetization and profile first).
 */
function keepCodec(subscription: Subscription): void {
  const transceiver = subscription.transceiver!;
  const mimeType = subscription.source.info.mimeType.toLowerCase();
  const wanted = parameterMap(subscription.source.codecParameters);
  const misfit = (parameters: string | undefined) => {
    const offered = parameterMap(parameters ?? "");
    return (
      (offered.get("packetization-mode") === (wanted.get("packetization-mode") ?? "1") ? 0 : 2) +
      (offered.get("profile-level-id") === wanted.get("profile-level-id") ? 0 : 1)
    );
  };
  const fitting = transceiver.codecs
    .filter((codec) => codec.mimeType.toLowerCase() === mimeType)
    .sort((a, b) => misfit(a.parameters) - misfit(b.parameters));
  if (fitting.length === 0) return;
  transceiver.codecs = [fitting[0]];
  transceiver.sender.codec = fitting[0];
  subscription.track.codec = fitting[0];
}

function parameterMap(parameters: string): Map<string, string> {
  return new Map(
    parameters
      .split(";")
      .map((entry) => entry.trim().split("=") as [string, string])
      .filter(([key]) => key),
  );
}

/** An answer in which the given receive sections carry nothing: inactive and unnamed (still in the bundle). */
function idleSections(sdp: string, mids: string[]): string {
  if (mids.length === 0) return sdp;
  const eol = sdp.includes("\r\n") ? "\r\n" : "\n";
  return sdp
    .split(`${eol}m=`)
    .map((section, index) => {
      const mid = /(?:^|\n)a=mid:(\S+)/.exec(section)?.[1];
      if (index === 0 || mid === undefined || !mids.includes(mid)) return section;
      return section
        .split(eol)
        .filter((line) => !line.startsWith("a=msid:") && !/^a=ssrc:\d+ msid:/.test(line))
        .map((line) => (/^a=(sendrecv|sendonly|recvonly)$/.test(line) ? "a=inactive" : line))
        .join(eol);
    })
    .join(`${eol}m=`);
}

/** The access token of a request: the "Authorization: Bearer" header (native clients) or the "access_token" query (browsers). */
function bearer(req: http.IncomingMessage, url: URL): string | null {
  const header = /^Bearer\s+(\S+)$/i.exec(req.headers.authorization ?? "")?.[1];
  return header ?? url.searchParams.get("access_token");
}

/** The join request a single-connection member sends in its address (base64url, maybe gzipped); none when unreadable. */
function joinRequest(encoded: string | null): JoinRequest | undefined {
  if (!encoded) return undefined;
  try {
    const wrapped = WrappedJoinRequest.fromBinary(Buffer.from(encoded, "base64url"));
    const bytes =
      wrapped.compression === WrappedJoinRequest_Compression.GZIP
        ? gunzipSync(wrapped.joinRequest)
        : wrapped.joinRequest;
    return JoinRequest.fromBinary(bytes);
  } catch {
    return undefined;
  }
}

/** The mid → track id pairs of an offer's media sections. */
function parseMsids(sdp: string): Array<[string, string]> {
  const pairs: Array<[string, string]> = [];
  for (const section of sdp.split(/\r?\nm=/).slice(1)) {
    const mid = /\r?\na=mid:(\S+)/.exec(`\n${section}`)?.[1];
    const msid = /\r?\na=msid:\S+ (\S+)/.exec(`\n${section}`)?.[1];
    if (mid && msid) pairs.push([mid, msid]);
  }
  return pairs;
}
