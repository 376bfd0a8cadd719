// Voice: the current Town's voice rooms with their people, joining and leaving, creating and renaming
// rooms, the game-stream controls, devices and the microphone test, push-to-talk, mute and deafen, the
// live transport figures, the quality ladder and the copyable evidence report. Every action is a gateway
// operation; every figure comes from the voice state.
import { AudioLines, Gamepad2, MicOff, Moon, Pencil, Plus, Sofa, type LucideIcon } from "lucide-react";
import { useState, type FormEvent } from "react";
import type { GatewayState } from "../../gateway";
import { Avatar, Modal } from "../../kit";
import { voiceDerived, type VoiceDerived } from "./derived";
import { GameStreamPanel } from "./GameStreamPanel";
import { VoiceSettings } from "./VoiceSettings";
import type { VoiceViewGateway } from "./types";
import "./voice.css";

export interface VoiceViewProps {
  state: GatewayState;
  gateway: VoiceViewGateway;
}

type Room = GatewayState["town"]["voiceRooms"][number];

const ROOM_ICONS: Record<string, LucideIcon> = { lounge: Sofa, game: Gamepad2, quiet: Moon };

function capacityLabel(state: GatewayState, derived: VoiceDerived): string {
  if (derived.full) return "voice is currently full";
  if (derived.mediaConnected && state.voice.encrypted) return "end-to-end encrypted";
  if (derived.connecting) return "connecting securely";
  return "people in rooms";
}

function bannerLine(derived: VoiceDerived): string {
  if (!derived.community) return "Offline demo · No microphone is accessed.";
  return derived.mediaAvailable
    ? "Choose a room. Voice connects only when you join."
    : "Room presence is available; encrypted audio is not enabled on this host.";
}

type DialogTarget = { kind: "new" } | { kind: "rename"; room: Room };

export function VoiceView({ state, gateway }: VoiceViewProps) {
  const derived = voiceDerived(state);
  const [dialog, setDialog] = useState<DialogTarget | null>(null);
  const voice = state.voice;

  return (
    <div className="voice-page view-stack">
      <section className="voice-banner">
        <div>
          <h2 className="view-title">Voice</h2>
          <p>{bannerLine(derived)}</p>
          {voice.mediaError ? (
            derived.noticeOnly ? (
              <p className="voice-inline-note" role="status">
                {voice.mediaError}
              </p>
            ) : (
              <p className="voice-inline-error" role="alert">
                {voice.mediaError}
              </p>
            )
          ) : null}
        </div>
        <div className="voice-capacity">
          <strong>
            {derived.people} / {state.town.voiceLimit}
          </strong>
          <span>{capacityLabel(state, derived)}</span>
        </div>
      </section>

      <section className="voice-room-management">
        <div>
          <span className="eyebrow">VOICE ROOMS</span>
        </div>
        {derived.mayManageRooms ? (
          <button type="button" className="secondary-button" onClick={() => setDialog({ kind: "new" })}>
            <Plus size={15} />
            New voice room
          </button>
        ) : null}
      </section>

      {state.town.voiceRooms.length === 0 ? (
        <p className="voice-rooms-empty">
          {derived.mayManageRooms
            ? "This Town has no voice rooms yet. Create one with New voice room."
            : "This Town has no voice rooms yet."}
        </p>
      ) : null}

      <div className="voice-room-grid">
        {state.town.voiceRooms.map((room) => (
          <VoiceRoomCard
            key={room.id}
            room={room}
            state={state}
            gateway={gateway}
            derived={derived}
            onRename={() => setDialog({ kind: "rename", room })}
          />
        ))}
      </div>

      <GameStreamPanel state={state} gateway={gateway} mediaConnected={derived.mediaConnected} />

      <VoiceSettings state={state} gateway={gateway} derived={derived} />

      {dialog ? <RoomDialog target={dialog} gateway={gateway} onClose={() => setDialog(null)} /> : null}
    </div>
  );
}

export default VoiceView;

function roomSubtitle(room: Room, state: GatewayState): { text: string; live: boolean } {
  const now = Date.now();
  const beacon = state.town.liveStreams.find((entry) => entry.roomId === room.id && Date.parse(entry.expiresAt) > now);
  if (beacon) {
    const streamer =
      state.town.profiles.find((profile) => profile.id === beacon.publisherId)?.displayName || beacon.publisherName;
    return { text: `${streamer || "A member"} is streaming`, live: true };
  }
  return { text: room.participants.length > 0 ? `${room.participants.length} here now` : "Room is quiet", live: false };
}

