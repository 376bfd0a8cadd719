// Two members of one Town signed in against the fake community service, each with the Feed open: what
// one does to a post (a reaction, an edit, a deletion) shows in the other's open Feed without leaving it.
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createFakeCommunity } from "../fake-service/world";
import { releaseOut } from "./paths";
import { launchChromium, serveFolder } from "./server";
import { openSignedIn } from "./signedIn";

let served: Awaited<ReturnType<typeof serveFolder>>;
let browser: Browser;
const { service } = createFakeCommunity();
let fakeOrigin = "";

beforeAll(async () => {
  served = await serveFolder(releaseOut);
  browser = await launchChromium();
  fakeOrigin = await service.start();
});

afterAll(async () => {
  await browser?.close();
  await served?.close();
  await service.stop();
});

async function openFeed(account?: Parameters<typeof openSignedIn>[1]["account"]): Promise<Page> {
  const { page } = await openSignedIn(browser, { origin: served.origin, fakeOrigin, account });
  page.setDefaultTimeout(10_000);
  await page.locator(".switchboard-shell").waitFor({ timeout: 45_000 });
  await page
    .getByRole("navigation", { name: /destinations/ })
    .getByRole("button", { name: "Feed", exact: true })
    .click();
  await page.getByText("Horde night at eight").first().waitFor();
  return page;
}

const card = (page: Page, text: string) => page.locator("article.feed-post", { hasText: text });

describe("an open Feed follows another member", () => {
  it("shows their reaction, edit and deletion without leaving the Feed", async () => {
    const owner = await openFeed();
    const friend = await openFeed({ key: "friend", handle: "wick", displayName: "Wick Ashford", accent: "#8fb8de" });
    friend.on("dialog", (dialog) => void dialog.accept());

    // A reaction on the owner's post.
    const welcome = card(friend, "Horde night at eight");
    await welcome.getByRole("button", { name: "React", exact: true }).click();
    await friend.locator(".reaction-picker").getByRole("button", { name: "🎉" }).click();
    await card(owner, "Horde night at eight")
      .getByLabel("Post reactions")
      .getByRole("button", { name: /🎉\s*1/ })
      .waitFor();

    // A post of the friend's own, then its edit.
    await friend.getByText(/^Share something with/).click();
    await friend.locator(".sw-page-scroll textarea").first().fill("Who brings the nails?");
    await friend.getByRole("button", { name: "Post", exact: true }).click();
    await card(owner, "Who brings the nails?").waitFor();
    // Held by id: while it is edited, its text is in a field, not in the card.
    const mine = friend.locator(`#${await card(friend, "Who brings the nails?").getAttribute("id")}`);
    await mine.getByRole("button", { name: "More post actions" }).click();
    await mine.getByRole("menuitem", { name: "Edit post" }).click();
    await mine.getByLabel("Edit post").fill("Who brings the nails and the wood?");
    await mine.getByRole("button", { name: "Save edit" }).click();
    await card(owner, "Who brings the nails and the wood?").waitFor();

    // Its deletion.
    await mine.getByText("Who brings the nails and the wood?").waitFor();
    const edited = mine;
    await edited.getByRole("button", { name: "More post actions" }).click();
    await edited.getByRole("menuitem", { name: "Delete" }).click();
    await card(owner, "Who brings the nails and the wood?").waitFor({ state: "detached" });

    expect(await card(owner, "Horde night at eight").count()).toBe(1);
    await owner.context().close();
    await friend.context().close();
  }, 120_000);
});
