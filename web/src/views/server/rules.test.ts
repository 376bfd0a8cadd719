import { describe, expect, it } from "vitest";
import type { GameServer } from "../../community/records";
import { gameDisplayName, gameMark, serverTabs, settingsKey } from "./rules";
import { toastClearance } from "./toastClearance";

const server = (change: Partial<GameServer> = {}) =>
  ({ id: "s1", name: "Friday World", templateSlug: "custom", settings: {}, catalog: [], ...change }) as GameServer;
const entry = (capabilities: Record<string, boolean>) => ({
  slug: "custom",
  displayName: "Valheim",
  available: true,
  capabilities,
});

describe("the server view's rules", () => {
  it.each([
    ["every tab by default", server(), ["overview", "settings", "players", "console", "updates"]],
    [
      "no players or console where the game turns them off",
      server({ catalog: [entry({ players: false, console: false })] } as Partial<GameServer>),
      ["overview", "settings", "updates"],
    ],
    [
      "only a false turns a tab off",
      server({ catalog: [entry({ players: true })] } as Partial<GameServer>),
      ["overview", "settings", "players", "console", "updates"],
    ],
  ])("tabs: %s", (_, shown, tabs) => expect(serverTabs(shown)).toEqual(tabs));

  it.each([
    ["BeamMP", server({ templateSlug: "beammp", name: "Road trip" }), "Road trip", "BM"],
    ["7 Days to Die", server({ templateSlug: "7-days-to-die" }), "7 Days to Die", "7D"],
    ["a catalog game", server({ catalog: [entry({})] } as Partial<GameServer>), "Valheim", "VA"],
    ["a game outside the catalog", server(), "Friday World", "FR"],
  ])("name and mark: %s", (_, shown, name, mark) => {
    expect([gameDisplayName(shown), gameMark(shown)]).toEqual([name, mark]);
  });

  it("the settings key changes with the stored settings and their revision only", () => {
    const base = settingsKey(server({ settings: { difficulty: 2 } }));
    expect(settingsKey(server({ settings: { difficulty: 2 } }))).toBe(base);
    expect(settingsKey(server({ settings: { difficulty: 3 } }))).not.toBe(base);
    expect(settingsKey(server({ settings: { difficulty: 2 }, settingsRevision: 4 } as Partial<GameServer>))).not.toBe(
      base,
    );
  });
});

describe("notices over the console's input row", () => {
  it.each([
    ["a row high in the window", { top: 300, bottom: 341 }, 0],
    ["a row in the notice band", { top: 800, bottom: 841 }, 108],
    ["a row where a notice over the phone bar sits", { top: 620, bottom: 661 }, 288],
    ["a row at the window's bottom edge", { top: 859, bottom: 900 }, 49],
    ["a row scrolled below the window", { top: 910, bottom: 951 }, 0],
  ])("%s", (_, row, clear) => expect(toastClearance(row, 900)).toBe(clear));
});
