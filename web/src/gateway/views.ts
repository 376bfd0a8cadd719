// Every view of the page, once: its id and whether only the Capital has it. The frame's registry
// (`frame/views.ts`) gives each id its module, its rail entries and whether it reports through `notice`,
// keyed by `ViewId`, so an id without an entry there fails the type check.

export const VIEWS = [
  { id: "tonight" },
  { id: "capital-home", capital: true },
  { id: "voice" },
  { id: "feed" },
  { id: "capital-live", capital: true },
  { id: "spaces" },
  { id: "events" },
  { id: "messages" },
  { id: "roads" },
  { id: "capital-directory", capital: true },
  { id: "server" },
  { id: "mods" },
  { id: "timeline" },
  { id: "members" },
  { id: "settings" },
  { id: "studio" },
] as const satisfies ReadonlyArray<{ id: string; capital?: true }>;

export type ViewId = (typeof VIEWS)[number]["id"];

const CAPITAL_VIEWS: ReadonlySet<string> = new Set(
  VIEWS.filter((view) => "capital" in view && view.capital).map((view) => view.id),
);

/** A view only the Capital has. */
export function isCapitalView(view: string): boolean {
  return CAPITAL_VIEWS.has(view);
}

/** The view after arriving in a Town: the Capital opens on its home; a Town leaves the Capital's views for Tonight. */
export function arrivalView(isCapital: boolean, view: string): string {
  if (isCapital) return "capital-home";
  return isCapitalView(view) ? "tonight" : view;
}
