// The signed-in gateway's game-stream operations: the room's stream lease (requested before the picker
// opens, renewed on its schedule, released when the stream ends), the web-view publisher driven from it,
// the stream's audience, the watch-only stream viewer, and the wrappers of the host's Studio commands.
// Each operation is a function of the gateway's stream context (the fields and helpers listed below).

import { apiPath } from "../../../community/api";
import {
  mapFeedPost,
  mapMediaSessionGrant,
  mapStreamClip,
  type GameStream,
  type Wire,
} from "../../../community/records";
import type { StudioCommands } from "../../../platform/commands";
import { SYSTEM_NAME } from "../../../platform/system";
import { platformWords } from "../../../platform/words";
import { senderProfileOf } from "../../../voice/senderProfiles";
import type {
  StudioBroadcastOptions,
  StudioCaptureTarget,
  StudioEngineInfo,
  StudioRecoverableRecording,
  StudioVideoDevice,
} from "../../interface";
import { SCREEN_SHARE_DEFAULTS, type GatewayState, type ScreenShareState } from "../../state";
import { selectViewerStream } from "../../streams";
import { currentTown } from "../conventions";
import type { ScreenShareLease, StreamViewerEngine, VoiceMediaEngine } from "../media";

export const streamLeaseSentences = {
  joinFirst: "Join a voice room before starting a game stream.",
  notGranted: "The community host did not grant this game stream permission",
  noLongerActive: "The game stream lease is no longer active",
  changedDuringPicker: `The game stream lease changed while ${SYSTEM_NAME} was choosing a screen`,
  expired: "The room stream lease expired. Your microphone is still connected.",
  alreadyHasStream: "This voice room already has a game stream.",
  onlyStreamer: "Only the streamer can change this audience",
  noCapital: "Your Town role cannot share streams to Capital",
  studioJoinFirst: "Join a voice room before opening the Studio transmitter.",
  studioNotEnabled: "Native webcam broadcasting is not enabled for this canary.",
  studioCouldNotStart: "Studio could not start the broadcast.",
  engineNotEnabled: `Native Studio is not enabled for this ${SYSTEM_NAME} build yet.`,
  recordingWindowsOnly: `Local recording is available in ${platformWords.desktopApp} only.`,
  recordingNotEnabled: "Local recording is not enabled for this Town.",
  externalNotEnabled: "External output is not enabled for this Town.",
  externalWindowsPortal: `External output settings are stored by ${platformWords.desktopApp}.`,
  browserSourcesNotEnabled: "Browser sources are not enabled for this Town.",
  viewerOpenFailed: "The live stream could not be opened",
} as const;

const VIEWER_GRACE_MS = 900;

/** The part of the signed-in gateway the stream operations read and write. */
export interface StreamsContext {
  state: GatewayState | null;
  townId: string | null;
  session: { user: { id: string } };
  api: { request<T = unknown>(path: string, init?: RequestInit): Promise<T> };
  voiceMedia: VoiceMediaEngine;
  streamViewerMedia: StreamViewerEngine;
  studio: StudioCommands;
  voiceTownId: string | null;
  voiceRoomId: string | null;
  screenShareLease: ScreenShareLease | null;
  screenShareLeaseRenewTimer: ReturnType<typeof setTimeout> | null;
  screenShareLeaseExpiryTimer: ReturnType<typeof setTimeout> | null;
  screenShareLeaseOperation: number;
  screenShareStartPromise: Promise<unknown> | null;
  screenShareStartCancellation: number;
  suppressCancelledScreenShareUpdates: boolean;
  readonly streamVideoTargets: Map<string, HTMLVideoElement>;
  readonly streamViewerConnections: Map<string, Promise<void>>;
  readonly streamViewerDisconnectTimers: Map<string, ReturnType<typeof setTimeout>>;
  streamViewerOpenIntent: boolean;
  streamViewerLayoutIntent: string | null;
  now(): number;
  voiceConnected(): boolean;
  mutate(change: (draft: GatewayState) => void): void;
  refresh(): Promise<void>;
  persistLocalPreferences(): Promise<void>;
  releaseScreenShareLease(): Promise<void>;
  cancelPendingScreenShareStart(): Promise<boolean>;
  clearStreamViewerDisconnectTimers(): void;
}

