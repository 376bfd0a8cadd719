// Game Spaces: the current Town's campaign tables. A shelf of tables and one open table with five tabs —
// the shared tabletop with sessions, dice and initiative; the log; the party; handouts; and the campaign
// memory. Everything goes through the gateway; the view keeps only what is on screen.
import { ChevronRight, Crown, Dices, ExternalLink, Flame, Plus, Users } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type CSSProperties } from "react";
import type { CampaignTable, GameSpace } from "../../community/records";
import {
  SPACE_DESTINATION_EVENT,
  failureText,
  spaceDestinationFor,
  type GatewayState,
  type ViewGateway,
} from "../../gateway";
import { openWithoutReferrer, relativeTime, useAction } from "../../kit";
import { openExternalUrl } from "../../platform/desktop";
import type { ViewProps } from "../shared/types";
import { isConnected, isSeated, openOutsideLink, seatButtonLabel, spaceSentences } from "./rules";
import { SessionMemoryPanel } from "./SessionMemoryPanel";
import { CreateTableDialog, PlanSessionDialog } from "./TableDialogs";
import { TableHandoutsPanel } from "./TableHandoutsPanel";
import { TableCommandBar } from "./TableLogPanel";
import { TablePartyPanel } from "./TablePartyPanel";
import { TableSessionPanel } from "./TableSessionPanel";
import { TabletopPanel } from "./tabletop/TabletopPanel";
import "./spaces.css";

export type TableTab = "table" | "log" | "party" | "handouts" | "history";

const pageOpeners = {
  openExternal: openExternalUrl,
  openWindow: openWithoutReferrer,
};

/** Opens a member-supplied link; false when the window was refused. */
export const openTableLink = (url: string) => openOutsideLink(url, pageOpeners);

/** The table the user is reading has nothing unread, on the shelf and in its Log tab. */
const readSpace = (space: GameSpace): GameSpace => (space.unreadCount === 0 ? space : { ...space, unreadCount: 0 });
const readTable = (table: CampaignTable): CampaignTable => ({ ...table, space: readSpace(table.space) });

function StateIcon({ state }: { state: string }) {
  const Icon = state === "live" ? Flame : state === "gathering" ? Users : Dices;
  return (
    <span className={`space-state-icon state-${state}`} aria-hidden="true">
      <Icon size={20} />
    </span>
  );
}

