import { describe, expect, it } from "vitest";
import {
  emptyBoard,
  inverseOperation,
  isUnderFog,
  newScene,
  newToken,
  playerSceneView,
  snapToGrid,
  type TabletopBoard,
  type TabletopChange,
} from "./tabletop";

function board(): TabletopBoard {
  const scene = newScene("s", "Keep");
  scene.tokens = [
    { ...newToken("a", "Ash"), x: 200, y: 150, status: "prone" },
    { ...newToken("b", "Bo"), x: 400, y: 400 },
  ];
  scene.marks = [{ id: "m", kind: "fog", x: 100, y: 100, width: 100, height: 50 }];
  return { ...emptyBoard(), revision: 3, scenes: [scene] };
}

describe("snapToGrid", () => {
  const scene = { ...newScene("s", "x"), height: 1000, grid: 64 };
  it.each([
    ["rounds to the nearest square", 95, 97, true, { x: 64, y: 128 }],
    ["rounds halves upward", 32, 96, true, { x: 64, y: 128 }],
    ["clamps a snapped value to an edge that is no grid multiple", 10, 995, true, { x: 0, y: 1000 }],
    ["clamps below zero", -40, -1, true, { x: 0, y: 0 }],
    ["leaves values unsnapped when asked", 95, 97, false, { x: 95, y: 97 }],
    ["still clamps unsnapped values", 2000, 1200, false, { x: 1600, y: 1000 }],
  ])("%s", (_case, x, y, snap, expected) => {
    expect(snapToGrid(scene, x, y, snap)).toEqual(expected);
  });

  it("follows the scene's own snap setting by default", () => {
    expect(snapToGrid({ ...scene, snap: false }, 95, 97)).toEqual({ x: 95, y: 97 });
  });
});

describe("fog", () => {
  it.each([
    ["inside", 150, 120, true],
    ["on the left edge", 100, 120, true],
    ["on the far corner", 200, 150, true],
    ["just outside", 200.5, 150, false],
  ])("a token %s", (_case, x, y, covered) => {
    expect(isUnderFog({ x, y }, board().scenes[0])).toBe(covered);
  });

  it("a drawing covers nothing; the player view drops hidden and covered tokens", () => {
    const scene = board().scenes[0];
    scene.marks.push({ id: "d", kind: "drawing", x: 0, y: 0, width: 1600, height: 1000 });
    scene.tokens.push({ ...newToken("h", "Hidden"), x: 900, hidden: true });
    expect(playerSceneView(scene).tokens.map((token) => token.id)).toEqual(["b"]);
    expect(scene.tokens).toHaveLength(3);
  });
});

describe("inverseOperation", () => {
  const table: [string, TabletopChange, TabletopChange | null][] = [
    ["create_scene deletes it", { kind: "create_scene", sceneId: "new" }, { kind: "delete_scene", sceneId: "new" }],
    [
      "scene restores the named fields",
      { kind: "scene", sceneId: "s", value: { grid: 64, name: "X" } },
      { kind: "scene", sceneId: "s", value: { grid: 50, name: "Keep" } },
    ],
    [
      "a move restores only x and y",
      { kind: "token", sceneId: "s", id: "a", value: { x: 1, y: 2 } },
      { kind: "token", sceneId: "s", id: "a", value: { x: 200, y: 150 } },
    ],
    [
      "a new token is removed",
      { kind: "token", sceneId: "s", id: "z", value: { x: 1 } },
      { kind: "remove_token", sceneId: "s", id: "z" },
    ],
    [
      "a removed token comes back whole",
      { kind: "remove_token", sceneId: "s", id: "a" },
      { kind: "token", sceneId: "s", id: "a", value: { ...newToken("a", "Ash"), x: 200, y: 150, status: "prone" } },
    ],
    [
      "a changed mark is put back",
      { kind: "remove_mark", sceneId: "s", id: "m" },
      { kind: "mark", sceneId: "s", id: "m", value: { id: "m", kind: "fog", x: 100, y: 100, width: 100, height: 50 } },
    ],
    [
      "a new mark is removed",
      { kind: "mark", sceneId: "s", id: "n", value: {} },
      { kind: "remove_mark", sceneId: "s", id: "n" },
    ],
    ["activate has none", { kind: "activate", sceneId: "s" }, null],
    ["delete_scene has none", { kind: "delete_scene", sceneId: "s" }, null],
    ["an unknown scene has none", { kind: "token", sceneId: "gone", id: "a", value: { x: 1 } }, null],
  ];
  it.each(table)("%s", (_case, change, expected) => {
    expect(inverseOperation(board(), change)).toEqual(expected);
  });
});
