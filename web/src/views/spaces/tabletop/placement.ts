// Where a new token goes: the grid point nearest the middle of what the user is looking at whose token
// would not overlap one already there.
import type { TabletopScene } from "../../../community/records";

export interface BoardPoint {
  x: number;
  y: number;
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/**
 * The free grid point nearest `centre` for a token of `size`, every token counted at least `minSize` wide
 * (as small tokens are drawn on a zoomed-out canvas) with room for its name; the grid point at `centre`
 * when none is free.
 */
export function freeSpot(
  scene: Pick<TabletopScene, "width" | "height" | "grid" | "tokens">,
  centre: BoardPoint,
  size: number,
  minSize = 0,
): BoardPoint {
  const grid = Math.max(1, scene.grid);
  const columns = Math.floor(scene.width / grid);
  const rows = Math.floor(scene.height / grid);
  // Points on the scene's edge would cut the token in half: they are used only on a scene one square wide.
  const low = { column: columns >= 2 ? 1 : 0, row: rows >= 2 ? 1 : 0 };
  const high = { column: columns >= 2 ? columns - 1 : columns, row: rows >= 2 ? rows - 1 : rows };
  const home = {
    column: clamp(Math.round(centre.x / grid), low.column, high.column),
    row: clamp(Math.round(centre.y / grid), low.row, high.row),
  };
  const drawn = (width: number) => Math.max(width, minSize);
  // Half a drawn token more leaves room for the name under each.
  const free = (x: number, y: number) =>
    scene.tokens.every(
      (token) => Math.hypot(token.x - x, token.y - y) >= (drawn(token.size) + drawn(size) + minSize) / 2,
    );
  const reach = Math.max(columns, rows);
  for (let ring = 0; ring <= reach; ring++) {
    let best: BoardPoint | null = null;
    let bestDistance = Infinity;
    for (let column = home.column - ring; column <= home.column + ring; column++) {
      for (let row = home.row - ring; row <= home.row + ring; row++) {
        // Only the ring's edge: the inside was searched before.
        if (Math.max(Math.abs(column - home.column), Math.abs(row - home.row)) !== ring) continue;
        if (column < low.column || row < low.row || column > high.column || row > high.row) continue;
        const x = column * grid;
        const y = row * grid;
        const distance = Math.hypot(x - centre.x, y - centre.y);
        if (distance < bestDistance && free(x, y)) {
          best = { x, y };
          bestDistance = distance;
        }
      }
    }
    if (best) return best;
  }
  return { x: home.column * grid, y: home.row * grid };
}
