// The shell's sheets: More, Find a place, Settings & tools, Town activity and the empty Watch sheet.
import {
  Hand as HandIcon,
  History,
  Landmark,
  LogOut,
  MonitorPlay,
  Package,
  Search,
  Settings,
  ShieldCheck,
  Users,
} from "lucide-react";
import { useRef, type KeyboardEvent } from "react";
import { hasPermission, memberToolPermissions } from "../community/permissions";
import type { GatewayState, ViewGateway } from "../gateway";
import { Sheet } from "../kit";
import {
  destinationsFor,
  homeAndCapital,
  moreDestinations,
  unreadNotificationCount,
  unreadSuffix,
  visibleNotifications,
  type Destination,
  type Hand,
} from "./navigation";
import type { Navigation } from "./useNavigation";

export interface SheetContext {
  state: GatewayState;
  gateway: ViewGateway;
  nav: Navigation;
  onDemo: () => void;
  signOut: () => Promise<void>;
  reload: () => void;
}

export function HandChoice({ hand, onChange }: { hand: Hand; onChange: (hand: Hand) => void }) {
  return (
    <fieldset className="sw-hand-choice">
      <legend>One-handed use</legend>
      <div>
        {(["left", "right"] as const).map((value) => (
          <button key={value} type="button" aria-pressed={hand === value} onClick={() => onChange(value)}>
            <HandIcon size={18} aria-hidden="true" />
            {value === "left" ? "Left hand" : "Right hand"}
          </button>
        ))}
      </div>
      <p className="sw-muted">Moves your everyday controls toward your thumb. Saved on this device.</p>
    </fieldset>
  );
}

function TravelError({ text }: { text: string }) {
  return text ? (
    <p className="sw-error" role="alert">
      {text}
    </p>
  ) : null;
}

/** "Capital" inside a Town, "Return home" inside the Capital, when that Town exists. */
export function HomeOrCapitalButton({
  state,
  nav,
  className,
}: {
  state: GatewayState;
  nav: Pick<Navigation, "travelling" | "travelToTown">;
  className?: string;
}) {
  const { home, capital } = homeAndCapital(state);
  const target = state.town.isCapital ? home : capital;
  if (!target) return null;
  return (
    <button
      type="button"
      className={className}
      disabled={nav.travelling}
      onClick={() => void nav.travelToTown(target.id)}
    >
      <Landmark size={18} aria-hidden="true" />
      <span>{state.town.isCapital ? "Return home" : "Capital"}</span>
    </button>
  );
}

function MoreSheet({ state, nav, onClose }: SheetContext & { onClose: () => void }) {
  const unread = unreadNotificationCount(state);
  return (
    <Sheet title="More" onClose={onClose}>
      <HandChoice hand={nav.hand} onChange={nav.setHand} />
      <div className="sw-phone-menu">
        {moreDestinations(state.town.isCapital).map(({ id, label, icon: Icon }) => (
          <button
            key={id}
            type="button"
            aria-current={state.currentView === id ? "page" : undefined}
            onClick={() => void nav.goToDestination(id)}
          >
            <Icon size={24} aria-hidden="true" />
            <span>{label}</span>
          </button>
        ))}
      </div>
      <div className="sw-sheet-actions">
        <button
          type="button"
          onClick={() => {
            nav.setOpenSheet(null);
            nav.setPeopleOpen(!nav.peopleOpen);
          }}
        >
          {nav.peopleOpen ? "Back to page" : "Presence"}
        </button>
        <button type="button" onClick={() => nav.setOpenSheet("notifications")}>
          Notifications{unreadSuffix(unread)}
        </button>
        <button type="button" onClick={() => nav.setOpenSheet("travel")}>
          Find a place
        </button>
        <button type="button" onClick={() => nav.setOpenSheet("settings")}>
          Settings & tools
        </button>
        <HomeOrCapitalButton state={state} nav={nav} />
      </div>
      <TravelError text={nav.travelError} />
    </Sheet>
  );
}

function includes(text: string, query: string): boolean {
  return text.toLowerCase().includes(query.trim().toLowerCase());
}

interface TravelEntry {
  key: string;
  label: string;
  where: string;
  icon: Destination["icon"];
  disabled: boolean;
  open(): void;
}

