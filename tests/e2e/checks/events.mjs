// Events on the demo.
import { sleep, expect, expectEqual, recordingOpener, tempHome } from "../harness.mjs";
import { pageText, clickButton, clickUntil, enterDemo, findGateway, gatewayCall } from "../page.mjs";

export const checks = {};

// Events on the demo: an event planned in the calendar is still there after a restart; its web link goes to
// the system's opener (a recording stand-in for xdg-open on PATH), and script links are refused on the way in
// and on the way out.
checks.page_events = async ({ start }) => {
  const home = tempHome();
  const { env, openedUrls } = recordingOpener(home);
  const setField = (selector, value) =>
    app.evaluate(`(() => {
    const el = document.querySelector(${JSON.stringify(selector)});
    if (!el) return false;
    const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, "value").set.call(el, ${JSON.stringify(value)});
    el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
    return true;
  })()`);
  const openAgenda = async () => {
    await app.evaluate(
      `[...document.querySelectorAll(".sw-nav-list button")].find((b) => b.getAttribute("aria-label") === "Events").click()`,
    );
    await app.waitFor(pageText("Put the next good night on the map."));
    await app.waitFor(`!!document.querySelector('[role=tab]')`);
    await app.evaluate(`[...document.querySelectorAll("[role=tab]")].find((b) => b.textContent === "agenda").click()`);
    await app.waitFor(`!document.querySelector(".calendar-skeleton") && !!document.querySelector(".calendar-agenda")`);
  };
  const joinOf = (
    title,
  ) => `[...document.querySelectorAll(".crossroads-event")].find((card) => card.textContent.includes(${JSON.stringify(title)}))
    ?.querySelector(".crossroads-event-actions .primary-button")`;

  let app = await start({ home, env });
  await app.waitFor(pageText("Come back to Town."), 30000);
  await enterDemo(app, `!!document.querySelector(".switchboard-shell")`);
  await app.waitFor(findGateway);
  await openAgenda();
  await clickUntil(app, "Create event", `!!document.querySelector('[role=dialog][aria-label="Plan a Town event"]')`);
  expect(await setField("[role=dialog] input", "E2E link night"), "event name field");
  expect(await setField('select[aria-label="Destination type"]', "external"), "destination type");
  await app.waitFor(`!!document.querySelector('input[aria-label="Destination"]')`);
  // A script link is refused before anything is sent.
  await setField('input[aria-label="Destination"]', "javascript:alert(document.domain)");
  await clickButton(app, "Publish event");
  await app.waitFor(pageText("starts with https://"));
  expect(
    await app.evaluate(`!!document.querySelector('[role=dialog][aria-label="Plan a Town event"]')`),
    "the dialog stays open",
  );
  await setField('input[aria-label="Destination"]', "https://example.com/e2e-night");
  await clickButton(app, "Publish event");
  await app.waitFor(pageText("Event created"));
  await app.waitFor(`!!(${joinOf("E2E link night")})`);
  await app.evaluate(`${joinOf("E2E link night")}.click()`);
  for (let i = 0; i < 50 && openedUrls().length === 0; i++) await sleep(100);
  expectEqual(openedUrls(), ["https://example.com/e2e-night"], "the event link went to the opener");

  // An event that carries a script link (as a service might send) is not opened either.
  await gatewayCall(
    app,
    `await g.createCrossroadsEvent({ title: "E2E script night", startsAt: new Date(Date.now() + 7200000).toISOString(),
    durationMinutes: 60, destination: { kind: "external", label: "External link", url: "javascript:alert(1)" } }); return true;`,
  );
  await app.evaluate(`[...document.querySelectorAll("[role=tab]")].find((b) => b.textContent === "week").click()`);
  await app.evaluate(`[...document.querySelectorAll("[role=tab]")].find((b) => b.textContent === "agenda").click()`);
  await app.waitFor(`!!(${joinOf("E2E script night")})`);
  await app.evaluate(`${joinOf("E2E script night")}.click()`);
  await app.waitFor(pageText("This event link is not a web address, so it was not opened"));
  expectEqual(
    await app.invoke("plugin:opener|open_url", { url: "javascript:alert(1)" }),
    {
      ok: false,
      error: "Quillora opens only web, email and phone links, so it did not open this one",
    },
    "the host's opener refuses a script link",
  );
  await sleep(500);
  expectEqual(openedUrls(), ["https://example.com/e2e-night"], "nothing else reached the opener");
  await app.stop();

  // The planned event is still on the calendar after a restart.
  app = await start({ home, env });
  await app.waitFor(pageText("Sunday Survivors"), 30000);
  await openAgenda();
  await app.waitFor(pageText("E2E link night"));
  await app.stop();
};
