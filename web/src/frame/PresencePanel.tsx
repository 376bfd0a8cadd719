// Who is here: the Town's voice rooms with their rosters, the members, and the active Game Spaces.
import { Check, ChevronDown, Dices, Search } from "lucide-react";
import { useEffect, useId, useRef, useState } from "react";
import type { Profile } from "../community/records";
import {
  failureText,
  openDirectDestination,
  openSpaceDestination,
  type GatewayState,
  type ViewGateway,
} from "../gateway";
import { Avatar } from "../kit";
import { voiceStripStatus } from "./layout";

export interface PresenceProps {
  state: GatewayState;
  gateway: ViewGateway;
  notice: (message: string) => void;
}

const ROOM_FALLBACK = "The room could not connect. Your current state is shown below.";
const PERSON_FALLBACK = "Action unavailable";

export function communityOffline(state: Pick<GatewayState, "experienceMode" | "communityConnection">): boolean {
  return state.experienceMode === "community" && state.communityConnection !== "connected";
}

/** The room the user is connected to in this Town, if any. */
export function connectedRoomId(state: GatewayState): string | null {
  const { voice } = state;
  if (voice.connection === "disconnected") return null;
  if ((voice.townId ?? state.town.id) !== state.town.id) return null;
  return voice.roomId;
}

function statusWord(person: Profile): string {
  if (person.status === "playing") return `Playing ${person.game || "a game"}`;
  return person.status;
}

/** The stream a person is sharing in this Town, if any: one being received or an unexpired beacon. */
function liveStreamOf(state: GatewayState, profileId: string): string | null {
  const received = (state.voice.streams ?? []).find(
    (stream) =>
      (stream.publisherProfileId === profileId || stream.publisherId === profileId) &&
      stream.status !== "idle" &&
      stream.status !== "failed",
  );
  if (received) return received.id;
  const now = Date.now();
  const beacon = (state.town.liveStreams ?? []).find(
    (entry) => entry.publisherId === profileId && Date.parse(entry.expiresAt) > now,
  );
  return beacon ? beacon.leaseId : null;
}

