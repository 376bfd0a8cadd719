// Game Spaces on the demo.
import { sleep, expectEqual, tempHome } from "../harness.mjs";
import { pageText, enterDemo, findGateway, gatewayCall } from "../page.mjs";

export const checks = {};

// Game Spaces on the demo in the real program: a table with a scene and dragged tokens, a roll from the log,
// a session planned, started and wrapped, its memory saved and published. The board comes back unchanged
// when the view is reopened; the published memory is still in the Journal after a restart (the demo keeps
// tables and boards in memory only).
checks.page_tabletop = async ({ start }) => {
  const home = tempHome();
  let app = await start({ home });
  await app.waitFor(pageText("Come back to Town."), 30000);
  await enterDemo(app, pageText("Sunday Survivors"));
  const press = (selector) =>
    app.evaluate(`(() => {
    const element = ${selector};
    if (!element || element.disabled) return false;
    element.click();
    return true;
  })()`);
  // A button by its whole text or name; a tab by the start of its text (the Log tab carries a count).
  const button = (text) =>
    `[...document.querySelectorAll("button")].find((b) => b.getAttribute("role") === "tab" ? b.textContent.startsWith(${JSON.stringify(text)}) : b.textContent.trim() === ${JSON.stringify(text)} || b.getAttribute("aria-label") === ${JSON.stringify(text)})`;
  const pressUntil = async (text, expression) => {
    const end = Date.now() + 20000;
    while (Date.now() < end) {
      await press(button(text));
      try {
        await app.waitFor(expression, 1500);
        return;
      } catch {
        // Not there yet: pressed again.
      }
    }
    throw new Error(`"${text}" never led to ${expression}`);
  };
  const fill = (selector, value) =>
    app.evaluate(`(() => {
    const field = ${selector};
    const proto = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, "value").set.call(field, ${JSON.stringify(value)});
    field.dispatchEvent(new Event("input", { bubbles: true }));
    return true;
  })()`);
  const labelled = (text, tag = "input") =>
    `[...document.querySelectorAll("label")].find((l) => l.textContent.startsWith(${JSON.stringify(text)})).querySelector(${JSON.stringify(tag)})`;
  const rail = (label) => press(`document.querySelector('.sw-nav-list button[aria-label=${JSON.stringify(label)}]')`);
  const tokens = `[...document.querySelectorAll("[data-token-id]")].map((t) => t.getAttribute("aria-label") + "@" + t.getAttribute("transform"))`;

  await rail("Game Spaces");
  await app.waitFor(pageText("A place at the table."));
  await pressUntil("Open a Campaign Table", `!!document.querySelector("dialog[open], [role=dialog]")`);
  await fill(labelled("Campaign name"), "E2E Keep");
  await pressUntil("Open Table", pageText("Offline demo · saved on this device"));
  await pressUntil("Create your first scene", `!!document.querySelector('[aria-label="Tabletop map: Scene 1"]')`);
  await pressUntil("Token", `document.querySelectorAll("[data-token-id]").length === 1`);
  await pressUntil("Token", `document.querySelectorAll("[data-token-id]").length === 2`);
  // Drag the second token to the middle of the scene with the real pointer.
  const from = await app.evaluate(`(() => {
    const canvas = document.querySelector(".tt-canvas");
    canvas.scrollIntoView({ block: "center" });
    const token = document.querySelector('[data-token-id][aria-label="Token 2"] circle').getBoundingClientRect();
    const ground = document.querySelector(".tt-ground").getBoundingClientRect();
    return { x: token.left + token.width / 2, y: token.top + token.height / 2, tx: ground.left + ground.width / 2, ty: ground.top + ground.height / 2 };
  })()`);
  await app.cdp("Input.dispatchMouseEvent", { type: "mouseMoved", x: from.x, y: from.y });
  await app.cdp("Input.dispatchMouseEvent", {
    type: "mousePressed",
    x: from.x,
    y: from.y,
    button: "left",
    buttons: 1,
    clickCount: 1,
  });
  for (let i = 1; i <= 6; i++) {
    await app.cdp("Input.dispatchMouseEvent", {
      type: "mouseMoved",
      x: from.x + ((from.tx - from.x) * i) / 6,
      y: from.y + ((from.ty - from.y) * i) / 6,
      button: "left",
      buttons: 1,
    });
  }
  await app.cdp("Input.dispatchMouseEvent", {
    type: "mouseReleased",
    x: from.tx,
    y: from.ty,
    button: "left",
    buttons: 0,
    clickCount: 1,
  });
  await app.waitFor(
    `document.querySelector('[data-token-id][aria-label="Token 2"]').getAttribute("transform") === "translate(800 500)"`,
    15000,
  );
  const board = await app.evaluate(tokens);

  // A roll from the log, then a session planned, started and wrapped.
  await pressUntil("Campaign details", `!!document.querySelector('[role=tab]')`);
  await pressUntil("Log", `!!document.querySelector('textarea[aria-label="Table log entry"]')`);
  await fill(`document.querySelector('textarea[aria-label="Table log entry"]')`, "/roll 2d6+1");
  await pressUntil(
    "Save to log",
    `[...document.querySelectorAll(".table-log-entry.is-roll")].some((e) => e.textContent.includes("2d6+1 →"))`,
  );
  await pressUntil("Table", `!!document.querySelector(".table-tray")`);
  await app.evaluate(`(document.querySelector(".table-tray").open = true)`);
  await pressUntil("Plan the next session", pageText("PUT A NIGHT ON THE TABLE"));
  await pressUntil("Plan session", pageText("Session added to the Table and Town calendar"));
  await app.evaluate(`(document.querySelector(".table-tray").open = true)`);
  await pressUntil("Start session", pageText("LIVE SESSION"));
  await pressUntil("Wrap & recap", pageText("Session wrapped. Its private memory draft is ready in History."));

  // The memory, saved and published after the confirmation.
  await pressUntil("Campaign details", `!!document.querySelector('[role=tab]')`);
  await pressUntil("History", pageText("CAMPAIGN MEMORY"));
  await press(`document.querySelector(".table-session-open:not([disabled])")`);
  await app.waitFor(pageText("PRIVATE DRAFT · REVISION 1"), 15000);
  await fill(labelled("What should the party remember?", "textarea"), "E2E memory of the hall");
  await pressUntil("Save private draft", pageText("PRIVATE DRAFT · REVISION 2"));
  await app.evaluate(`(window.confirm = () => true, true)`);
  await pressUntil("Publish to Town Journal", pageText("Publish updated memory"));

  // Leaving Game Spaces and coming back opens the same board.
  await rail("Tonight");
  await app.waitFor(`!document.querySelector(".qv-tabletop")`);
  await rail("Game Spaces");
  await pressUntil("Table", `document.querySelectorAll("[data-token-id]").length === 2`);
  expectEqual(await app.evaluate(tokens), board, "the board after reopening Game Spaces");
  await sleep(500); // past the 120 ms save
  await app.stop();

  app = await start({ home });
  await app.waitFor(pageText("Sunday Survivors"), 30000);
  await app.waitFor(findGateway);
  const posts = await gatewayCall(
    app,
    `return (await g.load()).town.feed.filter((p) => p.body === "E2E memory of the hall").map((p) => p.kind);`,
  );
  expectEqual(posts, ["recap"], "the published memory after a restart");
  await app.stop();
};