const messageOf = (failure: unknown) => (failure instanceof Error ? failure.message : "");
const ignore = () => undefined;

function send<T = unknown>(gw: StreamsContext, method: string, path: string, body?: unknown): Promise<T> {
  return gw.api.request<T>(path, { method, ...(body === undefined ? {} : { body: JSON.stringify(body) }) });
}

const leasePath = (lease: { townId: string; roomId: string; leaseId: string }) =>
  apiPath`/towns/${lease.townId}/voice/${lease.roomId}/screen-share-lease/${lease.leaseId}`;

/** Sets the screen share: the given fields over the kept volume, mute, quality and sender profile. */
function setShare(gw: StreamsContext, share: Partial<ScreenShareState>): void {
  gw.mutate((draft) => {
    const kept = draft.voice.screenShare ?? SCREEN_SHARE_DEFAULTS;
    draft.voice.screenShare = {
      ...SCREEN_SHARE_DEFAULTS,
      audioVolume: kept.audioVolume ?? 1,
      audioMuted: kept.audioMuted ?? false,
      quality: kept.quality ?? "balanced",
      senderProfile: kept.senderProfile,
      ...share,
    };
  });
}

function failShare(gw: StreamsContext, error: string, senderProfile?: string): void {
  setShare(gw, {
    status: "failed",
    publisherId: null,
    local: false,
    hasAudio: false,
    encrypted: false,
    error,
    ...(senderProfile ? { senderProfile } : {}),
  });
}

// ---- the lease and its schedule -------------------------------------------------------------------------

/** A wire number, or 0 for anything that is not a finite number (so that the minimums apply). */
const seconds = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);

/** When the renewal and the local expiry of a lease fire, in milliseconds. */
export function screenShareLeaseSchedule(
  renewAfterSeconds: number,
  expiresInSeconds: number,
): { renewMs: number; expiryMs: number } {
  const renew = Math.max(1000, seconds(renewAfterSeconds) * 1000);
  const expiry = Math.max(1000, seconds(expiresInSeconds) * 1000 - 500);
  return { renewMs: Math.max(250, Math.min(renew, expiry - 500)), expiryMs: expiry };
}

/** The lease as held, from the service's answer. */
export function leaseFromGrant(answer: Wire, townId: string, roomId: string): ScreenShareLease {
  const renewAfterSeconds = seconds(answer.renew_after_seconds);
  const given = answer.expires_in_seconds;
  const expiresInSeconds =
    typeof given === "number" && Number.isFinite(given) && given > 0
      ? given
      : Math.max(3 * renewAfterSeconds, renewAfterSeconds + 5);
  return {
    leaseId: String(answer.lease_id ?? ""),
    townId,
    roomId,
    expiresAt: String(answer.expires_at ?? ""),
    expiresInSeconds,
    renewAfterSeconds,
    publisherMode:
      typeof answer.publisher_mode === "string" && answer.publisher_mode ? answer.publisher_mode : "legacy_web",
    participantIdentity: String(answer.publisher_identity ?? answer.holder_user_id ?? ""),
  };
}

function clearLeaseTimers(gw: StreamsContext): void {
  if (gw.screenShareLeaseRenewTimer !== null) clearTimeout(gw.screenShareLeaseRenewTimer);
  if (gw.screenShareLeaseExpiryTimer !== null) clearTimeout(gw.screenShareLeaseExpiryTimer);
  gw.screenShareLeaseRenewTimer = null;
  gw.screenShareLeaseExpiryTimer = null;
}

function acceptScreenShareLease(
  gw: StreamsContext,
  answer: Wire,
  townId: string,
  roomId: string,
  operation: number,
): void {
  if (answer?.livekit_permissions_updated !== true || answer.holder_user_id !== gw.session.user.id) {
    throw new Error(streamLeaseSentences.notGranted);
  }
  const lease = leaseFromGrant(answer, townId, roomId);
  gw.screenShareLease = lease;
  clearLeaseTimers(gw);
  const { renewMs, expiryMs } = screenShareLeaseSchedule(lease.renewAfterSeconds, lease.expiresInSeconds);
  gw.screenShareLeaseRenewTimer = setTimeout(() => void renewScreenShareLease(gw, operation), renewMs);
  gw.screenShareLeaseExpiryTimer = setTimeout(() => void expireScreenShareLease(gw, operation), expiryMs);
}

