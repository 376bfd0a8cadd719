import { act, screen } from "@testing-library/react";
import type { Root } from "react-dom/client";
import { renderToStaticMarkup } from "react-dom/server";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { brandMarkImage } from "../kit/brand";
import { boot, BootSplash } from "./boot";
import { splashMarkup } from "./splash";

let root: Root | null = null;

beforeEach(() => {
  document.body.innerHTML = '<div id="root"></div>';
});

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  vi.restoreAllMocks();
});

function Fine() {
  return <p>app drawn</p>;
}

function Broken(): never {
  throw new Error("view exploded");
}

describe("boot", () => {
  it("draws the splash, waits for the restore, then loads and draws the app", async () => {
    const order: string[] = [];
    let settle!: () => void;
    let started!: Promise<Root>;
    // The splash is drawn inside act, so it is in the page when act returns however busy the machine is.
    await act(async () => {
      started = boot(document, {
        restore: () => new Promise<void>((resolve) => (settle = () => (order.push("restored"), resolve()))),
        loadApp: async () => (order.push("app loaded"), { default: Fine }),
      });
    });
    expect(screen.getByLabelText("Opening Quillora").textContent).toBe("Opening your Town…");
    expect(order).toEqual([]);
    await act(async () => {
      settle();
      root = await started;
    });
    expect(order).toEqual(["restored", "app loaded"]);
    expect(screen.getByText("app drawn")).toBeTruthy();
  });

  it("goes on when the restore fails", async () => {
    await act(async () => {
      root = await boot(document, {
        restore: () => Promise.reject(new Error("no")),
        loadApp: async () => ({ default: Fine }),
      });
    });
    expect(screen.getByText("app drawn")).toBeTruthy();
  });

  it("shows the recovery screen when the app module does not load", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    await act(async () => {
      root = await boot(document, {
        restore: async () => false,
        loadApp: () => Promise.reject(new Error("Unable to preload CSS for /assets/App.css")),
      });
    });
    expect(screen.getByRole("alert").textContent).toContain("The portal needs a fresh start.");
    expect(error).toHaveBeenCalledWith("Quillora could not load the portal bundle", expect.any(Error));
  });

  it("replaces the whole app with the recovery screen on a render error", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    await act(async () => {
      root = await boot(document, { restore: async () => false, loadApp: async () => ({ default: Broken }) });
    });
    expect(screen.getByRole("button", { name: "Reload Quillora" })).toBeTruthy();
    expect(error).toHaveBeenCalledWith("Quillora renderer recovery boundary", expect.any(Error), expect.any(String));
  });

  it("writes the same splash into index.html as the renderer draws", () => {
    expect(splashMarkup(brandMarkImage)).toBe(renderToStaticMarkup(<BootSplash />));
  });

  it("replaces the splash that index.html drew with its own", async () => {
    document.body.innerHTML = `<div id="root">${splashMarkup(brandMarkImage)}</div>`;
    await act(async () => {
      root = await boot(document, { restore: async () => false, loadApp: async () => ({ default: Fine }) });
    });
    expect(document.getElementById("root")!.innerHTML).toBe("<p>app drawn</p>");
  });

  it("stops without a root element", async () => {
    document.body.innerHTML = "";
    await expect(
      boot(document, { restore: async () => false, loadApp: async () => ({ default: Fine }) }),
    ).rejects.toThrow("Quillora root element is missing");
  });
});