function VoiceRoomCard({
  room,
  state,
  gateway,
  derived,
  onRename,
}: {
  room: Room;
  state: GatewayState;
  gateway: VoiceViewGateway;
  derived: VoiceDerived;
  onRename: () => void;
}) {
  const voice = state.voice;
  const joined =
    voice.roomId === room.id &&
    (!voice.townId || voice.townId === state.town.id) &&
    voice.connection !== "disconnected";
  const subtitle = roomSubtitle(room, state);
  const Icon = ROOM_ICONS[room.kind] ?? AudioLines;
  const members = room.participants.flatMap((participant) => {
    const profile = state.town.profiles.find((entry) => entry.id === participant.profileId);
    return profile ? [{ participant, profile }] : [];
  });

  let action: { label: string; disabled: boolean; run: () => void };
  if (joined) {
    action = { label: "Leave room", disabled: false, run: () => void gateway.leaveVoice() };
  } else {
    const label = derived.full
      ? "Voice is full"
      : !derived.mediaAvailable
        ? "Media unavailable"
        : derived.connecting
          ? "Connecting…"
          : "Join room";
    action = {
      label,
      disabled: derived.full || !derived.mediaAvailable || derived.connecting,
      run: () => void gateway.joinVoice(room.id),
    };
  }

  return (
    <article className={joined ? "voice-room card joined" : "voice-room card"}>
      <header>
        <span className={`room-icon kind-${room.kind}`} aria-hidden="true">
          <Icon size={17} />
        </span>
        <div>
          <h2>{room.name}</h2>
          <p>
            {subtitle.text}
            {subtitle.live ? <span className="voice-room-stream">LIVE</span> : null}
          </p>
        </div>
        {derived.mayManageRooms ? (
          <button type="button" className="icon-button small" aria-label={`Rename ${room.name}`} onClick={onRename}>
            <Pencil size={14} />
          </button>
        ) : null}
      </header>
      <ul className="room-people">
        {members.map(({ participant, profile }) => {
          const self = profile.id === state.currentProfileId;
          const status = participant.muted
            ? "Muted"
            : participant.speaking
              ? "Speaking"
              : participant.connectionQuality && participant.connectionQuality !== "unknown"
                ? `${participant.connectionQuality} connection`
                : derived.community
                  ? "Connected"
                  : `${participant.latencyMs} ms`;
          const percent = Math.round(100 * (participant.volume ?? state.voice.participantVolumes[profile.id] ?? 1));
          return (
            <li key={profile.id} className={participant.speaking ? "speaking" : undefined}>
              <Avatar profile={profile} size="sm" speaking={participant.speaking} />
              <div className="room-person">
                <strong>
                  {profile.displayName}
                  {self ? " · You" : ""}
                </strong>
                <small>{status}</small>
              </div>
              {derived.community && derived.mediaConnected && !self ? (
                <label
                  className={percent > 100 ? "participant-volume boosted" : "participant-volume"}
                  title="Local receive volume · boost up to 140%"
                >
                  <input
                    type="range"
                    min={0}
                    max={140}
                    value={percent}
                    aria-label={`${profile.displayName} volume`}
                    aria-valuetext={`${percent}%`}
                    onChange={(event) =>
                      void gateway.setParticipantVolume(profile.id, Number(event.target.value) / 100)
                    }
                  />
                  <span>{percent}%</span>
                </label>
              ) : null}
              {participant.muted ? (
                <MicOff size={14} aria-hidden="true" />
              ) : participant.speaking ? (
                <AudioLines size={14} aria-hidden="true" />
              ) : null}
            </li>
          );
        })}
        {members.length === 0 ? <li className="empty-room">Claim a quiet corner</li> : null}
      </ul>
      <button
        type="button"
        className={joined ? "room-action current" : "room-action"}
        disabled={action.disabled}
        onClick={action.run}
      >
        {action.label}
      </button>
    </article>
  );
}

const NAME_LIMIT = 32;

function RoomDialog({
  target,
  gateway,
  onClose,
}: {
  target: DialogTarget;
  gateway: VoiceViewGateway;
  onClose: () => void;
}) {
  const renaming = target.kind === "rename";
  const [name, setName] = useState(renaming ? target.room.name : "");
  const [error, setError] = useState("");
  const [saving, setSaving] = useState(false);
  const ready = name.trim().length >= 2 && !saving;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!ready) return;
    setSaving(true);
    setError("");
    try {
      // The name goes as typed; only its trimmed length decides whether it may.
      if (renaming) await gateway.renameVoiceRoom(target.room.id, name);
      else await gateway.createVoiceRoom(name);
      onClose();
    } catch (failure) {
      setError((failure instanceof Error && failure.message) || "Try again");
      setSaving(false);
    }
  };

  return (
    <Modal eyebrow="VOICE CONTROL" title={renaming ? "Rename voice room" : "New voice room"} onClose={onClose}>
      <form className="voice-room-form" onSubmit={(event) => void submit(event)}>
        <label className="field-label" htmlFor="voice-room-name">
          ROOM NAME
        </label>
        <input
          id="voice-room-name"
          className="modal-input"
          maxLength={NAME_LIMIT}
          value={name}
          data-modal-initial-focus=""
          onChange={(event) => setName(event.target.value)}
        />
        <p className="form-error" role={error ? "alert" : undefined}>
          {error}
        </p>
        <button type="submit" className="primary-button modal-submit" disabled={!ready}>
          {saving ? "Saving…" : renaming ? "Save room name" : "Open voice room"}
        </button>
      </form>
    </Modal>
  );
}
