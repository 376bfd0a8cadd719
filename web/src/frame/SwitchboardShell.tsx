// The layout around every destination: chrome, rail or phone bar, work area, presence and voice strip.
import { Bell, ChevronDown, Landmark, MicVocal, Search, Settings, X } from "lucide-react";
import {
  Component,
  memo,
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type ReactNode,
} from "react";
import type { GatewayState, ViewGateway } from "../gateway";
import { Avatar, BrandSymbol, VoiceButtons } from "../kit";
import { layoutSize, voiceStripStatus } from "./layout";
import {
  destinationsFor,
  homeAndCapital,
  phoneDestinations,
  townCrest,
  unreadNotificationCount,
  type Destination,
} from "./navigation";
import { FocusLayoutContext } from "../kit/focusLayout";
import "./focus.css";
import { PresencePanel } from "./PresencePanel";
import { HomeOrCapitalButton, ShellSheets } from "./sheets";
import { useNavigation, type Navigation } from "./useNavigation";

export interface SwitchboardShellProps {
  state: GatewayState;
  gateway: ViewGateway;
  notice: (message: string) => void;
  children?: ReactNode;
  alerts?: ReactNode;
  overlays?: ReactNode;
  onDemo: () => void;
  signOut: () => Promise<void>;
  reload: () => void;
}