/** Renews the held lease now; fails when it is gone or changed meanwhile. */
async function refreshScreenShareLeasePermission(gw: StreamsContext, operation: number): Promise<void> {
  const lease = gw.screenShareLease;
  if (!lease || operation !== gw.screenShareLeaseOperation) throw new Error(streamLeaseSentences.noLongerActive);
  const answer = await send<Wire>(gw, "PUT", leasePath(lease));
  if (operation !== gw.screenShareLeaseOperation || gw.screenShareLease !== lease)
    throw new Error(streamLeaseSentences.changedDuringPicker);
  acceptScreenShareLease(gw, answer, lease.townId, lease.roomId, operation);
}

async function stopPublisherMedia(gw: StreamsContext, lease: ScreenShareLease): Promise<void> {
  if (lease.publisherMode === "native_studio") await gw.studio.engineStop().catch(ignore);
  else await gw.voiceMedia.stopScreenShare().catch(ignore);
}

async function renewScreenShareLease(gw: StreamsContext, operation: number): Promise<void> {
  const lease = gw.screenShareLease;
  if (!lease || operation !== gw.screenShareLeaseOperation) return;
  try {
    await refreshScreenShareLeasePermission(gw, operation);
  } catch {
    // Only the lease this renewal was for: a released or replaced lease changes nothing.
    if (operation !== gw.screenShareLeaseOperation || gw.screenShareLease !== lease) return;
    clearLeaseTimers(gw);
    gw.screenShareLease = null;
    gw.screenShareLeaseOperation++;
    await stopPublisherMedia(gw, lease);
    await send(gw, "DELETE", leasePath(lease)).catch(ignore);
    failShare(gw, streamLeaseSentences.expired);
  }
}

async function expireScreenShareLease(gw: StreamsContext, operation: number): Promise<void> {
  const lease = gw.screenShareLease;
  if (!lease || operation !== gw.screenShareLeaseOperation) return;
  await stopPublisherMedia(gw, lease);
  await gw.releaseScreenShareLease();
  failShare(gw, streamLeaseSentences.expired);
}

// ---- web-view streams -----------------------------------------------------------------------------------

function inConnectedRoom(gw: StreamsContext): boolean {
  return Boolean(gw.voiceTownId && gw.voiceRoomId && gw.state?.voice.connection === "connected");
}

export async function startScreenShare(
  gw: StreamsContext,
  includeAudio: boolean,
  senderProfile?: string,
): Promise<void> {
  if (gw.screenShareStartPromise) {
    await gw.screenShareStartPromise.catch(ignore);
    return;
  }
  const flight = startScreenShareOnce(gw, includeAudio, senderProfile);
  gw.screenShareStartPromise = flight;
  try {
    await flight;
  } finally {
    if (gw.screenShareStartPromise === flight) {
      gw.screenShareStartPromise = null;
      gw.suppressCancelledScreenShareUpdates = false;
    }
  }
}