/** Destinations here, then (from the Capital, once something is typed) the home Town's, then Towns. */
function travelEntries(state: GatewayState, nav: Navigation, query: string): TravelEntry[] {
  const entries: TravelEntry[] = destinationsFor(state.town.isCapital)
    .filter((entry) => includes(entry.label, query))
    .map(({ id, label, icon }) => ({
      key: `place-${id}`,
      label,
      where: state.town.name,
      icon,
      disabled: false,
      open: () => void nav.goToDestination(id),
    }));
  const { home } = homeAndCapital(state);
  if (state.town.isCapital && home && query.trim()) {
    for (const { id, label, icon } of destinationsFor(false)) {
      if (!includes(label, query)) continue;
      entries.push({
        key: `home-${id}`,
        label,
        where: home.name,
        icon,
        disabled: nav.travelling,
        open: () => void nav.travelToTown(home.id, id),
      });
    }
  }
  for (const town of state.townDirectory ?? []) {
    // The Capital answers to its role as well as to its name.
    if (!includes(town.name, query) && !(town.isCapital && includes("Capital", query))) continue;
    const here = town.id === state.town.id;
    entries.push({
      key: `town-${town.id}`,
      label: town.name,
      where: here ? "You are here" : town.isCapital ? "Network Hub" : "Member Town",
      icon: Landmark,
      disabled: here || nav.travelling,
      open: () => void nav.travelToTown(town.id),
    });
  }
  return entries;
}

function TravelSheet({ state, nav, onClose }: SheetContext & { onClose: () => void }) {
  const query = nav.travelQuery;
  const entries = travelEntries(state, nav, query);
  const results = useRef<HTMLDivElement>(null);
  // Arrows move between the results and the field; Enter in the field opens the first result.
  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp" && event.key !== "Enter") return;
    const buttons = Array.from(results.current?.querySelectorAll<HTMLButtonElement>("button:not(:disabled)") ?? []);
    const field = event.currentTarget.querySelector<HTMLInputElement>("input");
    const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
    if (event.key === "Enter") {
      if (document.activeElement !== field) return;
      event.preventDefault();
      buttons[0]?.click();
      return;
    }
    event.preventDefault();
    const next = event.key === "ArrowDown" ? at + 1 : at < 0 ? buttons.length - 1 : at - 1;
    if (next >= 0 && next < buttons.length) buttons[next].focus();
    else field?.focus();
  };
  return (
    <Sheet title="Find a place" onClose={onClose}>
      <div className="sw-travel" onKeyDown={onKeyDown}>
        <label className="sw-search">
          <Search size={17} aria-hidden="true" />
          <input
            data-autofocus
            aria-label="Search destinations and Towns"
            placeholder="Town, destination…"
            value={query}
            onChange={(event) => nav.setTravelQuery(event.target.value)}
          />
        </label>
        <div className="sw-travel-results" ref={results}>
          {entries.map(({ key, label, where, icon: Icon, disabled, open }) => (
            <button key={key} type="button" disabled={disabled} onClick={open}>
              <Icon size={18} aria-hidden="true" />
              <span>{label}</span>
              <small>{where}</small>
            </button>
          ))}
          {entries.length === 0 ? <p className="sw-muted">No matching places.</p> : null}
        </div>
      </div>
      <TravelError text={nav.travelError} />
      <p className="sw-muted">Travel changes what you browse. Voice stays where you joined.</p>
    </Sheet>
  );
}

const SCALES = [0.9, 1, 1.15, 1.3];
const DENSITIES = [
  ["comfortable", "Comfortable"],
  ["compact", "Compact"],
] as const;
const RAILS = [
  ["auto", "Automatic"],
  ["expanded", "Labeled when space allows"],
  ["compact", "Compact rail"],
] as const;

function ChoiceRow<T extends string | number>({
  label,
  choices,
  current,
  onChoose,
}: {
  label: string;
  choices: ReadonlyArray<readonly [T, string]>;
  current: T;
  onChoose: (value: T) => void;
}) {
  return (
    <div className="sw-choice-row" role="group" aria-label={label}>
      <span>{label}</span>
      <div>
        {choices.map(([value, text]) => (
          <button key={String(value)} type="button" aria-pressed={current === value} onClick={() => onChoose(value)}>
            {text}
          </button>
        ))}
      </div>
    </div>
  );
}