function useWindowWidth(): number {
  const [width, setWidth] = useState(() => window.innerWidth);
  useEffect(() => {
    const onResize = () => setWidth(window.innerWidth);
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  return width;
}

/** Every scroll of the page is remembered per place; returning to a place restores its offset. */
function useScrollMemory(key: string) {
  const ref = useRef<HTMLDivElement>(null);
  const offsets = useRef(new Map<string, number>());
  const shown = useRef(key);
  // Where the page is scrolled now, as its scroll events (clamping included) last said.
  const current = useRef(0);
  // Writing the offset lays the page out there and then: only when it moves.
  const moveTo = useCallback((offset: number) => {
    const page = ref.current;
    if (!page || offset === current.current) return;
    page.scrollTop = offset;
    current.current = page.scrollTop;
  }, []);
  // A place that starts at the top goes there before its content replaces the old one, while the old
  // content's layout still holds: the new content is then laid out once, by the next frame.
  const beforePlace = useCallback(
    (next: string) => {
      if ((offsets.current.get(next) ?? 0) === 0) moveTo(0);
    },
    [moveTo],
  );
  useLayoutEffect(() => {
    if (shown.current === key) return;
    shown.current = key;
    moveTo(offsets.current.get(key) ?? 0);
  }, [key, moveTo]);
  const onScroll = () => {
    if (!ref.current) return;
    current.current = ref.current.scrollTop;
    offsets.current.set(shown.current, current.current);
  };
  return { ref, onScroll, beforePlace };
}

/** Tells `before` of a new place ahead of any change React makes to the page for it. */
class PlaceChange extends Component<{ place: string; before: (place: string) => void; children: ReactNode }> {
  getSnapshotBeforeUpdate(previous: Readonly<{ place: string }>) {
    if (previous.place !== this.props.place) this.props.before(this.props.place);
    return null;
  }
  componentDidUpdate() {}
  render() {
    return this.props.children;
  }
}

/**
 * Equal props for the shell's parts that do not show the current view: every prop the same, and in `state`
 * every field but `currentView` (the snapshots share what did not change, so a view switch skips them).
 */
function sameBesidesView<P extends { state: GatewayState }>(before: P, after: P): boolean {
  const keys = Object.keys(after) as Array<keyof P>;
  if (keys.length !== Object.keys(before).length) return false;
  if (keys.some((key) => key !== "state" && !Object.is(before[key], after[key]))) return false;
  const fields = Object.keys(after.state) as Array<keyof GatewayState>;
  return (
    fields.length === Object.keys(before.state).length &&
    fields.every((field) => field === "currentView" || Object.is(before.state[field], after.state[field]))
  );
}

const ShellPresence = memo(PresencePanel, sameBesidesView);

const INERT_CHILDREN = ":scope > .sw-chrome, :scope > nav, :scope > main, :scope > .sw-presence-slot, :scope > footer";

interface RailItemProps {
  id: string;
  label: string;
  icon: Destination["icon"];
  current: boolean;
  unread: number;
  go: Navigation["goToDestination"];
}

// One destination: a switch redraws only the two whose `current` changed.
const RailItem = memo(function RailItem({ id, label, icon: Icon, current, unread, go }: RailItemProps) {
  return (
    <li>
      <button
        type="button"
        className={id === "messages" ? "sw-secondary-nav" : undefined}
        aria-label={label}
        aria-current={current ? "page" : undefined}
        onClick={() => void go(id)}
      >
        <Icon size={18} aria-hidden="true" />
        <span>{label}</span>
        {/* The count is drawn, not named: the button answers to its visible label. */}
        {unread > 0 ? <b className="sw-count" data-count={unread} aria-hidden="true" /> : null}
      </button>
    </li>
  );
});

interface RailEdgeProps {
  state: GatewayState;
  setOpenSheet: Navigation["setOpenSheet"];
  goToDestination: Navigation["goToDestination"];
  travelToTown: Navigation["travelToTown"];
  travelling: boolean;
}

// The Town switch above the destinations: the same whatever the current view.
const RailTown = memo(function RailTown({ state, setOpenSheet }: Pick<RailEdgeProps, "state" | "setOpenSheet">) {
  const town = state.town;
  return (
    <button type="button" className="sw-town-switch" title={town.name} onClick={() => setOpenSheet("travel")}>
      <span className="sr-only">Open the travel menu: </span>
      <span className="sw-crest" aria-hidden="true">
        {town.isCapital ? <Landmark size={18} /> : townCrest(town.name)}
      </span>
      <span className="sw-town-name">
        <strong>{town.name}</strong>
        <small>{town.isCapital ? "Network Hub" : "Private Town"}</small>
      </span>
      <ChevronDown size={16} aria-hidden="true" className="sw-town-chevron" />
    </button>
  );
}, sameBesidesView);

// Travel home or to the Capital, settings and the account below the destinations.
const RailFooter = memo(function RailFooter({
  state,
  setOpenSheet,
  goToDestination,
  travelToTown,
  travelling,
}: RailEdgeProps) {
  const me = state.town.profiles.find((profile) => profile.id === state.currentProfileId);
  return (
    <>
      <HomeOrCapitalButton
        state={state}
        nav={{ travelling, travelToTown }}
        className="sw-secondary-nav sw-travel-home"
      />
      <div className="sw-nav-footer">
        <button type="button" onClick={() => setOpenSheet("settings")}>
          <Settings size={18} aria-hidden="true" />
          <span className="sw-nav-label">Settings & tools</span>
        </button>
        {me ? (
          <button type="button" className="sw-account" onClick={() => void goToDestination("settings")}>
            <Avatar profile={me} size="sm" />
            <span className="sw-nav-label">
              <strong>{me.displayName}</strong>
              <small>Account & devices</small>
            </span>
          </button>
        ) : null}
      </div>
    </>
  );
}, sameBesidesView);

function Rail({ state, nav }: { state: GatewayState; nav: Navigation }) {
  return (
    <nav className="sw-nav" aria-label="Town destinations">
      <RailTown state={state} setOpenSheet={nav.setOpenSheet} />
      <ul className="sw-nav-list">
        {destinationsFor(state.town.isCapital).map(({ id, label, icon }) => (
          <RailItem
            key={id}
            id={id}
            label={label}
            icon={icon}
            current={id === "watch" ? state.voice.streamViewerOpen === true : state.currentView === id}
            unread={id === "messages" ? (state.directUnreadCount ?? 0) : 0}
            go={nav.goToDestination}
          />
        ))}
      </ul>
      <RailFooter
        state={state}
        setOpenSheet={nav.setOpenSheet}
        goToDestination={nav.goToDestination}
        travelToTown={nav.travelToTown}
        travelling={nav.travelling}
      />
    </nav>
  );
}

function PhoneBar({ state, nav }: { state: GatewayState; nav: Navigation }) {
  const unreadNotes = unreadNotificationCount(state) > 0;
  return (
    <nav className="sw-phone-nav" aria-label="Primary destinations">
      {phoneDestinations(state.town.isCapital, nav.hand).map(({ id, label, icon: Icon }) => {
        const more = id === "more";
        const dot = more ? unreadNotes : id === "messages" && (state.directUnreadCount ?? 0) > 0;
        return (
          <button
            key={id}
            type="button"
            aria-label={label}
            aria-current={!more && !nav.peopleOpen && state.currentView === id ? "page" : undefined}
            aria-expanded={more ? nav.openSheet === "more" : undefined}
            onClick={() => (more ? nav.setOpenSheet("more") : void nav.goToDestination(id))}
          >
            <Icon size={24} aria-hidden="true" />
            <span>{label}</span>
            {dot ? <i className="sw-unread-dot" aria-label="Unread activity" /> : null}
          </button>
        );
      })}
    </nav>
  );
}

interface ChromeProps {
  state: GatewayState;
  narrow: boolean;
  goToDestination: Navigation["goToDestination"];
  setOpenSheet: Navigation["setOpenSheet"];
}

const Chrome = memo(function Chrome({ state, narrow, goToDestination, setOpenSheet }: ChromeProps) {
  const town = state.town;
  if (narrow) {
    return (
      <div className="sw-chrome">
        <button type="button" className="sw-phone-town" title={town.name} onClick={() => setOpenSheet("travel")}>
          <span className="sr-only">Open the travel menu: </span>
          <BrandSymbol size={28} />
          <span>
            <strong>{town.name}</strong>
            <small>
              {state.experienceMode === "prototype"
                ? "Offline demo"
                : town.isCapital
                  ? "Quillora Capital"
                  : "Private Town"}
            </small>
          </span>
          <ChevronDown size={18} aria-hidden="true" />
        </button>
      </div>
    );
  }
  const unread = unreadNotificationCount(state);
  return (
    <div className="sw-chrome">
      <button
        type="button"
        className="sw-brand"
        aria-label="Quillora: return to Tonight"
        onClick={() => void goToDestination(town.isCapital ? "capital-home" : "tonight")}
      >
        <BrandSymbol size={26} />
        <span>Quillora</span>
      </button>
      <button
        type="button"
        className="sw-jumper"
        aria-label="Find a place"
        aria-keyshortcuts="Control+k Meta+k"
        onClick={() => setOpenSheet("travel")}
      >
        <Search size={16} aria-hidden="true" />
        <span>Find a place</span>
        <kbd data-keys="Ctrl K" aria-hidden="true" />
      </button>
      <button
        type="button"
        className="sw-notification-button"
        aria-label={unread > 0 ? `Notifications, ${unread} unread` : "Notifications"}
        onClick={() => setOpenSheet("notifications")}
      >
        <Bell size={18} aria-hidden="true" />
        {unread > 0 ? <b>{unread}</b> : null}
      </button>
    </div>
  );
}, sameBesidesView);

interface VoiceStripProps {
  state: GatewayState;
  gateway: ViewGateway;
  goToDestination: Navigation["goToDestination"];
  run: Navigation["run"];
  hidden: boolean;
}

const VoiceStrip = memo(function VoiceStrip({ state, gateway, goToDestination, run, hidden }: VoiceStripProps) {
  const strip = voiceStripStatus(state);
  const disconnected = state.voice.connection === "disconnected";
  const simulated = state.experienceMode === "prototype" ? " · Simulated voice" : "";
  return (
    <footer className="sw-voice-strip" hidden={hidden}>
      <span className={strip.connected ? "sw-connection-dot connected" : "sw-connection-dot"} aria-hidden="true" />
      <div className="sw-voice-identity">
        {/* On a phone the state moves to the second line, so the room's name keeps the first. */}
        <strong>
          {disconnected ? (
            "Voice not connected"
          ) : (
            <>
              <span className="sw-strip-state">{strip.status} · </span>
              {strip.room}
            </>
          )}
        </strong>
        <small>
          {disconnected ? null : <span className="sw-strip-state-narrow">{strip.status} · </span>}
          {disconnected ? state.town.name : strip.town}
          {simulated}
        </small>
      </div>
      {disconnected ? (
        <button type="button" onClick={() => void goToDestination("voice")}>
          <MicVocal size={17} aria-hidden="true" />
          Rooms
        </button>
      ) : (
        <div className="sw-voice-actions">
          <VoiceButtons
            state={state}
            gateway={{
              setMuted: (m) => run(() => gateway.setMuted(m)),
              setDeafened: (d) => run(() => gateway.setDeafened(d)),
            }}
            compact
            disabled={!strip.connected}
          />
          <button type="button" className="sw-leave" onClick={() => void run(() => gateway.leaveVoice())}>
            <X size={17} aria-hidden="true" />
            <span className="sw-leave-label">Leave</span>
          </button>
        </div>
      )}
    </footer>
  );
}, sameBesidesView);

export function SwitchboardShell({
  state,
  gateway,
  notice,
  children,
  alerts,
  overlays,
  onDemo,
  signOut,
  reload,
}: SwitchboardShellProps) {
  const nav = useNavigation(state, gateway, notice);
  const width = useWindowWidth();
  const scale = state.uiScale || 1;
  const size = layoutSize(width, scale, state.sidebarPreference ?? "auto");
  const narrow = size === "narrow";
  const town = state.town;
  const rootRef = useRef<HTMLDivElement>(null);
  const place = `${town.id}:${String(state.currentView)}`;
  const scroll = useScrollMemory(place);
  const viewerOpen = state.voice.streamViewerOpen === true;
  const [focused, setFocused] = useState(false);

  useEffect(() => {
    document.body.classList.add("switchboard-active");
    return () => document.body.classList.remove("switchboard-active");
  }, []);

  // Notices placed outside the shell move clear of what a focused view docks at the window's bottom.
  useEffect(() => {
    document.body.classList.toggle("switchboard-focus", focused);
    return () => document.body.classList.remove("switchboard-focus");
  }, [focused]);

  // Nothing behind the Watch overlay takes focus or clicks while it is open.
  useEffect(() => {
    const root = rootRef.current;
    if (!root || !viewerOpen) return;
    const children = Array.from(root.querySelectorAll(INERT_CHILDREN));
    for (const child of children) child.setAttribute("inert", "");
    return () => {
      for (const child of children) child.removeAttribute("inert");
    };
  }, [viewerOpen]);

  const { home } = homeAndCapital(state);
  const disconnected = state.voice.connection === "disconnected";
  const style = { zoom: scale, "--sw-scale": scale } as CSSProperties;

  return (
    <div
      ref={rootRef}
      className={`switchboard-shell density-${state.uiDensity || "comfortable"}`}
      data-size={size}
      data-hand={nav.hand}
      data-scope={town.isCapital ? "capital" : "town"}
      data-people={nav.peopleOpen ? "true" : "false"}
      data-focus={focused ? "true" : "false"}
      style={style}
    >
      <Chrome state={state} narrow={narrow} goToDestination={nav.goToDestination} setOpenSheet={nav.setOpenSheet} />
      {narrow ? <PhoneBar state={state} nav={nav} /> : <Rail state={state} nav={nav} />}
      <main className="sw-work" hidden={narrow && nav.peopleOpen}>
        <h1 className="sr-only">
          {[
            destinationsFor(town.isCapital).find(({ id }) => id === state.currentView)?.label,
            town.isCapital ? "Quillora Capital" : town.name,
          ]
            .filter(Boolean)
            .join(" · ")}
        </h1>
        <div className="sw-context">
          <span>
            Browsing <b>{town.isCapital ? "Quillora Capital" : town.name}</b>
          </span>
          <span>Home {home?.name ?? town.name}</span>
          {state.experienceMode === "prototype" ? <span className="sw-demo-label">Offline demo</span> : null}
        </div>
        {/* Reachable by keyboard even where a page has nothing to focus, so its scroll works from the keys. */}
        <div className="sw-page-scroll" ref={scroll.ref} onScroll={scroll.onScroll} tabIndex={0}>
          {alerts}
          {nav.travelError && !nav.openSheet ? (
            <p className="sw-error" role="alert">
              {nav.travelError}
            </p>
          ) : null}
          <PlaceChange place={place} before={scroll.beforePlace}>
            <FocusLayoutContext.Provider value={setFocused}>{children}</FocusLayoutContext.Provider>
          </PlaceChange>
        </div>
      </main>
      <div className="sw-presence-slot" hidden={narrow && !nav.peopleOpen}>
        <ShellPresence key={town.id} state={state} gateway={gateway} notice={notice} />
      </div>
      <VoiceStrip
        state={state}
        gateway={gateway}
        goToDestination={nav.goToDestination}
        run={nav.run}
        hidden={narrow && disconnected}
      />
      <ShellSheets state={state} gateway={gateway} nav={nav} onDemo={onDemo} signOut={signOut} reload={reload} />
      {overlays}
    </div>
  );
}