async function startScreenShareOnce(gw: StreamsContext, includeAudio: boolean, senderProfile?: string): Promise<void> {
  const cancellation = gw.screenShareStartCancellation;
  const profileId = senderProfile ?? gw.state?.voice.screenShare?.senderProfile;
  if (!inConnectedRoom(gw)) {
    failShare(gw, streamLeaseSentences.joinFirst, typeof profileId === "string" ? profileId : undefined);
    return;
  }
  const townId = gw.voiceTownId!;
  const roomId = gw.voiceRoomId!;
  await gw.releaseScreenShareLease();
  const operation = ++gw.screenShareLeaseOperation;
  const { capture } = senderProfileOf(senderProfile ?? "game");
  try {
    const answer = await send<Wire>(gw, "POST", apiPath`/towns/${townId}/voice/${roomId}/screen-share-lease`, {
      width: capture.width,
      height: capture.height,
      fps: capture.framesPerSecond,
    });
    if (operation !== gw.screenShareLeaseOperation) {
      if (answer?.lease_id)
        await send(gw, "DELETE", leasePath({ townId, roomId, leaseId: String(answer.lease_id) })).catch(ignore);
      return;
    }
    acceptScreenShareLease(gw, answer, townId, roomId, operation);
    const started = await gw.voiceMedia.startScreenShare(includeAudio, senderProfile ?? "game", () =>
      refreshScreenShareLeasePermission(gw, operation),
    );
    if (!started) await gw.releaseScreenShareLease();
  } catch (failure) {
    const stale = operation !== gw.screenShareLeaseOperation || cancellation !== gw.screenShareStartCancellation;
    await gw.voiceMedia.stopScreenShare().catch(ignore);
    await gw.releaseScreenShareLease();
    if (stale) return;
    failShare(gw, messageOf(failure) || streamLeaseSentences.alreadyHasStream, senderProfile);
  }
}

export async function stopScreenShare(gw: StreamsContext): Promise<void> {
  if (await gw.cancelPendingScreenShareStart()) return;
  const lease = gw.screenShareLease;
  let failure: unknown = null;
  if (lease?.publisherMode === "native_studio") {
    await gw.studio.engineStop().catch(ignore);
  } else {
    try {
      await gw.voiceMedia.stopScreenShare();
    } catch (error) {
      failure = error ?? new Error("Game stream could not stop");
    }
  }
  await gw.releaseScreenShareLease();
  if (failure) throw failure;
}

export async function setStreamAudience(gw: StreamsContext, streamId: string, audience: string): Promise<void> {
  const state = gw.state;
  const stream = state?.voice.streams.find((entry) => entry.id === streamId);
  if (!state || !stream?.local) throw new Error(streamLeaseSentences.onlyStreamer);
  if (audience === "capital" && !state.currentPermissions.includes("broadcast_to_capital"))
    throw new Error(streamLeaseSentences.noCapital);
  const lease = gw.screenShareLease;
  if (!lease || lease.leaseId !== stream.leaseId) throw new Error(streamLeaseSentences.noLongerActive);
  await send(
    gw,
    "PATCH",
    apiPath`/towns/${lease.townId}/voice/${lease.roomId}/screen-share-lease/${lease.leaseId}/audience`,
    { audience },
  );
  gw.mutate((draft) => {
    for (const entry of draft.voice.streams) if (entry.id === streamId) entry.audience = audience;
    for (const beacon of draft.town.liveStreams ?? []) if (beacon.leaseId === lease.leaseId) beacon.audience = audience;
  });
}

// ---- the stream viewer ----------------------------------------------------------------------------------

const findStream = (gw: StreamsContext, streamId: string): GameStream | undefined =>
  gw.state?.voice.streams.find((stream) => stream.id === streamId);

/** The stream's room is the one this device's call is in, so the call shows it. */
function shownByCall(gw: StreamsContext, stream: GameStream): boolean {
  return gw.voiceConnected() && gw.voiceTownId === gw.townId && gw.voiceRoomId === stream.roomId;
}

function scheduleViewerDisconnect(gw: StreamsContext, streamId: string): void {
  const earlier = gw.streamViewerDisconnectTimers.get(streamId);
  if (earlier !== undefined) clearTimeout(earlier);
  gw.streamViewerDisconnectTimers.set(
    streamId,
    setTimeout(() => {
      gw.streamViewerDisconnectTimers.delete(streamId);
      if (!gw.streamVideoTargets.has(streamId)) void gw.streamViewerMedia.disconnect(streamId);
    }, VIEWER_GRACE_MS),
  );
}

function setStreamFailed(gw: StreamsContext, streamId: string, error: string): void {
  gw.mutate((draft) => {
    const stream = draft.voice.streams.find((entry) => entry.id === streamId);
    if (stream) Object.assign(stream, { status: "failed", error });
  });
}