export function CampaignTableView({
  table,
  state,
  gateway,
  tab,
  setTab,
  notice,
  refresh,
  onSchedule,
  onTabletopFocus,
  onTabletopInspector,
}: {
  table: CampaignTable;
  state: GatewayState;
  gateway: ViewGateway;
  tab: TableTab;
  setTab: (tab: TableTab) => void;
  notice: (message: string) => void;
  refresh: () => void;
  onSchedule: () => void;
  onTabletopFocus?: (focused: boolean) => void;
  onTabletopInspector?: (open: boolean) => void;
}) {
  const space = table.space;
  const connected = isConnected(state, space);
  const seated = isSeated(table, state.currentProfileId);
  const can = (permission: string) => table.permissions.includes(permission);
  const seat = useAction(notice);
  const demo = state.communityConnection === "local";
  const withTabletop = table.tabletopEnabled || demo;

  const join = () =>
    seat.run(
      async () => {
        if (!space.voiceRoomId) {
          notice("This archived Table no longer owns a voice room");
          return;
        }
        if (!seated) await gateway.joinGameSpace(space.id);
        await gateway.joinVoice(space.voiceRoomId);
        if (!seated) refresh();
        notice(connected ? `${space.voiceRoomName} is already connected` : `Joined ${space.name}`);
      },
      { fallback: "Voice could not connect" },
    );

  const openVtt = async () => {
    try {
      if (!(await openTableLink(space.externalVttUrl))) throw new Error(spaceSentences.linkBlocked);
    } catch (error) {
      notice(failureText(error, "The external Table could not open"));
    }
  };

  const tabs: [TableTab, string][] = [
    ["table", "Table"],
    ["log", "Log"],
    ["party", "Party"],
    ["handouts", "Handouts"],
    ["history", "History"],
  ];
  const sessionPanel = (
    <TableSessionPanel
      table={table}
      state={state}
      gateway={gateway}
      can={can}
      notice={notice}
      refresh={refresh}
      onSchedule={onSchedule}
    />
  );

  return (
    <article className={`table-view state-${space.state}`}>
      <header className="table-hero">
        <span className="table-crest" aria-hidden="true">
          <Crown size={26} />
          <small>{space.gameSystem || "CAMPAIGN"}</small>
        </span>
        <div className="table-hero-copy">
          <p className="eyebrow">
            {space.state.toUpperCase()} · {space.voiceRoomName || "ARCHIVED"}
          </p>
          <h2>{space.name}</h2>
          <p className="table-description">
            {space.description || "A persistent home for this campaign and the people playing it."}
          </p>
          <div className="table-chips">
            <span className="table-pill">{space.currentScene || "No current scene"}</span>
            <span className="table-pill">
              {table.members.length} / {space.seatLimit} seats
            </span>
            {space.nextSession && <span className="table-pill">{relativeTime(space.nextSession.startsAt)}</span>}
          </div>
        </div>
        <div className="table-hero-actions">
          <button type="button" className="primary-button" disabled={seat.busy} onClick={() => void join()}>
            {seatButtonLabel(connected, seated)}
          </button>
          {space.externalVttUrl && (
            <button type="button" className="secondary-button" onClick={() => void openVtt()}>
              <ExternalLink size={15} aria-hidden="true" />
              {space.externalVttLabel || "Open VTT"}
            </button>
          )}
        </div>
      </header>

      <div className="table-tabs" role="tablist" aria-label="Table sections">
        {tabs.map(([id, label]) => (
          <button key={id} type="button" role="tab" aria-selected={tab === id} onClick={() => setTab(id)}>
            {label}
            {id === "log" && space.unreadCount > 0 && <span className="table-unread">{space.unreadCount}</span>}
          </button>
        ))}
      </div>

      <div className="table-tab-body" role="tabpanel">
        {tab === "table" &&
          (withTabletop ? (
            <>
              <TabletopPanel
                key={`${state.currentProfileId}:${state.town.id}:${space.id}`}
                gateway={gateway}
                townId={state.town.id}
                table={table}
                userId={state.currentProfileId}
                demo={demo}
                onFocusChange={onTabletopFocus}
                onInspectorChange={onTabletopInspector}
              />
              <details className="table-tray">
                <summary>Dice, initiative &amp; next session</summary>
                {sessionPanel}
              </details>
            </>
          ) : (
            sessionPanel
          ))}
        {tab === "log" && (
          <TableCommandBar
            table={table}
            gateway={gateway}
            canWrite={can("write_log")}
            canGm={can("manage_space")}
            notice={notice}
            refresh={refresh}
          />
        )}
        {tab === "party" && (
          <TablePartyPanel
            key={space.id}
            table={table}
            state={state}
            gateway={gateway}
            notice={notice}
            refresh={refresh}
          />
        )}
        {tab === "handouts" && (
          <TableHandoutsPanel
            table={table}
            gateway={gateway}
            canManage={can("manage_handouts")}
            notice={notice}
            refresh={refresh}
            openLink={openTableLink}
          />
        )}
        {tab === "history" && (
          <SessionMemoryPanel
            key={space.id}
            table={table}
            state={state}
            gateway={gateway}
            canManage={can("manage_space")}
            canPublish={can("publish_to_town")}
            notice={notice}
            refresh={refresh}
          />
        )}
      </div>
    </article>
  );
}