export interface PresencePersonProps extends PresenceProps {
  person: Profile;
  speaking?: boolean;
  detail?: string;
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

export function PresencePerson({
  person,
  state,
  gateway,
  notice,
  speaking = false,
  detail,
  open,
  onOpenChange,
}: PresencePersonProps) {
  const controlsId = useId();
  const remembered = useRef<number | null>(null);
  const self = person.id === state.currentProfileId;
  const volume = state.voice.participantVolumes?.[person.id] ?? 1;
  const streamId = liveStreamOf(state, person.id);
  const act = async (action: () => unknown) => {
    try {
      await action();
    } catch (error) {
      notice(failureText(error, PERSON_FALLBACK));
    }
  };
  const setVolume = (value: number) => act(() => gateway.setParticipantVolume(person.id, value));
  return (
    <div className={speaking ? "presence-person speaking" : "presence-person"}>
      <button
        type="button"
        className="presence-person-heading"
        aria-expanded={open}
        aria-controls={controlsId}
        onClick={() => onOpenChange(!open)}
      >
        <Avatar profile={person} size="sm" speaking={speaking} />
        <span>
          <strong>
            {person.displayName}
            {self ? " · You" : ""}
          </strong>
          <small>{detail ?? statusWord(person)}</small>
        </span>
      </button>
      {open ? (
        <section id={controlsId} className="presence-person-controls" aria-label={`${person.displayName} controls`}>
          <small>@{person.handle}</small>
          {person.bio ? <p>{person.bio}</p> : null}
          {self ? null : (
            <>
              <label>
                <span>
                  Local volume <b>{Math.round(volume * 100)}%</b>
                </span>
                <input
                  type="range"
                  min={0}
                  max={140}
                  step={5}
                  aria-label={`Volume for ${person.displayName}`}
                  value={Math.round(volume * 100)}
                  onChange={(event) => void setVolume(Number(event.target.value) / 100)}
                />
              </label>
              <div className="presence-person-actions">
                {volume > 0 ? (
                  <button
                    type="button"
                    onClick={() => {
                      remembered.current = volume;
                      void setVolume(0);
                    }}
                  >
                    Mute for me
                  </button>
                ) : (
                  <button type="button" onClick={() => void setVolume(remembered.current ?? 1)}>
                    Unmute for me
                  </button>
                )}
                <button type="button" onClick={() => void setVolume(1)}>
                  Reset 100%
                </button>
                <button type="button" onClick={() => void act(() => openDirectDestination(gateway, person.id))}>
                  Message
                </button>
              </div>
            </>
          )}
          {streamId ? (
            <button type="button" onClick={() => void act(() => gateway.openStreamViewer(streamId))}>
              Watch stream
            </button>
          ) : null}
        </section>
      ) : null}
    </div>
  );
}

export function PresencePanel({ state, gateway, notice }: PresenceProps) {
  const town = state.town;
  const connectedRoom = connectedRoomId(state);
  const offline = communityOffline(state);
  const [expanded, setExpanded] = useState<string[]>(() => (connectedRoom ? [connectedRoom] : []));
  const [search, setSearch] = useState("");
  const [everyone, setEveryone] = useState(false);
  const [openPerson, setOpenPerson] = useState<string | null>(null);
  const [joiningRoom, setJoiningRoom] = useState<string | null>(null);
  const [joinError, setJoinError] = useState("");
  const joinFlight = useRef(false);
  const latest = useRef(state);
  latest.current = state;
  // The Town this panel belongs to; cleared when the panel goes away, so late join results are dropped.
  const panelTown = useRef<string | null>(town.id);
  useEffect(() => {
    panelTown.current = town.id;
    return () => {
      panelTown.current = null;
    };
  }, [town.id]);

  useEffect(() => {
    if (connectedRoom) setExpanded((rooms) => (rooms.includes(connectedRoom) ? rooms : [...rooms, connectedRoom]));
  }, [connectedRoom]);

  const toggleRoom = (roomId: string) =>
    setExpanded((rooms) => (rooms.includes(roomId) ? rooms.filter((id) => id !== roomId) : [...rooms, roomId]));

  const joinRoom = async (roomId: string, spaceId: string | null) => {
    if (joinFlight.current || offline) return;
    const townId = town.id;
    const same = () => panelTown.current === townId;
    joinFlight.current = true;
    setJoiningRoom(roomId);
    setJoinError("");
    try {
      if (spaceId) await gateway.joinGameSpace(spaceId);
      if (!same()) return;
      if (roomId !== connectedRoomId(latest.current)) await gateway.joinVoice(roomId);
      if (!same()) return;
      setExpanded((rooms) => (rooms.includes(roomId) ? rooms : [...rooms, roomId]));
    } catch (error) {
      if (same()) setJoinError(failureText(error, ROOM_FALLBACK));
    } finally {
      joinFlight.current = false;
      if (same()) setJoiningRoom(null);
    }
  };
  const openSpace = (spaceId: string) =>
    openSpaceDestination(gateway, town.id, spaceId).catch((error: unknown) =>
      notice(failureText(error, PERSON_FALLBACK)),
    );

  const profiles = town.profiles ?? [];
  const profileOf = (id: string) => profiles.find((profile) => profile.id === id);
  const inRooms = new Set(town.voiceRooms.flatMap((room) => room.participants.map((entry) => entry.profileId)));
  const online = profiles.filter((profile) => profile.status !== "offline").length;
  const strip = voiceStripStatus(state);
  const needle = search.trim().toLocaleLowerCase();
  const members = profiles
    .filter((profile) => everyone || (profile.status !== "offline" && !inRooms.has(profile.id)))
    .filter((profile) => !needle || `${profile.displayName} ${profile.handle}`.toLocaleLowerCase().includes(needle));
  const activeSpaces = (town.gameSpaces ?? []).filter((space) => space.active);
  const personProps = (key: string, person: Profile) => ({
    person,
    state,
    gateway,
    notice,
    open: openPerson === key,
    onOpenChange: (open: boolean) => setOpenPerson(open ? key : null),
  });
  const capital = town.isCapital;

  return (
    <aside className="sw-presence" aria-label={capital ? "Capital presence" : "Town presence"}>
      <header className="sw-presence-head">
        <h2>{capital ? "Capital Presence" : "Town Presence"}</h2>
        <span>{online} online</span>
      </header>

      <section className="sw-presence-section">
        <div className="sw-section-title">
          <h3>Voice rooms</h3>
          <span>{inRooms.size} in voice</span>
        </div>
        {town.voiceRooms.map((room) => {
          const connected = room.id === connectedRoom;
          const open = expanded.includes(room.id);
          const space = activeSpaces.find((entry) => entry.voiceRoomId === room.id);
          const label = joiningRoom === room.id ? "Joining…" : connected ? strip.status : "Join";
          const listed = room.participants.some((entry) => entry.profileId === state.currentProfileId);
          const me = profileOf(state.currentProfileId);
          return (
            <section key={room.id} className={connected ? "sw-room is-connected" : "sw-room"}>
              <div className="sw-room-head">
                <button
                  type="button"
                  className="sw-room-toggle"
                  aria-label={`${room.name}${space ? `, Table · ${space.name}` : ""}, ${room.participants.length} in voice`}
                  aria-expanded={open}
                  aria-controls={`sw-room-${room.id}`}
                  onClick={() => toggleRoom(room.id)}
                >
                  <ChevronDown size={16} aria-hidden="true" className={open ? undefined : "is-collapsed"} />
                  <span>
                    <strong>{room.name}</strong> {space ? <small>Table · {space.name}</small> : null}
                  </span>{" "}
                  <b>{room.participants.length}</b>
                </button>
                <button
                  type="button"
                  className={connected ? "sw-room-join is-here" : "sw-room-join"}
                  aria-label={`${label} ${room.name}`}
                  title={connected ? label : undefined}
                  disabled={joiningRoom !== null || connected || offline}
                  onClick={() => void joinRoom(room.id, space?.id ?? null)}
                >
                  {/* The voice strip says how the call is; here a mark leaves the room's name its width. */}
                  {connected ? <Check size={16} aria-hidden="true" /> : label}
                </button>
              </div>
              <div id={`sw-room-${room.id}`} className="sw-room-roster" hidden={!open}>
                {room.participants.map((entry) => {
                  const person = profileOf(entry.profileId);
                  if (!person) return null;
                  const detail = entry.speaking ? "Speaking" : entry.muted ? "Mic muted" : "In voice";
                  return (
                    <PresencePerson
                      key={entry.profileId}
                      {...personProps(`room-${room.id}:${entry.profileId}`, person)}
                      speaking={entry.speaking}
                      detail={detail}
                    />
                  );
                })}
                {connected && !listed && me ? (
                  <PresencePerson {...personProps(`room-${room.id}:${me.id}`, me)} detail={strip.status} />
                ) : null}
                {room.participants.length === 0 && !connected ? <p className="sw-muted">Room is quiet.</p> : null}
                {space ? (
                  <button type="button" className="sw-room-space" onClick={() => void openSpace(space.id)}>
                    Open {space.name}
                  </button>
                ) : null}
              </div>
            </section>
          );
        })}
        {town.voiceRooms.length === 0 ? <p className="sw-muted">No rooms available in this Town.</p> : null}
        {joinError ? (
          <p className="sw-error" role="alert">
            {joinError}
          </p>
        ) : null}
      </section>

      <section className="sw-presence-section">
        <div className="sw-section-title">
          <h3>{everyone ? "Everyone" : "Not in a room"}</h3>
          <button type="button" className="sw-text-button" onClick={() => setEveryone(!everyone)}>
            {everyone ? "Online only" : "See everyone"}
          </button>
        </div>
        {everyone ? (
          <label className="sw-search">
            <Search size={15} aria-hidden="true" />
            <input
              aria-label="Search Town members"
              placeholder="Find a person…"
              value={search}
              onChange={(event) => setSearch(event.target.value)}
            />
          </label>
        ) : null}
        {members.map((person) => (
          <PresencePerson key={person.id} {...personProps(`member:${person.id}`, person)} />
        ))}
        {members.length === 0 ? (
          <p className="sw-muted">{needle ? "No matching members." : "Everyone online is listed in their room."}</p>
        ) : null}
      </section>

      <section className="sw-presence-section">
        <div className="sw-section-title">
          <h3>Game Spaces</h3>
          <button
            type="button"
            className="sw-text-button"
            onClick={() =>
              void Promise.resolve(gateway.navigate("spaces")).catch((error: unknown) =>
                notice(failureText(error, PERSON_FALLBACK)),
              )
            }
          >
            All spaces
          </button>
        </div>
        {activeSpaces.slice(0, 4).map((space) => (
          <button key={space.id} type="button" className="sw-space-link" onClick={() => void openSpace(space.id)}>
            <Dices size={16} aria-hidden="true" />
            <span>{space.name}</span>
            <small>{space.state === "live" ? "Table active" : space.gameSystem || "Campaign Table"}</small>
          </button>
        ))}
        {activeSpaces.length === 0 ? <p className="sw-muted">Your next campaign can start here.</p> : null}
      </section>

      {offline ? <p className="sw-error">Offline · showing the last synchronized roster.</p> : null}
    </aside>
  );
}
