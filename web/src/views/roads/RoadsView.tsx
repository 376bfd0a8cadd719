// Roads: where friends across the Roads gather, the shared calendar and visitor lobbies, with governance
// (invitations, Highways and their visitor policies, Cities and council votes) in a drawer; and the
// plain page of Highways for a service without the overview.
import {
  AlertTriangle,
  CalendarDays,
  ChevronRight,
  Copy,
  Landmark,
  MapPinned,
  Radio,
  Route,
  Settings2,
  ShieldCheck,
  Users,
  X,
} from "lucide-react";
import { useEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { hasPermission } from "../../community/permissions";
import type {
  City,
  CityProposal,
  CrossroadsEvent,
  Highway,
  HighwayInvite,
  RoadsOverview,
  VisitorPlace,
} from "../../community/records";
import { failureText, type GatewayState, type ViewGateway } from "../../gateway";
import { EmptyState, localDateText, PageHero, useAction } from "../../kit";
import { useModalFocus } from "../../kit/Modal";
import { copyText } from "../../platform/clipboard";
import type { ViewProps } from "../shared/types";
import {
  CITY_OFFICES,
  PROPOSAL_KINDS,
  charterReady,
  highwayActions,
  homeTownName,
  initials,
  otherEnd,
  pendingBand,
  placeLine,
  proposalInput,
  proposalReady,
  seatedCouncil,
  visitorPolicy,
  voiceLine,
  type ProposalForm,
} from "./rules";
import { LoadFailure, LoadingBlocks, useLatestLoad } from "../shared/crossroads";
import { Options } from "../shared/options";

type Notice = (message: string) => void;
/** Runs a Road operation under a key; says `success`, or the failure. */
export type Act = (key: string, operation: () => Promise<unknown>, success: string) => Promise<void>;

export default function RoadsView({ state, gateway, notice = () => {} }: ViewProps) {
  return state.clientCapabilities?.roadsV2 ? (
    <RoadsOverviewPage state={state} gateway={gateway} notice={notice} />
  ) : (
    <LegacyRoads state={state} gateway={gateway} notice={notice} />
  );
}

/** One Road action at a time: `working` holds its key until it ends, whatever the outcome. */
export function useRoadAction(notice: Notice, refresh?: () => Promise<unknown>): { working: string; act: Act } {
  const action = useAction(notice);
  const act: Act = async (key, operation, success) => {
    await action.run(
      async () => {
        await operation();
        notice(success);
        if (refresh) await refresh();
      },
      { key, fallback: "The Road could not be changed" },
    );
  };
  return { working: action.working, act };
}

/** Copies an invitation link and says whether it reached the clipboard. */
async function copyInvite(link: string | undefined, copied: string, notice: Notice): Promise<void> {
  if (!link) return;
  notice((await copyText(link)) ? copied : "The Road invitation link could not be copied to the clipboard");
}

const accentStyle = (accent: string | undefined): CSSProperties | undefined =>
  accent ? ({ "--place-accent": accent } as CSSProperties) : undefined;

export function RoadsOverviewPage({
  state,
  gateway,
  notice,
}: {
  state: GatewayState;
  gateway: ViewGateway;
  notice: Notice;
}) {
  const canInvite = hasPermission(state, "manage_highways");
  const [overview, setOverview] = useState<RoadsOverview | null>(null);
  const [invites, setInvites] = useState<HighwayInvite[]>([]);
  const [drawer, setDrawer] = useState(false);
  const [browsing, setBrowsing] = useState("");
  const townId = state.town.id;
  // Answers for an earlier load (or an earlier Town) are dropped.
  const { loading, error, load } = useLatestLoad(
    () => Promise.all([gateway.loadRoadsOverview(), canInvite ? gateway.listHighwayInvites() : Promise.resolve([])]),
    ([next, list]) => {
      setOverview(next);
      setInvites(list);
    },
    "The Roads could not be loaded",
    [gateway, townId, canInvite],
  );
  useEffect(() => setBrowsing(""), [townId]);

  const visit = async (place: { townId: string }): Promise<void> => {
    try {
      await gateway.loadVisitorPlace(place.townId);
      setBrowsing(place.townId);
    } catch (failure) {
      notice(failureText(failure, "That visitor lobby is unavailable"));
    }
  };
  const join = async (spot: RoadsOverview["nearbyNow"][number]) => {
    await visit(spot);
    try {
      await gateway.joinRoadVoice(spot.townId, spot.townName, spot.roomId, spot.roomName);
    } catch (failure) {
      notice(failureText(failure, "That visitor room is unavailable"));
    }
  };
  const going = async (event: CrossroadsEvent) => {
    try {
      await gateway.rsvpCrossroadsEvent(event.id, "going", event.townId);
      notice("You’re going");
      await load();
    } catch (failure) {
      notice(failureText(failure, "Your RSVP could not be saved"));
    }
  };
  const inviteTown = async () => {
    try {
      const invite = await gateway.createHighwayInvite(168);
      setInvites((list) => [invite, ...list]);
      await copyInvite(invite.inviteUrl, "Private Road invitation copied", notice);
    } catch (failure) {
      notice(failureText(failure, "Road invitation could not be created"));
    }
  };

  const browsedName = overview?.places.find((place) => place.townId === browsing)?.townName;
  const pending = pendingBand(overview?.pendingActions);

  return (
    <div className="roads-v2 view-stack">
      <PageHero
        eyebrow="MEET AT THE CROSSROADS"
        title="Your people can travel without becoming public."
        copy="See where friends are gathering, visit trusted Towns, and keep governance out of the way until it is needed."
        icon={Route}
        action={
          <>
            {canInvite ? (
              <button type="button" className="primary-button" onClick={() => void inviteTown()}>
                Invite a Town
              </button>
            ) : null}
            <button type="button" className="secondary-button" onClick={() => setDrawer(true)}>
              <ShieldCheck size={16} aria-hidden="true" />
              Governance
            </button>
          </>
        }
      >
        <div className="roads-context">
          <div>
            <span>BROWSING</span>
            <strong>{browsedName ?? state.town.name}</strong>
          </div>
          <div>
            <span>HOME TOWN</span>
            <strong>{homeTownName(state)}</strong>
          </div>
          <div>
            <span>VOICE</span>
            <strong>{voiceLine(state)}</strong>
          </div>
        </div>
      </PageHero>
      {error ? <LoadFailure error={error} retry={() => void load()} /> : null}
      {loading ? (
        <RoadsLoading />
      ) : overview ? (
        <>
          {pending ? (
            <section className="road-pending">
              <AlertTriangle size={18} aria-hidden="true" />
              <strong>{pending.count}</strong>
              <p>{pending.titles}</p>
              <button type="button" onClick={() => setDrawer(true)}>
                Review
              </button>
            </section>
          ) : null}
          <RoadShelf
            title="Nearby now"
            eyebrow="PEOPLE, VOICE, AND LIVE GAMES"
            icon={<Radio size={16} aria-hidden="true" />}
            empty="Your connected Roads are quiet right now."
          >
            {overview.nearbyNow.map((spot) => (
              <article key={`${spot.townId}-${spot.roomId}`} className="road-card">
                <span className="road-mark">{initials(spot.townName)}</span>
                <div>
                  <strong>{spot.townName}</strong>
                  <span>{spot.roomName}</span>
                  <small>
                    {spot.memberIds.length} here ·{" "}
                    {spot.streamIds.length ? `${spot.streamIds.length} live` : "no stream"}
                  </small>
                </div>
                <button type="button" onClick={() => void join(spot)}>
                  Join
                </button>
              </article>
            ))}
          </RoadShelf>
          <RoadShelf
            title="Shared calendar"
            eyebrow="PLANS ACROSS TRUSTED TOWNS"
            icon={<CalendarDays size={16} aria-hidden="true" />}
            empty="No shared events are on the calendar yet."
          >
            {overview.sharedEvents.map((event) => {
              const at = new Date(event.startsAt);
              return (
                <article key={event.id} className="road-card">
                  <span className="road-mark">{localDateText(at, { month: "short", day: "numeric" })}</span>
                  <div>
                    <small>{event.audiences.find((audience) => audience.kind !== "town")?.kind ?? "Town"}</small>
                    <strong>{event.title}</strong>
                    <small>
                      {localDateText(at, { weekday: "long" })}{" "}
                      {localDateText(at, { hour: "numeric", minute: "2-digit" })}
                    </small>
                  </div>
                  <button
                    type="button"
                    className={event.currentUserResponse === "going" ? "active" : ""}
                    onClick={() => void going(event)}
                  >
                    Going
                  </button>
                </article>
              );
            })}
          </RoadShelf>
          <RoadShelf
            title="Places"
            eyebrow="VISITOR-ENABLED TOWN LOBBIES"
            icon={<MapPinned size={16} aria-hidden="true" />}
            empty="No visitor lobbies are open across your Roads."
          >
            {overview.places.map((place: VisitorPlace) => (
              <article
                key={place.townId}
                className={`road-card${browsing === place.townId ? " selected" : ""}`}
                style={accentStyle(place.accent)}
              >
                <span className="road-mark">{initials(place.townName)}</span>
                <div>
                  <strong>{place.townName}</strong>
                  <small>{placeLine(place)}</small>
                </div>
                <button type="button" onClick={() => void visit(place)}>
                  Visit
                </button>
              </article>
            ))}
          </RoadShelf>
        </>
      ) : null}
      {drawer ? (
        <GovernanceDrawer
          state={state}
          gateway={gateway}
          invites={invites}
          close={() => setDrawer(false)}
          notice={notice}
          refresh={load}
        />
      ) : null}
    </div>
  );
}

export function RoadShelf({
  title,
  eyebrow,
  icon,
  empty,
  children,
}: {
  title: string;
  eyebrow: string;
  icon?: ReactNode;
  empty: string;
  children: ReactNode[];
}) {
  return (
    <section className="road-shelf" aria-label={title}>
      <header>
        <span>{eyebrow}</span>
        <h3>
          {icon}
          {title}
        </h3>
      </header>
      {children.length ? (
        <div className="road-shelf-track">{children}</div>
      ) : (
        <p className="road-shelf-empty">{empty}</p>
      )}
    </section>
  );
}

export function RoadsLoading() {
  return <LoadingBlocks className="roads-loading" label="Checking the Roads…" />;
}

export function GovernanceDrawer({
  state,
  gateway,
  invites,
  close,
  notice,
  refresh,
}: {
  state: GatewayState;
  gateway: ViewGateway;
  invites: HighwayInvite[];
  close: () => void;
  notice: Notice;
  refresh: () => Promise<unknown>;
}) {
  const { working, act } = useRoadAction(notice, refresh);
  const drawerRef = useRef<HTMLElement>(null);
  useModalFocus(drawerRef, close);
  const create = async () => {
    try {
      const invite = await gateway.createHighwayInvite(168);
      if (invite.inviteUrl) await copyInvite(invite.inviteUrl, "Invitation copied", notice);
      else notice("Invitation created");
      await refresh();
    } catch (failure) {
      notice(failureText(failure, "Road invitation could not be created"));
    }
  };
  const active = invites.filter((invite) => !invite.revokedAt && !invite.redeemedAt);
  return (
    <div className="road-drawer-backdrop" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <aside
        ref={drawerRef}
        className="road-drawer"
        role="dialog"
        aria-modal="true"
        aria-label="Road and City governance"
        tabIndex={-1}
      >
        <header>
          <div>
            <span className="eyebrow">GOVERNANCE</span>
            <h2>Agreements, Cities, and safety.</h2>
          </div>
          <button type="button" aria-label="Close governance" onClick={close}>
            <X size={16} aria-hidden="true" />
          </button>
        </header>
        <section>
          <header>
            <h3>Private invitations</h3>
            <button type="button" onClick={() => void create()}>
              Create
            </button>
          </header>
          {active.length ? (
            active.map((invite) => (
              <div key={invite.id} className="road-row">
                <span>
                  <strong>{invite.sourceTownName}</strong>
                  <br />
                  <small>Expires {localDateText(new Date(invite.expiresAt), { dateStyle: "medium" })}</small>
                </span>
                <div>
                  {invite.inviteUrl ? (
                    <button
                      type="button"
                      aria-label="Copy invitation"
                      onClick={() => void copyInvite(invite.inviteUrl, "Invitation copied", notice)}
                    >
                      <Copy size={16} aria-hidden="true" />
                    </button>
                  ) : null}
                  <button
                    type="button"
                    disabled={working !== ""}
                    onClick={() =>
                      void act(
                        `invite-${invite.id}`,
                        () => gateway.revokeHighwayInvite(invite.id),
                        "Invitation revoked",
                      )
                    }
                  >
                    Revoke invitation
                  </button>
                </div>
              </div>
            ))
          ) : (
            <p className="road-shelf-empty">No active Road invitations.</p>
          )}
        </section>
        <section>
          <h3>Highways</h3>
          {state.highways.map((road) => (
            <HighwayCard key={road.id} road={road} state={state} working={working} act={act} gateway={gateway} />
          ))}
        </section>
        <section>
          <h3>Cities</h3>
          {state.cities.length ? (
            state.cities.map((city) => (
              <CityPanel
                key={city.id}
                city={city}
                state={state}
                gateway={gateway}
                notice={notice}
                refresh={refresh}
                act={act}
              />
            ))
          ) : (
            <CityCharterCard state={state} gateway={gateway} notice={notice} refresh={refresh} />
          )}
        </section>
        <footer>Travel grants visitor access only. It never grants membership or Town administration.</footer>
      </aside>
    </div>
  );
}

const POLICY_TOGGLES: Array<[keyof ReturnType<typeof visitorPolicy>, string]> = [
  ["allowSharedPosts", "Shared posts"],
  ["allowEvents", "Events"],
  ["allowDirectory", "Directory"],
  ["allowStreams", "Town streams"],
  ["allowVoice", "Voice rooms"],
  ["allowGames", "Shared game"],
];

export function HighwayCard({
  road,
  state,
  working,
  act,
  gateway,
}: {
  road: Highway;
  state: GatewayState;
  working: string;
  act: Act;
  gateway: ViewGateway;
}) {
  const townId = state.town.id;
  const other = otherEnd(road, townId);
  const can = highwayActions(road, townId);
  const [editing, setEditing] = useState(false);
  const [policy, setPolicy] = useState(() => visitorPolicy(road, townId));
  const [rotating, setRotating] = useState(false);
  const [revoking, setRevoking] = useState(false);
  const busy = working !== "";
  const server = state.town.server;
  const toggleRoom = (id: string, on: boolean) =>
    setPolicy((current) => ({
      ...current,
      voiceRoomIds: on ? [...current.voiceRoomIds, id] : current.voiceRoomIds.filter((entry) => entry !== id),
    }));
  return (
    <article className="highway-card">
      <div className="highway-summary">
        <span className="highway-route" style={accentStyle(other.accent)}>
          <b>{initials(other.name)}</b>
          <i />
          <Route size={14} aria-hidden="true" />
          <i />
          YOU
        </span>
        <span>
          <small>{road.state.toUpperCase()}</small>
          <br />
          <strong>{other.name}</strong>
        </span>
        <div className="highway-actions">
          {can.approve ? (
            <button
              type="button"
              disabled={busy}
              onClick={() =>
                void act(`approve-${road.id}`, () => gateway.approveHighway(road.id), `Highway to ${other.name} opened`)
              }
            >
              Approve
            </button>
          ) : null}
          {can.pause ? (
            <button
              type="button"
              disabled={busy}
              onClick={() =>
                void act(
                  `pause-${road.id}`,
                  () => gateway.setHighwayState(road.id, "pause"),
                  `Highway to ${other.name} paused`,
                )
              }
            >
              Pause
            </button>
          ) : null}
          {can.reopen ? (
            <button
              type="button"
              disabled={busy}
              onClick={() =>
                void act(
                  `reopen-${road.id}`,
                  () => gateway.setHighwayState(road.id, "reopen"),
                  `Highway to ${other.name} reopened`,
                )
              }
            >
              Reopen
            </button>
          ) : null}
          <button
            type="button"
            aria-label={`Manage Highway to ${other.name}`}
            aria-expanded={editing}
            onClick={() => setEditing((open) => !open)}
          >
            <Settings2 size={16} aria-hidden="true" />
          </button>
        </div>
      </div>
      {editing ? (
        <div className="highway-policy">
          <strong>Visitors from {other.name}</strong>
          <p>Choose exactly what they can use in {state.town.name}.</p>
          <div className="policy-toggles">
            {POLICY_TOGGLES.map(([key, label]) => (
              <label key={key}>
                <input
                  type="checkbox"
                  checked={policy[key] as boolean}
                  onChange={(e) => setPolicy((current) => ({ ...current, [key]: e.target.checked }))}
                />
                {label}
              </label>
            ))}
          </div>
          {policy.allowVoice ? (
            <div className="policy-list">
              <span>VISITOR VOICE ROOMS</span>
              {state.town.voiceRooms.map((room) => (
                <label key={room.id}>
                  <input
                    type="checkbox"
                    checked={policy.voiceRoomIds.includes(room.id)}
                    onChange={(e) => toggleRoom(room.id, e.target.checked)}
                  />
                  {room.name}
                </label>
              ))}
            </div>
          ) : null}
          {policy.allowGames ? (
            <div className="policy-list">
              <span>SHARED GAME INSTANCES</span>
              <label>
                <input
                  type="checkbox"
                  checked={policy.gameInstanceIds.includes(server.id)}
                  onChange={(e) =>
                    setPolicy((current) => ({ ...current, gameInstanceIds: e.target.checked ? [server.id] : [] }))
                  }
                />
                {server.name}
              </label>
            </div>
          ) : null}
          <div className="road-form-actions">
            <button
              type="button"
              className="primary-button"
              disabled={busy}
              onClick={() =>
                void act(
                  `policy-${road.id}`,
                  () => gateway.updateHighwayPolicy(road.id, townId, policy),
                  "Highway visitor policy saved",
                )
              }
            >
              Save access
            </button>
            {policy.allowGames ? (
              <button type="button" onClick={() => setRotating((open) => !open)}>
                Emergency credential rotation
              </button>
            ) : null}
            {can.revoke ? (
              <button type="button" className="quiet-danger" onClick={() => setRevoking((open) => !open)}>
                Revoke Road
              </button>
            ) : null}
          </div>
          {policy.allowGames && rotating ? (
            <div className="road-form-actions">
              <small className="policy-warning">Players will need the new credential.</small>
              <button
                type="button"
                disabled={busy}
                onClick={() =>
                  void act(
                    `rotate-${road.id}`,
                    () => gateway.rotateGamePassword(null),
                    "Shared-game credential rotation queued",
                  )
                }
              >
                Rotate now
              </button>
            </div>
          ) : null}
          {can.revoke && revoking ? (
            <div className="road-form-actions">
              <small className="policy-warning">
                Revoking removes visitor access immediately and preserves the audit history.
              </small>
              <button
                type="button"
                className="quiet-danger"
                disabled={busy}
                onClick={() =>
                  void act(
                    `revoke-${road.id}`,
                    () => gateway.setHighwayState(road.id, "revoke"),
                    `Highway to ${other.name} revoked`,
                  )
                }
              >
                Revoke Road
              </button>
            </div>
          ) : null}
        </div>
      ) : null}
    </article>
  );
}

export function CityCharterCard({
  state,
  gateway,
  notice,
  refresh,
}: {
  state: GatewayState;
  gateway: ViewGateway;
  notice: Notice;
  refresh: () => Promise<unknown>;
}) {
  const canRepresent = hasPermission(state, "manage_city_representation");
  const [open, setOpen] = useState(false);
  const [name, setName] = useState("");
  const [charter, setCharter] = useState("");
  const [saving, setSaving] = useState(false);
  const active = state.highways.filter((road) => road.state === "active").length;
  const submit = async () => {
    if (saving) return;
    setSaving(true);
    try {
      await gateway.createCity(name.trim(), charter.trim());
      await refresh();
      notice(`${name.trim()} charter opened for ratification`);
      setOpen(false);
      setName("");
      setCharter("");
    } catch (failure) {
      notice(failureText(failure, "The City charter could not be created"));
    } finally {
      setSaving(false);
    }
  };
  return (
    <article className="city-charter-card">
      <p>
        <Landmark size={16} aria-hidden="true" /> A City begins when five Towns of one connected Road graph ratify a
        shared charter.
      </p>
      {canRepresent && !open ? (
        <button type="button" onClick={() => setOpen(true)}>
          Draft a City charter
        </button>
      ) : null}
      {open ? (
        <div className="road-form">
          <small>
            {active} active Road{active === 1 ? "" : "s"} from this Town. Formation is validated across the full graph.
          </small>
          <label>
            City name
            <input maxLength={80} value={name} onChange={(e) => setName(e.target.value)} />
          </label>
          <label>
            City charter
            <textarea
              maxLength={10_000}
              placeholder="Write the rights, responsibilities, and limits every Town will ratify…"
              value={charter}
              onChange={(e) => setCharter(e.target.value)}
            />
          </label>
          <div className="road-form-actions">
            <button type="button" onClick={() => setOpen(false)}>
              Cancel
            </button>
            <button
              type="button"
              className="primary-button"
              disabled={saving || !charterReady(name, charter)}
              onClick={() => void submit()}
            >
              Open ratification
            </button>
          </div>
        </div>
      ) : null}
    </article>
  );
}

const blankProposal = (): ProposalForm => ({
  kind: "routine",
  title: "",
  body: "",
  subjectTownId: "",
  office: "speaker",
  holderTownId: "",
});

export function CityPanel({
  city,
  state,
  gateway,
  notice,
  refresh,
  act,
}: {
  city: City;
  state: GatewayState;
  gateway: ViewGateway;
  notice: Notice;
  refresh: () => Promise<unknown>;
  act: Act;
}) {
  const canRepresent = hasPermission(state, "manage_city_representation");
  const [open, setOpen] = useState(false);
  const [proposals, setProposals] = useState<CityProposal[]>([]);
  const [loadingProposals, setLoadingProposals] = useState(false);
  const [proposing, setProposing] = useState(false);
  const [form, setForm] = useState<ProposalForm>(blankProposal);
  const [leaving, setLeaving] = useState(false);
  const loads = useRef(0);
  const activeTowns = city.towns.filter((entry) => entry.state === "active").length;
  const seat = city.council.find((entry) => entry.townId === state.town.id);
  const seated = seatedCouncil(city);
  const townName = (id: string) => city.towns.find((entry) => entry.town.id === id)?.town.name ?? id;

  useEffect(() => {
    if (!open) return;
    const ticket = ++loads.current;
    setLoadingProposals(true);
    gateway
      .listCityProposals(city.id)
      .then((list) => ticket === loads.current && setProposals(list))
      .catch(
        (failure) => ticket === loads.current && notice(failureText(failure, "City proposals could not be loaded")),
      )
      .finally(() => ticket === loads.current && setLoadingProposals(false));
    return () => void (loads.current += 1);
  }, [open, city.id, gateway]);

  const propose = async () => {
    try {
      const created = await gateway.createCityProposal(city.id, proposalInput(form, city));
      setProposals((list) => [created, ...list]);
      setProposing(false);
      setForm((current) => ({ ...current, title: "", body: "" }));
      notice("City proposal opened");
    } catch (failure) {
      notice(failureText(failure, "City proposal could not be created"));
    }
  };
  const vote = async (proposal: CityProposal, choice: string) => {
    try {
      const answer = await gateway.voteCityProposal(city.id, proposal.id, choice);
      setProposals((list) => list.map((entry) => (entry.id === answer.id ? answer : entry)));
      notice(`Vote recorded: ${choice}`);
    } catch (failure) {
      notice(failureText(failure, "Your vote could not be recorded"));
    }
  };
  const resolve = async (proposal: CityProposal) => {
    try {
      const answer = await gateway.resolveCityProposal(city.id, proposal.id);
      setProposals((list) => list.map((entry) => (entry.id === answer.id ? answer : entry)));
      await refresh();
      notice(`Proposal ${answer.state}`);
    } catch (failure) {
      notice(failureText(failure, "The proposal cannot be resolved yet"));
    }
  };

  return (
    <article className="city-card">
      <button type="button" className="city-summary" aria-expanded={open} onClick={() => setOpen((value) => !value)}>
        <small>{city.tier}</small>
        <strong>{city.name}</strong>
        <small>
          {activeTowns} Towns · {city.state}
        </small>
        <ChevronRight size={16} aria-hidden="true" className={open ? "open" : ""} />
      </button>
      {open ? (
        <>
          <p>{city.charter.body}</p>
          {city.graphRepairDeadline ? (
            <p className="city-warning">
              Road graph repair due {new Date(city.graphRepairDeadline).toLocaleDateString()}
            </p>
          ) : null}
          {city.provisionalUntil ? (
            <p className="city-warning">Provisional until {new Date(city.provisionalUntil).toLocaleDateString()}</p>
          ) : null}
          {city.state === "forming" ? (
            <button
              type="button"
              onClick={() => void act(`ratify-${city.id}`, () => gateway.ratifyCity(city.id), "Charter ratified")}
            >
              Ratify charter
            </button>
          ) : null}
          {canRepresent ? (
            <label className="road-form">
              YOUR COUNCIL REPRESENTATIVE
              <select
                value={seat?.representativeUserId ?? ""}
                onChange={(e) =>
                  e.target.value &&
                  void act(
                    `representative-${city.id}`,
                    () => gateway.appointCityRepresentative(city.id, e.target.value),
                    "Representative appointed",
                  )
                }
              >
                <option value="">Choose a member…</option>
                {state.town.memberships.map((membership) => (
                  <option key={membership.profileId} value={membership.profileId}>
                    {state.town.profiles.find((profile) => profile.id === membership.profileId)?.displayName ??
                      membership.profileId}
                  </option>
                ))}
              </select>
            </label>
          ) : null}
          <header className="road-form-actions">
            <h3>Council proposals</h3>
            {canRepresent ? (
              <button type="button" onClick={() => setProposing((value) => !value)}>
                Propose
              </button>
            ) : null}
          </header>
          {proposing ? (
            <div className="road-form">
              <label>
                Proposal type
                <select value={form.kind} onChange={(e) => setForm({ ...form, kind: e.target.value })}>
                  <Options list={PROPOSAL_KINDS} />
                </select>
              </label>
              {form.kind === "admission" || form.kind === "forced_removal" ? (
                <label>
                  Subject Town
                  <select
                    value={form.subjectTownId}
                    onChange={(e) => setForm({ ...form, subjectTownId: e.target.value })}
                  >
                    <option value="">Choose a Town…</option>
                    {city.towns.map((entry) => (
                      <option key={entry.town.id} value={entry.town.id}>
                        {entry.town.name}
                      </option>
                    ))}
                  </select>
                </label>
              ) : null}
              {form.kind === "office" ? (
                <>
                  <label>
                    City office
                    <select value={form.office} onChange={(e) => setForm({ ...form, office: e.target.value })}>
                      <Options list={CITY_OFFICES} />
                    </select>
                  </label>
                  <label>
                    Office holder Town
                    <select
                      value={form.holderTownId}
                      onChange={(e) => setForm({ ...form, holderTownId: e.target.value })}
                    >
                      <option value="">Choose a representative…</option>
                      {seated.map((entry) => (
                        <option key={entry.townId} value={entry.townId}>
                          {townName(entry.townId)}
                        </option>
                      ))}
                    </select>
                  </label>
                </>
              ) : null}
              <label>
                Proposal title
                <input value={form.title} onChange={(e) => setForm({ ...form, title: e.target.value })} />
              </label>
              <label>
                What should the council decide?
                <textarea value={form.body} onChange={(e) => setForm({ ...form, body: e.target.value })} />
              </label>
              <button
                type="button"
                className="primary-button"
                disabled={!proposalReady(form, city)}
                onClick={() => void propose()}
              >
                Open vote
              </button>
            </div>
          ) : null}
          {loadingProposals ? <small>Loading council work…</small> : null}
          {!loadingProposals && proposals.length === 0 ? <small>No council proposals yet.</small> : null}
          {proposals.map((proposal) => (
            <div key={proposal.id} className="city-proposal">
              <header>
                <span>{proposal.kind.replace(/_/g, " ")}</span>
                <strong>{proposal.title}</strong>
                <span>{proposal.state}</span>
              </header>
              <p>{proposal.body}</p>
              <small>
                {proposal.tally.yes} yes · {proposal.tally.no} no · {proposal.tally.abstain} abstain ·{" "}
                {proposal.tally.votesCast}/{proposal.tally.eligibleTowns} voted
              </small>
              {proposal.state === "open" && canRepresent ? (
                <div className="road-form-actions">
                  {["yes", "no", "abstain"].map((choice) => (
                    <button key={choice} type="button" onClick={() => void vote(proposal, choice)}>
                      {choice[0].toUpperCase() + choice.slice(1)}
                    </button>
                  ))}
                  <button type="button" onClick={() => void resolve(proposal)}>
                    Resolve
                  </button>
                </div>
              ) : null}
            </div>
          ))}
          {canRepresent ? (
            leaving ? (
              <div className="city-leave">
                <small>Leaving removes this Town’s council seat and City access. History is preserved.</small>
                <div className="road-form-actions">
                  <button type="button" onClick={() => setLeaving(false)}>
                    Keep our seat
                  </button>
                  <button
                    type="button"
                    className="quiet-danger"
                    onClick={() => void act(`leave-${city.id}`, () => gateway.leaveCity(city.id), `Left ${city.name}`)}
                  >
                    Leave City
                  </button>
                </div>
              </div>
            ) : (
              <button type="button" className="quiet-danger" onClick={() => setLeaving(true)}>
                Leave this City
              </button>
            )
          ) : null}
        </>
      ) : null}
    </article>
  );
}

/** The plain page of Highways, for a service without the Roads overview. */
export function LegacyRoads({ state, gateway, notice }: { state: GatewayState; gateway: ViewGateway; notice: Notice }) {
  const { working, act } = useRoadAction(notice);
  const [choice, setChoice] = useState("");
  const joined = new Set(
    state.highways.filter((road) => road.state !== "revoked").map((road) => otherEnd(road, state.town.id).id),
  );
  const towns = state.townDirectory.filter(
    (town) => !town.isCapital && town.id !== state.town.id && !joined.has(town.id),
  );
  return (
    <div className="roads-view view-stack">
      <PageHero
        eyebrow="ACROSS THE ROADS"
        title="Your Town can travel without becoming public."
        copy="Highways connect trusted Towns with destination-controlled visitor access."
        icon={Route}
      />
      <section className="roads-create card">
        <select aria-label="Connected Town" value={choice} onChange={(e) => setChoice(e.target.value)}>
          <option value="">Choose a connected Town…</option>
          {towns.map((town) => (
            <option key={town.id} value={town.id}>
              {town.name}
            </option>
          ))}
        </select>
        <button
          type="button"
          className="primary-button"
          disabled={!choice || working !== ""}
          onClick={() => void act("propose", () => gateway.proposeHighway(choice), "Highway proposal sent")}
        >
          Propose
        </button>
      </section>
      <section className="roads-section">
        <h3>
          <Users size={16} aria-hidden="true" /> Your trusted routes
        </h3>
        {state.highways.length ? (
          state.highways.map((road) => (
            <HighwayCard key={road.id} road={road} state={state} working={working} act={act} gateway={gateway} />
          ))
        ) : (
          <EmptyState
            icon={Route}
            title="No private Highways yet."
            copy="Start with one Town your people already know and trust."
          />
        )}
      </section>
    </div>
  );
}
