// The window on an X desktop (needs the display to itself).
import { spawn } from "node:child_process";
import { sleep, expect, expectEqual, launched } from "../harness.mjs";
import { pageText } from "../page.mjs";

export const checks = {};

// The window on an X desktop, alone on the display: its icon, resize edges, Ctrl + wheel, and closing
// before and after a tray host appears.
checks.desktop = async ({ start }) => {
  const { execFileSync } = await import("node:child_process");
  const has = (cmd) => {
    try {
      execFileSync("sh", ["-c", `command -v ${cmd}`]);
      return true;
    } catch {
      return false;
    }
  };
  if (!has("trayer") || !has("xdotool") || !has("xprop")) {
    console.log("desktop: skipped (trayer, xdotool and xprop are needed)");
    process.exit(77);
  }
  const xdo = (...args) => execFileSync("xdotool", args, { encoding: "utf8" });
  const app = await start();
  await app.waitFor(pageText("Come back to Town."), 30000);
  const geometryOf = (id) =>
    Object.fromEntries(
      xdo("getwindowgeometry", "--shell", id)
        .trim()
        .split("\n")
        .map((l) => l.split("="))
        .map(([k, v]) => [k, +v]),
    );
  const win = xdo("search", "--pid", String(app.child.pid), "--name", "^Quillora$")
    .trim()
    .split("\n")
    .find((id) => geometryOf(id).WIDTH === 1440);
  expect(win, "the window was not found");
  const geometry = () => geometryOf(win);
  // The window icon comes from the brand symbol's icon files, in several sizes.
  const icon = execFileSync("xprop", ["-id", win, "_NET_WM_ICON"], { encoding: "utf8" });
  const sizes = [...icon.matchAll(/Icon \((\d+) x (\d+)\)/g)].map((m) => +m[1]);
  expect(sizes.includes(32) && sizes.includes(128), `window icon sizes: ${sizes}`);
  // Resizing from the edges and corners, never below 1080 x 700.
  const drag = async (x, y, dx, dy) => {
    xdo("mousemove", String(x), String(y));
    await sleep(100);
    xdo("mousedown", "1");
    for (let i = 1; i <= 4; i++) {
      xdo("mousemove", String(Math.round(x + (dx * i) / 4)), String(Math.round(y + (dy * i) / 4)));
      await sleep(50);
    }
    xdo("mouseup", "1");
    await sleep(300);
    const g = geometry();
    return [g.X, g.Y, g.WIDTH, g.HEIGHT];
  };
  const g0 = geometry();
  const [x0, y0] = [g0.X, g0.Y];
  expectEqual(await drag(x0 + 1439, y0 + 450, -200, 0), [x0, y0, 1240, 900], "right edge");
  expectEqual(await drag(x0 + 1239, y0 + 450, -1000, 0), [x0, y0, 1080, 900], "right edge at the minimum");
  expectEqual(await drag(x0 + 540, y0 + 899, 0, -600), [x0, y0, 1080, 700], "bottom edge at the minimum");
  expectEqual(await drag(x0 + 1079, y0 + 699, 120, 80), [x0, y0, 1200, 780], "bottom-right corner");
  expectEqual(await drag(x0 + 2, y0 + 2, 60, 40), [x0 + 60, y0 + 40, 1140, 740], "top-left corner");
  expectEqual(await drag(x0 + 62, y0 + 300, 400, 0), [x0 + 120, y0 + 40, 1080, 740], "left edge at the minimum");
  await app.waitFor("window.innerWidth === 1080 && window.innerHeight === 740");
  // Ctrl + wheel reaches the page but does not zoom it.
  await app.evaluate(
    `(window.__wheels = 0, addEventListener("wheel", (e) => { if (e.ctrlKey) window.__wheels++; }), true)`,
  );
  const g1 = geometry();
  xdo("mousemove", String(g1.X + 500), String(g1.Y + 400));
  xdo("keydown", "ctrl");
  for (let i = 0; i < 3; i++) xdo("click", "4");
  xdo("keyup", "ctrl");
  await app.waitFor("window.__wheels >= 3");
  await sleep(500);
  expectEqual(await app.evaluate("[devicePixelRatio, innerWidth]"), [1, 1080], "zoom after Ctrl + wheel");
  // No tray host yet: closing minimises.
  const state = async () => [
    (await app.invoke("plugin:window|is_minimized")).value,
    (await app.invoke("plugin:window|is_visible")).value,
  ];
  await app.invoke("plugin:window|close");
  expectEqual(await state(), [true, true], "closed without a tray host");
  await app.invoke("plugin:window|toggle_maximize");
  await app.invoke("plugin:window|toggle_maximize");
  // A tray host appears: closing hides again, and the icon brings the window back.
  const tray = spawn(
    "trayer",
    [
      "--edge",
      "top",
      "--align",
      "right",
      "--widthtype",
      "pixel",
      "--width",
      "120",
      "--heighttype",
      "pixel",
      "--height",
      "32",
    ],
    { stdio: "ignore" },
  );
  launched.push({ child: tray });
  try {
    await app.evaluate(
      `(() => { window.__seen = []; window.__QUILLORA__.listen("runtime-shown", () => window.__seen.push("shown")); return true; })()`,
    );
    let hidden = false;
    for (let i = 0; i < 40 && !hidden; i++) {
      await sleep(250);
      try {
        xdo("search", "--class", "trayer");
      } catch {
        continue;
      }
      await app.invoke("plugin:window|close");
      hidden = (await app.invoke("plugin:window|is_visible")).value === false;
      if (!hidden) {
        await app.invoke("plugin:window|toggle_maximize");
        await app.invoke("plugin:window|toggle_maximize");
      }
    }
    expect(hidden, "closing with a tray host must hide the window");
    await app.waitFor("document.visibilityState === 'hidden'");
    const trayWin = xdo("search", "--class", "trayer").trim().split("\n").pop();
    const tg = geometryOf(trayWin);
    const x = tg.X + tg.WIDTH - 12,
      y = tg.Y + 14;
    // A left click on the icon brings the window back.
    xdo("mousemove", String(x), String(y), "click", "1");
    await app.waitFor("document.visibilityState === 'visible' && window.__seen.length === 1");
    // "Quit Quillora" (the last item) ends the process with 0.
    // On a loaded machine the menu can open late: try again with a longer wait.
    let r = { code: "still running" };
    for (let attempt = 1; attempt <= 4 && r.code === "still running"; attempt++) {
      xdo("mousemove", String(x), String(y), "click", "3");
      await sleep(800 * attempt);
      xdo("key", "Up", "Return");
      r = await Promise.race([app.exited, sleep(2500 * attempt).then(() => ({ code: "still running" }))]);
      if (r.code === "still running") xdo("key", "Escape");
    }
    expectEqual(r.code, 0, "exit code after Quit");
    if (app.consoleProblems.length) throw new Error(`the page logged problems:\n${app.consoleProblems.join("\n")}`);
  } finally {
    tray.kill();
  }
};
// Moves the pointer and runs its own tray host.
checks.desktop.serial = true;
