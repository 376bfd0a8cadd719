// Shows the destination named by `currentView`: Tonight at once, every other view from its own module,
// and the capability boundary or nothing where the role, the permissions or the platform do not allow it.
import { lazy, Suspense, type ComponentType, type LazyExoticComponent } from "react";
import { canOpenMemberArea } from "../community/permissions";
import type { GatewayState, ViewGateway } from "../gateway";
import { TonightView } from "../views/tonight/TonightView";
import type { ViewProps } from "../views/shared/types";
import { ViewBoundary } from "./ViewBoundary";
import { DESTINATIONS, destinationEntry } from "./views";

type View = LazyExoticComponent<ComponentType<ViewProps>>;

/** Each view with a module, made lazy once. */
const lazyViews = new Map<string, View>(
  Object.entries(DESTINATIONS).flatMap(([id, entry]) => (entry.load ? [[id, lazy(entry.load)] as const] : [])),
);

export interface Boundary {
  title: string;
  copy: string;
}

export const STUDIO_BOUNDARY: Boundary = {
  title: "Studio is on its own release track",
  copy: "Screen sharing is available in Voice. Native Studio is not included in this build.",
};

export const SERVER_BOUNDARY: Boundary = {
  title: "Server controls stay on desktop",
  copy: "Android can follow the Town and join voice, but server administration and game launching remain on Windows or web.",
};

export type Route =
  { kind: "view"; id: string; notice: boolean } | { kind: "boundary"; boundary: Boundary } | { kind: "nothing" };

type RouteState = Pick<GatewayState, "role" | "currentPermissions" | "clientCapabilities">;

/** What the router shows for a view id in a given state. */
export function viewRoute(state: RouteState, id: string): Route {
  const view = (): Route => ({ kind: "view", id, notice: destinationEntry(id)?.notice === true });
  const servers = state.clientCapabilities?.canManageServers === true;
  switch (id) {
    case "studio":
      return { kind: "boundary", boundary: STUDIO_BOUNDARY };
    case "server":
      return servers ? view() : { kind: "boundary", boundary: SERVER_BOUNDARY };
    case "mods":
    case "timeline":
      return state.role === "host" && servers ? view() : { kind: "nothing" };
    case "members":
      return canOpenMemberArea(state) ? view() : { kind: "nothing" };
    default:
      return id === "tonight" || lazyViews.has(id) ? view() : { kind: "nothing" };
  }
}

export interface ViewRouterProps {
  state: GatewayState;
  gateway: ViewGateway;
  notice: (message: string) => void;
}

export function DestinationLoading() {
  return (
    <div className="destination-loading" role="status" aria-live="polite">
      <span className="destination-loading-mark" aria-hidden="true" />
      Opening this part of your Town…
    </div>
  );
}

export function CapabilityBoundary({ boundary, gateway }: { boundary: Boundary; gateway: ViewGateway }) {
  return (
    <section className="state-boundary capability-boundary">
      <strong>{boundary.title}</strong>
      <p>{boundary.copy}</p>
      <button type="button" className="secondary-button" onClick={() => void gateway.navigate("tonight")}>
        Back to Tonight
      </button>
    </section>
  );
}

export function ViewRouter({ state, gateway, notice }: ViewRouterProps) {
  const id = String(state.currentView);
  const route = viewRoute(state, id);
  if (route.kind === "nothing") return null;
  if (route.kind === "boundary") {
    return (
      <Suspense fallback={<DestinationLoading />}>
        <CapabilityBoundary boundary={route.boundary} gateway={gateway} />
      </Suspense>
    );
  }
  if (id === "tonight")
    return (
      <ViewBoundary id={id} town={state.town}>
        <TonightView key={state.town.id} state={state} gateway={gateway} notice={notice} />
      </ViewBoundary>
    );
  const View = lazyViews.get(id)!;
  const props: ViewProps = route.notice ? { state, gateway, notice } : { state, gateway };
  // The Capital home has its own boundary, so it never shares a fallback with the other views.
  return (
    <ViewBoundary id={id} town={state.town}>
      <Suspense key={id === "capital-home" ? "capital-home" : "views"} fallback={<DestinationLoading />}>
        <View {...props} />
      </Suspense>
    </ViewBoundary>
  );
}
