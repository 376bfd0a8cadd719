// Driving the page: texts, buttons, the offline demo's entry and the page's gateway.
import { expect } from "./harness.mjs";

export const clickButton = (app, text) =>
  app.evaluate(`(() => {
    const b = [...document.querySelectorAll("button")].find((e) => e.textContent.includes(${JSON.stringify(text)}));
    if (!b) return false;
    b.click();
    return true;
  })()`);
// Clicks until the page shows what the click leads to (a button can render before its handler is ready).
export async function clickUntil(app, text, expression, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    await clickButton(app, text);
    try {
      await app.waitFor(expression, 1500);
      return;
    } catch {
      // Not there yet: clicked again.
    }
  }
  throw new Error(
    `clicking "${text}" never led to ${expression}; page: ${(await app.evaluate("document.body.innerText")).slice(0, 300)}`,
  );
}
export const pageText = (text) => `document.body.innerText.includes(${JSON.stringify(text)})`;

// From the sign-in screen into the offline demo, until `ready` holds.
export async function enterDemo(app, ready) {
  await clickUntil(app, "Explore the offline interactive demo", pageText("Explore the interactive demo"));
  await clickUntil(app, "Explore the interactive demo", ready);
}

// The page's gateway, found through the app root's props in the React tree (test-only; the page has no handle).
export const findGateway = `(() => {
  const root = document.getElementById("root");
  const key = root && Object.keys(root).find((k) => k.startsWith("__reactContainer$"));
  const stack = key ? [root[key]] : [];
  while (stack.length) {
    const fiber = stack.pop();
    const gateway = fiber.memoizedProps && fiber.memoizedProps.gateway;
    if (gateway && typeof gateway.load === "function" && typeof gateway.createCampaignTable === "function") {
      window.__e2eGateway = gateway;
      return true;
    }
    if (fiber.sibling) stack.push(fiber.sibling);
    if (fiber.child) stack.push(fiber.child);
  }
  return false;
})()`;
export const gatewayCall = (app, body) => app.evaluate(`(async (g) => { ${body} })(window.__e2eGateway)`);

// A real mouse click (a user gesture, as a person's is) in the middle of the element `selector` finds.
export async function clickAt(app, selector) {
  const box = await app.evaluate(`(() => {
    const element = ${selector};
    if (!element) return null;
    element.scrollIntoView({ block: "center" });
    const r = element.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  })()`);
  expect(box, `nothing to click: ${selector}`);
  for (const type of ["mousePressed", "mouseReleased"]) {
    await app.cdp("Input.dispatchMouseEvent", { type, x: box.x, y: box.y, button: "left", clickCount: 1 });
  }
}