export async function attachStreamVideo(
  gw: StreamsContext,
  streamId: string,
  element: HTMLVideoElement | null,
  options: { fresh?: boolean } = {},
): Promise<void> {
  const stream = findStream(gw, streamId);
  if (!stream) return;
  if (element === null) {
    const registered = gw.streamVideoTargets.get(streamId);
    if (registered) await detachStreamVideo(gw, streamId, registered);
    return;
  }
  const pending = gw.streamViewerDisconnectTimers.get(streamId);
  if (pending !== undefined) clearTimeout(pending);
  gw.streamViewerDisconnectTimers.delete(streamId);
  gw.streamVideoTargets.set(streamId, element);
  if (shownByCall(gw, stream)) {
    gw.streamViewerMedia.attach(streamId, null);
    await gw.streamViewerMedia.disconnect(streamId);
    gw.voiceMedia.attachStreamVideo(stream.publisherId, element);
    return;
  }
  if (options.fresh) {
    await gw.streamViewerConnections.get(streamId);
    if (gw.streamVideoTargets.get(streamId) !== element) return;
    await gw.streamViewerMedia.disconnect(streamId);
  }
  await ensureStreamViewerConnection(gw, streamId);
}

export async function detachStreamVideo(
  gw: StreamsContext,
  streamId: string,
  element: HTMLVideoElement | null,
): Promise<void> {
  if (!element || gw.streamVideoTargets.get(streamId) !== element) return;
  gw.streamVideoTargets.delete(streamId);
  const stream = findStream(gw, streamId);
  if (stream && shownByCall(gw, stream)) {
    gw.voiceMedia.detachStreamVideo(stream.publisherId, element);
    return;
  }
  gw.streamViewerMedia.detach(streamId, element);
  scheduleViewerDisconnect(gw, streamId);
}

/** Opens the stream's watch-only connection; one attempt per stream at a time. */
export function ensureStreamViewerConnection(gw: StreamsContext, streamId: string): Promise<void> {
  const running = gw.streamViewerConnections.get(streamId);
  if (running) return running;
  const attempt = (async () => {
    const townId = gw.townId;
    const stream = findStream(gw, streamId);
    if (!townId || !stream) return;
    try {
      const grant = mapMediaSessionGrant(
        await send<Wire>(gw, "POST", apiPath`/towns/${townId}/voice/streams/${stream.leaseId}/media-session`),
      );
      // The media SDK's own words ("could not establish signal connection: …") never reach the tile.
      await gw.streamViewerMedia.connect(streamId, stream.publisherId, grant).catch((failure: unknown) => {
        throw new Error(streamLeaseSentences.viewerOpenFailed, { cause: failure });
      });
      const current = findStream(gw, streamId);
      const element = gw.streamVideoTargets.get(streamId);
      if (!current || !element) {
        await gw.streamViewerMedia.disconnect(streamId);
        return;
      }
      gw.streamViewerMedia.attach(streamId, element);
      gw.streamViewerMedia.setQuality(streamId, current.quality);
      gw.streamViewerMedia.setAudio(streamId, current.audioVolume, current.audioMuted);
    } catch (failure) {
      setStreamFailed(gw, streamId, messageOf(failure) || streamLeaseSentences.viewerOpenFailed);
    }
  })().finally(() => {
    if (gw.streamViewerConnections.get(streamId) === attempt) gw.streamViewerConnections.delete(streamId);
  });
  gw.streamViewerConnections.set(streamId, attempt);
  return attempt;
}

export async function setStreamQuality(gw: StreamsContext, streamId: string, quality: string): Promise<void> {
  const stream = findStream(gw, streamId);
  gw.mutate((draft) => {
    const entry = draft.voice.streams.find((candidate) => candidate.id === streamId);
    if (entry) entry.quality = quality;
    draft.voice.selectedStreamId = streamId;
  });
  if (stream && gw.voiceConnected() && gw.voiceRoomId === stream.roomId) {
    gw.voiceMedia.selectStream(stream.publisherId);
    await gw.voiceMedia.setStreamQuality(stream.publisherId, quality);
  }
  gw.streamViewerMedia.setQuality(streamId, quality);
}

