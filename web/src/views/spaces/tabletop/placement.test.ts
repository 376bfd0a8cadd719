import { describe, expect, it } from "vitest";
import { newScene, newToken, type TabletopScene } from "../../../community/records";
import { freeSpot } from "./placement";

const sceneWith = (points: [number, number][], extra: Partial<TabletopScene> = {}): TabletopScene => ({
  ...newScene("s", "Keep"),
  tokens: points.map(([x, y], index) => ({ ...newToken(`t${index}`, `T${index}`), x, y })),
  ...extra,
});

describe("where a new token goes", () => {
  it.each<[string, TabletopScene, { x: number; y: number }, number, { x: number; y: number }]>([
    ["the grid point at the middle of the view", sceneWith([]), { x: 812, y: 488 }, 0, { x: 800, y: 500 }],
    ["beside a token already there", sceneWith([[800, 500]]), { x: 800, y: 500 }, 0, { x: 750, y: 500 }],
    [
      "further out when tokens are drawn larger than a square",
      sceneWith([[800, 500]]),
      { x: 800, y: 500 },
      60,
      { x: 700, y: 500 },
    ],
    ["inside the scene, one square from its edge", sceneWith([]), { x: -300, y: 5000 }, 0, { x: 50, y: 950 }],
  ])("%s", (_case, scene, centre, minSize, expected) => {
    expect(freeSpot(scene, centre, 48, minSize)).toEqual(expected);
  });

  it("three tokens added at one view land on three spots that do not overlap", () => {
    const scene = sceneWith([]);
    for (let i = 0; i < 3; i++)
      scene.tokens.push({ ...newToken(`n${i}`, `N${i}`), ...freeSpot(scene, { x: 800, y: 500 }, 48) });
    const spots = new Set(scene.tokens.map((token) => `${token.x},${token.y}`));
    expect(spots.size).toBe(3);
  });

  it("a full scene answers the middle of the view", () => {
    const scene = sceneWith([[50, 50]], { width: 100, height: 100, grid: 50 });
    expect(freeSpot(scene, { x: 50, y: 50 }, 48)).toEqual({ x: 50, y: 50 });
  });
});