function SettingsSheet({
  state,
  gateway,
  nav,
  onDemo,
  signOut,
  reload,
  onClose,
}: SheetContext & { onClose: () => void }) {
  const go = (view: string) => {
    nav.setOpenSheet(null);
    void nav.run(() => gateway.navigate(view));
  };
  const memberTools = memberToolPermissions.some((permission) => hasPermission(state, permission));
  return (
    <Sheet title="Settings & tools" onClose={onClose}>
      <HandChoice hand={nav.hand} onChange={nav.setHand} />
      <div className="sw-sheet-actions">
        <button type="button" onClick={() => go("settings")}>
          <Settings size={18} aria-hidden="true" />
          Account, audio & Town settings
        </button>
        {memberTools ? (
          <button type="button" onClick={() => go("members")}>
            <ShieldCheck size={18} aria-hidden="true" />
            Members & moderation
          </button>
        ) : null}
        {hasPermission(state, "manage_game") ? (
          <button type="button" onClick={() => go("mods")}>
            <Package size={18} aria-hidden="true" />
            Mods & versions
          </button>
        ) : null}
        {hasPermission(state, "manage_backups") ? (
          <button type="button" onClick={() => go("timeline")}>
            <History size={18} aria-hidden="true" />
            Time Machine
          </button>
        ) : null}
        {hasPermission(state, "manage_invites") ? (
          <button
            type="button"
            onClick={() => {
              nav.setOpenSheet(null);
              void nav.run(() => gateway.openInviteModal(true));
            }}
          >
            <Users size={18} aria-hidden="true" />
            Invite friends
          </button>
        ) : null}
        {state.experienceMode === "community" ? (
          <button
            type="button"
            onClick={() =>
              void nav.run(async () => {
                await signOut();
                reload();
              })
            }
          >
            <LogOut size={18} aria-hidden="true" />
            Sign out of Quillora
          </button>
        ) : null}
      </div>
      <ChoiceRow
        label="Display scale"
        choices={SCALES.map((scale) => [scale, `${Math.round(scale * 100)}%`] as const)}
        current={state.uiScale ?? 1}
        onChoose={(scale) => void nav.run(() => gateway.setUiScale(scale))}
      />
      <ChoiceRow
        label="Density"
        choices={DENSITIES}
        current={state.uiDensity ?? "comfortable"}
        onChoose={(density) => void nav.run(() => gateway.setUiDensity(density))}
      />
      <ChoiceRow
        label="Navigation rail"
        choices={RAILS}
        current={state.sidebarPreference ?? "auto"}
        onChoose={(preference) => void nav.run(() => gateway.setSidebarPreference(preference))}
      />
      {state.experienceMode === "prototype" ? (
        <button
          type="button"
          className="sw-demo-scenarios"
          onClick={() => {
            nav.setOpenSheet(null);
            onDemo();
          }}
        >
          Demo scenarios
        </button>
      ) : null}
    </Sheet>
  );
}

function ActivitySheet({ state, gateway, nav, onClose }: SheetContext & { onClose: () => void }) {
  const entries = visibleNotifications(state).sort((a, b) =>
    a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0,
  );
  const unread = entries.some((entry) => !entry.readAt);
  return (
    <Sheet title="Town activity" onClose={onClose}>
      <div className="sw-activity-list">
        {entries.map((entry) => (
          <button
            key={entry.id}
            type="button"
            className={entry.readAt ? undefined : "unread"}
            onClick={() => {
              nav.setOpenSheet(null);
              void nav.run(() => gateway.openNotification(entry.id));
            }}
          >
            <strong>
              {entry.readAt ? null : <span aria-label="Unread">● </span>}
              {entry.title}
            </strong>
            <span>{entry.body}</span>
          </button>
        ))}
        {entries.length === 0 ? <p className="sw-muted">You're caught up.</p> : null}
      </div>
      {unread ? (
        <button type="button" onClick={() => void nav.run(() => gateway.markAllNotificationsRead())}>
          Mark all read
        </button>
      ) : null}
    </Sheet>
  );
}

function WatchSheet({ nav, onClose }: SheetContext & { onClose: () => void }) {
  return (
    <Sheet title="Watch" onClose={onClose}>
      <div className="sw-empty-watch">
        <MonitorPlay size={28} aria-hidden="true" />
        <strong>No streams right now</strong>
        <p className="sw-muted">
          Streams shared with this Town appear here. Your current page and voice stay unchanged.
        </p>
        <button type="button" onClick={() => void nav.goToDestination("voice")}>
          Open Voice
        </button>
      </div>
    </Sheet>
  );
}

const SHEETS = {
  more: MoreSheet,
  travel: TravelSheet,
  settings: SettingsSheet,
  notifications: ActivitySheet,
  "empty-watch": WatchSheet,
} as const;

export function ShellSheets(context: SheetContext) {
  const sheet = context.nav.openSheet;
  if (!sheet) return null;
  const Component = SHEETS[sheet];
  return <Component key={sheet} {...context} onClose={() => context.nav.setOpenSheet(null)} />;
}