export async function setStreamAudio(
  gw: StreamsContext,
  streamId: string,
  volume: number,
  muted: boolean,
): Promise<void> {
  const v = Number.isFinite(volume) ? Math.min(1, Math.max(0, volume)) : 1;
  gw.mutate((draft) => {
    const voice = draft.voice;
    if (!muted) voice.audibleStreamId = streamId;
    else if (voice.audibleStreamId === streamId) voice.audibleStreamId = null;
    for (const stream of voice.streams) {
      stream.audioMuted = stream.id !== streamId || muted;
      if (stream.id === streamId) stream.audioVolume = v;
    }
  });
  for (const stream of gw.state?.voice.streams ?? []) {
    gw.voiceMedia.setStreamAudio(stream.publisherId, stream.audioVolume, stream.audioMuted);
    gw.streamViewerMedia.setAudio(stream.id, stream.audioVolume, stream.audioMuted);
  }
}

export async function openStreamViewer(gw: StreamsContext, streamId?: string): Promise<void> {
  let publisherId: string | null = null;
  const at = new Date(gw.now()).toISOString();
  gw.mutate((draft) => {
    const stream = selectViewerStream(draft, streamId, at);
    draft.voice.selectedStreamId = stream?.id ?? null;
    draft.voice.streamViewerOpen = stream !== undefined;
    gw.streamViewerOpenIntent = stream !== undefined;
    publisherId = stream?.publisherId ?? null;
  });
  if (publisherId) gw.voiceMedia.selectStream(publisherId);
}

export async function closeStreamViewer(gw: StreamsContext): Promise<void> {
  gw.streamViewerOpenIntent = false;
  gw.mutate((draft) => {
    draft.voice.streamViewerOpen = false;
  });
  for (const stream of gw.state?.voice.streams ?? []) gw.voiceMedia.attachStreamVideo(stream.publisherId, null);
  gw.clearStreamViewerDisconnectTimers();
  gw.streamVideoTargets.clear();
  await gw.streamViewerMedia.disconnectAll();
}

export async function setStreamViewerLayout(gw: StreamsContext, layout: string): Promise<void> {
  gw.streamViewerLayoutIntent = layout;
  gw.mutate((draft) => {
    draft.voice.streamViewerLayout = layout;
  });
  await gw.persistLocalPreferences();
}

// ---- Studio -----------------------------------------------------------------------------------------------

const capabilities = (gw: StreamsContext) => gw.state?.clientCapabilities;
const onWindows = (gw: StreamsContext) => capabilities(gw)?.platform === "windows";
const list = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

function engineUnavailable(error: string): StudioEngineInfo {
  return { available: false, version: "", protocolVersion: 1, backend: "unavailable", capabilities: [], error };
}

export async function probeStudioEngine(gw: StreamsContext): Promise<StudioEngineInfo> {
  if (!onWindows(gw) || !capabilities(gw)?.studioNative)
    return engineUnavailable(streamLeaseSentences.engineNotEnabled);
  try {
    return (await gw.studio.engineProbe()) as StudioEngineInfo;
  } catch (failure) {
    return engineUnavailable(messageOf(failure) || String(failure));
  }
}

export async function listStudioVideoDevices(gw: StreamsContext): Promise<StudioVideoDevice[]> {
  if (!onWindows(gw)) return [];
  return list<StudioVideoDevice>(await gw.studio.videoDevices().catch(() => []));
}

export async function listStudioCaptureTargets(gw: StreamsContext): Promise<StudioCaptureTarget[]> {
  if (!onWindows(gw)) return [];
  return list<StudioCaptureTarget>(await gw.studio.captureTargets().catch(() => []));
}

export async function setStudioRecording(gw: StreamsContext, on: boolean, remuxMp4 = false): Promise<void> {
  if (!onWindows(gw)) throw new Error(streamLeaseSentences.recordingWindowsOnly);
  if (!capabilities(gw)?.studioRecording) throw new Error(streamLeaseSentences.recordingNotEnabled);
  await (on ? gw.studio.recordingStart(remuxMp4) : gw.studio.recordingStop());
}

export async function saveStudioReplay(gw: StreamsContext, secondsToSave: number): Promise<void> {
  await gw.studio.replaySave(secondsToSave);
}

