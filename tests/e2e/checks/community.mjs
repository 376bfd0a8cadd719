// The page signed in against the fake community service, and the Feed view's composer.
import { sleep, expect, expectEqual, tempHome } from "../harness.mjs";
import { pageText, enterDemo, clickAt } from "../page.mjs";
import { startFakeService, pointPageAt, signIn } from "../service.mjs";

export const checks = {};

checks.page_signed_in = async ({ start }) => {
  const fake = await startFakeService();
  try {
    const home = tempHome();
    let app = await start({ home });
    await pointPageAt(app, fake.origin);
    await signIn(app, fake);
    // The socket opens at the end of the first refresh and authenticates in one round trip.
    let sockets = [];
    for (let i = 0; i < 100 && !sockets.some((s) => s.town_id === "town-ember" && s.user_id); i++) {
      await sleep(150);
      sockets = await fake.control("GET", "sockets");
    }
    expect(
      sockets.some((s) => s.town_id === "town-ember" && s.user_id),
      `an authenticated socket for the Town: ${JSON.stringify(sockets)}`,
    );
    // A realtime envelope makes the page refresh and show the change.
    await fake.control("PATCH", "town", { id: "town-ember", changes: { name: "Ember Hollow Rebuilt" } });
    await fake.control("POST", "envelope", { event: "town.updated", data: {}, town_id: "town-ember" });
    await app.waitFor(pageText("Ember Hollow Rebuilt"), 15000);
    await app.stop();
    // Started again, the program comes back signed in.
    app = await start({ home });
    await pointPageAt(app, fake.origin);
    await app.waitFor(pageText("Ember Hollow Rebuilt"), 30000);
    expect(!(await app.evaluate(pageText("Come back to Town."))), "no sign-in screen after a restart");
    await app.stop();
  } finally {
    fake.stop();
  }
};
// Points the page at the fake community service through a test-hook seam of the page.
checks.page_signed_in.testHooks = true;

// The Feed view's composer: a journal entry written and posted as a person does it (focus, type, Post).
async function postFromFeedView(app, text) {
  await app.evaluate(
    `[...document.querySelectorAll(".sw-nav-list button")].find((b) => b.getAttribute("aria-label") === "Feed").click(), true`,
  );
  await app.waitFor(`!!document.querySelector(".composer-collapsed")`, 20000);
  await app.evaluate(`document.querySelector(".composer-collapsed").click(), true`);
  await app.waitFor(`!!document.querySelector('textarea[aria-label="Journal entry"]')`);
  await app.evaluate(`document.querySelector('textarea[aria-label="Journal entry"]').focus(), true`);
  await app.cdp("Input.insertText", { text });
  await app.waitFor(`![...document.querySelectorAll(".composer-footer button[type=submit]")].some((b) => b.disabled)`);
  await clickAt(app, `document.querySelector(".composer-footer button[type=submit]")`);
  await app.waitFor(
    `[...document.querySelectorAll(".feed-posts article, .feed-posts .feed-post-slot")].some((p) => p.innerText.includes(${JSON.stringify(text)}))`,
    20000,
  );
}

// A journal entry posted from the Feed view: on the demo it is still there after a restart; signed in, the
// view sends the request the gateway's operation tests expect.
checks.feed_view = async ({ start }) => {
  const home = tempHome();
  let app = await start({ home });
  await app.waitFor(pageText("Come back to Town."), 30000);
  await enterDemo(app, `!!document.querySelector(".switchboard-shell")`);
  await postFromFeedView(app, "Lanterns at the east gate tonight");
  await sleep(500); // past the demo's save delay
  await app.stop();
  app = await start({ home });
  await app.waitFor(`!!document.querySelector(".switchboard-shell")`, 30000);
  await app.evaluate(
    `[...document.querySelectorAll(".sw-nav-list button")].find((b) => b.getAttribute("aria-label") === "Feed").click(), true`,
  );
  await app.waitFor(pageText("Lanterns at the east gate tonight"), 20000);
  await app.stop();

  const fake = await startFakeService();
  try {
    const signedIn = await start();
    await pointPageAt(signedIn, fake.origin);
    await signIn(signedIn, fake);
    await postFromFeedView(signedIn, "Signed-in journal entry");
    const log = await fake.control("GET", "log");
    const post = log.find((entry) => entry.method === "POST" && entry.path === "/towns/town-ember/feed");
    expect(post, `the post reached the service: ${JSON.stringify(log.map((e) => `${e.method} ${e.path}`))}`);
    const body = post.body;
    expectEqual(
      [body.body, typeof body.request_id, body.kind, body.attachment_ids],
      ["Signed-in journal entry", "string", "message", []],
      "the post's request",
    );
    await signedIn.stop();
  } finally {
    fake.stop();
  }
};
checks.feed_view.budgetMs = 150000;
Object.assign(checks.feed_view, { testHooks: true, ctestTimeout: 180 });