export default function GameSpacesView({ state, gateway, notice = () => {} }: ViewProps) {
  const town = state.town;
  const [spaces, setSpaces] = useState<GameSpace[]>([]);
  const [openId, setOpenId] = useState<string | null>(null);
  const [table, setTable] = useState<CampaignTable | null>(null);
  const [tab, setTab] = useState<TableTab>("table");
  const [loading, setLoading] = useState(true);
  const [listError, setListError] = useState("");
  const [creating, setCreating] = useState(false);
  const [planning, setPlanning] = useState(false);
  const [focused, setFocused] = useState(false);
  const [inspecting, setInspecting] = useState(false);
  const loads = useRef(0);
  const openRef = useRef<string | null>(null);
  const noticeRef = useRef(notice);
  noticeRef.current = notice;

  const markRead = useCallback(
    (spaceId: string) => {
      gateway.setGameSpaceRead(spaceId, new Date().toISOString()).catch(() => undefined);
      setSpaces((list) => list.map((space) => (space.id === spaceId ? readSpace(space) : space)));
    },
    [gateway],
  );

  const load = useCallback(
    async (wanted?: string) => {
      const number = ++loads.current;
      setLoading(true);
      setListError("");
      try {
        const list = await gateway.listGameSpaces();
        if (number !== loads.current) return;
        setSpaces(list);
        const target = wanted ?? openRef.current ?? list[0]?.id;
        if (target && list.some((space) => space.id === target)) {
          const opened = await gateway.getCampaignTable(target);
          if (number !== loads.current) return;
          openRef.current = target;
          setOpenId(target);
          setTable(readTable(opened));
          markRead(target);
        } else {
          openRef.current = null;
          setOpenId(null);
          setTable(null);
        }
      } catch (error) {
        if (number === loads.current) setListError(failureText(error, "Game Spaces are unavailable"));
      } finally {
        if (number === loads.current) setLoading(false);
      }
    },
    [gateway, markRead],
  );

  useEffect(() => {
    openRef.current = null;
    setSpaces([]);
    setOpenId(null);
    setTable(null);
    setCreating(false);
    setPlanning(false);
    void load(spaceDestinationFor(town.id));
    const onDestination = () => void load(spaceDestinationFor(town.id));
    window.addEventListener(SPACE_DESTINATION_EVENT, onDestination);
    return () => {
      loads.current += 1;
      window.removeEventListener(SPACE_DESTINATION_EVENT, onDestination);
    };
  }, [load, town.id, state.currentProfileId]);

  const open = async (spaceId: string) => {
    const number = ++loads.current;
    openRef.current = spaceId;
    setOpenId(spaceId);
    setLoading(true);
    try {
      const opened = await gateway.getCampaignTable(spaceId);
      if (number !== loads.current) return;
      setTable(readTable(opened));
      setTab("table");
      markRead(spaceId);
    } catch (error) {
      if (number === loads.current) noticeRef.current(failureText(error, "That Game Space could not open"));
    } finally {
      if (number === loads.current) setLoading(false);
    }
  };

  const refresh = useCallback(() => void load(openRef.current ?? undefined), [load]);
  const shown = table && table.space.townId === town.id ? table : null;
  const withTabletop = !!shown && tab === "table" && (shown.tabletopEnabled || state.communityConnection === "local");
  const pageClass = [
    "spaces-page",
    withTabletop ? "has-tabletop" : "",
    withTabletop && focused ? "is-board-focused" : "",
    withTabletop && focused && inspecting ? "is-inspecting" : "",
  ]
    .filter(Boolean)
    .join(" ");

  return (
    <section className={pageClass} aria-label="Game Spaces" style={{ "--town-accent": town.accent } as CSSProperties}>
      <header className="spaces-heading">
        <div>
          <p className="eyebrow">GAME SPACES</p>
          <h2>A place at the table.</h2>
          <p className="muted">Your campaign, people, and next session.</p>
        </div>
        <button type="button" className="primary-button" disabled={town.isCapital} onClick={() => setCreating(true)}>
          <Plus size={16} aria-hidden="true" />
          Open a Campaign Table
        </button>
      </header>

      <section className="spaces-shelf" aria-label="Your Game Spaces">
        <p className="eyebrow">
          YOUR GAME SPACES <span>{spaces.length} active</span>
        </p>
        {spaces.length === 0 && !loading ? (
          <button type="button" className="spaces-first" disabled={town.isCapital} onClick={() => setCreating(true)}>
            <strong>Open the first Table</strong>
            <span>Bind one Town voice room and invite the party in.</span>
          </button>
        ) : (
          <div className="spaces-row">
            {spaces.map((space) => (
              <button
                key={space.id}
                type="button"
                className={`space-card${space.id === openId ? " is-open" : ""}`}
                aria-current={space.id === openId ? "true" : undefined}
                onClick={() => void open(space.id)}
              >
                <StateIcon state={space.state} />
                <span className="space-card-copy">
                  <strong>{space.name}</strong>
                  <small>
                    {space.gameSystem || "Campaign Table"} · {space.voiceRoomName}
                  </small>
                  <small>{space.currentScene || space.nextSession?.title || "Quiet table"}</small>
                </span>
                {space.unreadCount > 0 && <span className="space-unread">{space.unreadCount}</span>}
                <ChevronRight size={16} aria-hidden="true" />
              </button>
            ))}
          </div>
        )}
      </section>

      {listError && (
        <div className="spaces-error" role="alert">
          <span>{listError}</span>
          <button type="button" className="secondary-button" onClick={() => void load(openRef.current ?? undefined)}>
            Try again
          </button>
        </div>
      )}

      {loading && !shown ? (
        <p className="muted">Opening the table…</p>
      ) : (
        shown && (
          <CampaignTableView
            table={shown}
            state={state}
            gateway={gateway}
            tab={tab}
            setTab={setTab}
            notice={notice}
            refresh={refresh}
            onSchedule={() => setPlanning(true)}
            onTabletopFocus={setFocused}
            onTabletopInspector={setInspecting}
          />
        )
      )}

      {creating && (
        <CreateTableDialog
          state={state}
          gateway={gateway}
          spaces={spaces}
          onClose={() => setCreating(false)}
          onCreated={(created) => {
            setCreating(false);
            void load(created.space.id);
            notice(`${created.space.name} is ready`);
          }}
        />
      )}
      {planning && shown && (
        <PlanSessionDialog
          gateway={gateway}
          table={shown}
          onClose={() => setPlanning(false)}
          onCreated={() => {
            setPlanning(false);
            void load(shown.space.id);
            notice("Session added to the Table and Town calendar");
          }}
        />
      )}
    </section>
  );
}