export async function isStudioExternalOutputConfigured(gw: StreamsContext): Promise<boolean> {
  if (!onWindows(gw)) return false;
  return (await gw.studio.rtmpConfigured()) === true;
}

export async function saveStudioExternalOutput(
  gw: StreamsContext,
  serverUrl: string,
  streamKey: string,
): Promise<void> {
  if (!capabilities(gw)?.studioExternalRtmp) throw new Error(streamLeaseSentences.externalNotEnabled);
  await gw.studio.rtmpSave(serverUrl, streamKey);
}

export async function clearStudioExternalOutput(gw: StreamsContext): Promise<void> {
  if (!onWindows(gw)) throw new Error(streamLeaseSentences.externalWindowsPortal);
  await gw.studio.rtmpClear();
}

export async function setStudioExternalOutput(gw: StreamsContext, on: boolean): Promise<void> {
  if (!capabilities(gw)?.studioExternalRtmp) throw new Error(streamLeaseSentences.externalNotEnabled);
  await (on ? gw.studio.externalOutputStart() : gw.studio.externalOutputStop());
}

export async function addStudioBrowserSource(gw: StreamsContext, url: string): Promise<string> {
  if (!capabilities(gw)?.studioBrowserSources) throw new Error(streamLeaseSentences.browserSourcesNotEnabled);
  return String(await gw.studio.browserSourceAdd(url));
}

export async function removeStudioBrowserSource(gw: StreamsContext, id: string): Promise<void> {
  await gw.studio.browserSourceRemove(id);
}

export async function listRecoverableStudioRecordings(gw: StreamsContext): Promise<StudioRecoverableRecording[]> {
  return list<StudioRecoverableRecording>(await gw.studio.recoverableRecordings());
}

export async function recoverStudioRecording(gw: StreamsContext, id: string, finishAsMp4: boolean): Promise<void> {
  await gw.studio.recoverRecording(id, finishAsMp4);
}

/** Starts a native Studio broadcast under a lease; every failure stops the engine and gives the lease back. */
export async function startStudioBroadcast(gw: StreamsContext, options: StudioBroadcastOptions): Promise<void> {
  if (!inConnectedRoom(gw)) throw new Error(streamLeaseSentences.studioJoinFirst);
  const caps = capabilities(gw);
  if (!caps?.studioNative || !caps.studioWebcam) throw new Error(streamLeaseSentences.studioNotEnabled);
  const townId = gw.voiceTownId!;
  const roomId = gw.voiceRoomId!;
  const senderProfile = options.senderProfile ?? "game";
  const { capture } = senderProfileOf(senderProfile);
  await gw.releaseScreenShareLease();
  const operation = ++gw.screenShareLeaseOperation;
  const hasAudio = Boolean(options.includeSystemAudio || options.includeMicrophone);
  setShare(gw, {
    status: "starting",
    publisherId: null,
    local: true,
    hasAudio,
    encrypted: false,
    quality: "source",
    senderProfile,
    error: "",
  });
  try {
    const answer = await send<Wire>(gw, "POST", apiPath`/towns/${townId}/voice/${roomId}/screen-share-lease`, {
      width: capture.width,
      height: capture.height,
      fps: capture.framesPerSecond,
      publisher_mode: "native_studio",
      composition_mode: options.mode,
      camera_included: true,
      microphone_included: Boolean(options.includeMicrophone),
    });
    acceptScreenShareLease(gw, answer, townId, roomId, operation);
    const lease = gw.screenShareLease!;
    const binding = String(await gw.studio.deviceBinding());
    const session = await send<Wire>(
      gw,
      "POST",
      apiPath`/towns/${townId}/voice/${roomId}/screen-share-lease/${lease.leaseId}/publisher-session`,
      { device_binding: binding },
    );
    await gw.studio.engineStart({
      leaseId: lease.leaseId,
      livekitUrl: session.url,
      token: session.token,
      e2eeKey: session.e2ee_key,
      roomName: session.room_name,
      participantIdentity: session.participant_identity,
      deviceSessionId: session.device_session_id,
      capabilityGrant: session.capability_grant,
      compositionMode: options.mode,
      captureTargetKind: options.captureTargetKind || "display",
      captureTargetId: options.captureTargetId ?? "",
      cameraDeviceId: options.cameraDeviceId ?? "",
      cameraCorner: options.cameraCorner,
      cameraWidthPercent: options.cameraWidthPercent,
      cameraShape: options.cameraShape,
      cameraMirrored: options.cameraMirrored,
      includeSystemAudio: options.includeSystemAudio,
      includeMicrophone: options.includeMicrophone,
      width: capture.width,
      height: capture.height,
      fps: capture.framesPerSecond,
    });
    setShare(gw, {
      status: "live",
      publisherId: String(session.participant_identity ?? ""),
      local: true,
      hasAudio,
      encrypted: true,
      quality: "source",
      senderProfile,
      error: "",
    });
    await gw.refresh().catch(ignore);
  } catch (failure) {
    await gw.studio.engineStop().catch(ignore);
    await gw.releaseScreenShareLease();
    setShare(gw, {
      status: "failed",
      publisherId: null,
      local: false,
      hasAudio: false,
      encrypted: false,
      quality: "balanced",
      senderProfile,
      error: failure instanceof Error ? failure.message : streamLeaseSentences.studioCouldNotStart,
    });
    throw failure;
  }
}

