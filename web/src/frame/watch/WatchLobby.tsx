// Watch's lobby: the stream's room and who is in it.
import { Users } from "lucide-react";
import { useState } from "react";
import type { GameStream, Profile, VoiceParticipant } from "../../community/records";
import { Avatar } from "../../kit";

/** A member's connection quality is known only for members the media room has measured. */
const knownQuality = (quality: string) => quality !== "" && quality !== "unknown";

export function WatchLobby({
  selected,
  roomName,
  people,
  profiles,
}: {
  selected: GameStream;
  roomName: string;
  people: VoiceParticipant[];
  profiles: Profile[];
}) {
  const [lobbyOpen, setLobbyOpen] = useState(true);
  const profileOf = (id: string) => profiles.find((profile) => profile.id === id);
  return (
    <aside className={`watch-lobby ${lobbyOpen ? "open" : "collapsed"}`}>
      <button
        type="button"
        className="watch-lobby-toggle"
        aria-expanded={lobbyOpen}
        onClick={() => setLobbyOpen((value) => !value)}
      >
        <Users size={15} aria-hidden="true" />
        <span>{roomName}</span>
        <small>{people.length} in room</small>
      </button>
      {lobbyOpen ? (
        <div className="watch-lobby-people">
          <div className="watch-streamer">
            <strong>{selected.publisherName}</strong>
            <span>STREAMING</span>
          </div>
          {people.map((participant) => {
            const profile = profileOf(participant.profileId);
            if (!profile) return null;
            const streamer = participant.profileId === (selected.publisherProfileId || selected.publisherId);
            return (
              <div
                key={participant.profileId}
                className={participant.speaking ? "watch-person speaking" : "watch-person"}
              >
                <Avatar profile={profile} size="sm" speaking={participant.speaking} />
                <span className="watch-person-name">{profile.displayName}</span>
                <small>{streamer ? "Streamer" : participant.muted ? "Muted" : "In voice"}</small>
                {participant.speaking ? (
                  <span className="speaking-bars" aria-hidden="true">
                    <i />
                    <i />
                    <i />
                  </span>
                ) : null}
                {knownQuality(participant.connectionQuality) ? (
                  <span className={`watch-quality quality-${participant.connectionQuality}`}>
                    {participant.connectionQuality}
                  </span>
                ) : null}
              </div>
            );
          })}
        </div>
      ) : null}
    </aside>
  );
}