/** The family table the signed-in gateway installs. */
export async function requestStreamClip(gw: StreamsContext, leaseId: string, durationSeconds: number) {
  const town = currentTown(gw, "Open a Town before requesting a clip");
  const answer = await send<Wire>(gw, "POST", apiPath`/towns/${town}/stream-clips`, {
    lease_id: leaseId,
    duration_seconds: durationSeconds,
  });
  return mapStreamClip(answer);
}

export async function decideStreamClip(gw: StreamsContext, clipId: string, approve: boolean, micIncluded: boolean) {
  const town = currentTown(gw, "Open a Town before reviewing a clip request");
  const answer = await send<Wire>(gw, "PUT", apiPath`/towns/${town}/stream-clips/${clipId}`, {
    approve,
    mic_included: micIncluded,
  });
  return mapStreamClip(answer);
}

export async function finalizeStreamClip(gw: StreamsContext, clipId: string, mediaAssetId: string, caption: string) {
  const town = currentTown(gw, "Open a Town before publishing a clip");
  const answer = await send<Wire>(gw, "POST", apiPath`/towns/${town}/stream-clips/${clipId}/finalize`, {
    media_asset_id: mediaAssetId,
    caption,
  });
  return mapFeedPost(answer);
}

export const streamsOperations = {
  startScreenShare,
  stopScreenShare,
  setStreamAudience,
  setScreenShareQuality: (gw: StreamsContext, quality: string) => gw.voiceMedia.setScreenShareQuality(quality),
  setScreenShareAudioVolume: async (gw: StreamsContext, volume: number) =>
    gw.voiceMedia.setScreenShareAudioVolume(volume),
  setScreenShareAudioMuted: async (gw: StreamsContext, muted: boolean) => gw.voiceMedia.setScreenShareAudioMuted(muted),
  attachScreenShareVideo: async (gw: StreamsContext, element: HTMLVideoElement | null) =>
    gw.voiceMedia.attachScreenShareVideo(element),
  openScreenSharePopout: (gw: StreamsContext) => gw.voiceMedia.openScreenSharePopout(),
  attachStreamVideo,
  detachStreamVideo,
  setStreamQuality,
  setStreamAudio,
  openStreamViewer,
  closeStreamViewer,
  setStreamViewerLayout,
  requestStreamClip,
  decideStreamClip,
  finalizeStreamClip,
  probeStudioEngine,
  listStudioVideoDevices,
  listStudioCaptureTargets,
  startStudioBroadcast,
  setStudioRecording,
  saveStudioReplay,
  saveStudioExternalOutput,
  clearStudioExternalOutput,
  setStudioExternalOutput,
  addStudioBrowserSource,
  removeStudioBrowserSource,
  recoverStudioRecording,
  isStudioExternalOutputConfigured,
  listRecoverableStudioRecordings,
};
