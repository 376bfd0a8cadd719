import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import UpdateManager, { CHECK_INTERVAL_MS, FIRST_CHECK_MS, UpdatePanel } from "./UpdateManager";
import type { DownloadEvent, UpdateHandle } from "./updater";

interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(error: unknown): void;
}

function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

interface FakeHandle extends UpdateHandle {
  closes: number;
  downloads: Array<{ emit: (event: DownloadEvent) => void; done: Deferred<void> }>;
  installs: Array<Deferred<void>>;
}

function handle(version: string, notes = ""): FakeHandle {
  const h: FakeHandle = {
    version,
    notes,
    closes: 0,
    downloads: [],
    installs: [],
    download(onEvent) {
      const done = deferred<void>();
      h.downloads.push({ emit: onEvent, done });
      return done.promise;
    },
    install() {
      const done = deferred<void>();
      h.installs.push(done);
      return done.promise;
    },
    async close() {
      h.closes += 1;
    },
  };
  return h;
}

function fakeUpdater() {
  const checks: Array<Deferred<UpdateHandle | null>> = [];
  const check = vi.fn(() => {
    const d = deferred<UpdateHandle | null>();
    checks.push(d);
    return d.promise;
  });
  return { check, checks };
}

const flush = () => act(async () => {});
const advance = (ms: number) => act(async () => void vi.advanceTimersByTime(ms));
const trigger = () => document.querySelector(".app-update-trigger") as HTMLButtonElement;

describe("update panel", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it("checks 8 s after it is drawn and every 4 h from then; a later empty answer releases the old update", async () => {
    const updater = fakeUpdater();
    render(<UpdatePanel checkForUpdate={updater.check} />);
    await advance(FIRST_CHECK_MS - 1);
    expect(updater.check).not.toHaveBeenCalled();
    await advance(1);
    expect(updater.check).toHaveBeenCalledTimes(1);

    const first = handle("0.9.0", "Line one\nLine two");
    await act(async () => updater.checks[0].resolve(first));
    expect(trigger()).toHaveProperty("textContent", "Update ready");
    expect(trigger().getAttribute("aria-label")).toBe("Update available");
    expect(screen.getByRole("status").textContent).toBe("Quillora 0.9.0 update available.");

    await advance(CHECK_INTERVAL_MS - FIRST_CHECK_MS);
    expect(updater.check).toHaveBeenCalledTimes(2);
    await act(async () => updater.checks[1].resolve(null));
    expect(first.closes).toBe(1);

    // Opening the panel with no update known checks at once.
    fireEvent.click(trigger());
    expect(updater.check).toHaveBeenCalledTimes(3);
    expect(screen.getByRole("heading").textContent).toBe("Checking for updates…");
    await act(async () => updater.checks[2].resolve(null));
    expect(screen.getByRole("heading").textContent).toBe("You're up to date");
    expect(screen.getByRole("button", { name: "Check again" })).toBeTruthy();
  });

  it("a check that cannot complete is a quiet note, not a fault, and keeps a known update", async () => {
    const updater = fakeUpdater();
    render(<UpdatePanel checkForUpdate={updater.check} />);
    await advance(FIRST_CHECK_MS);
    await act(async () => updater.checks[0].reject(new Error("offline")));
    expect(trigger().className).toBe("app-update-trigger");
    expect(trigger().getAttribute("aria-label")).toBe("Quillora updates");

    window.dispatchEvent(new Event("quillora:check-update"));
    await flush();
    const known = handle("1.0.0", "");
    await act(async () => updater.checks[1].resolve(known));
    window.dispatchEvent(new Event("quillora:check-update"));
    await flush();
    await act(async () => updater.checks[2].reject(new Error("offline")));

    expect(screen.getByRole("heading").textContent).toBe("Quillora 1.0.0 is available");
    expect(screen.queryByRole("alert")).toBeNull();
    expect(
      screen.getByText("Could not check for updates. Check your connection and try again.").getAttribute("role"),
    ).toBe("status");
    expect(screen.getByText("The latest Quillora improvements are ready for you.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Download update" })).toBeTruthy();
    expect(trigger().className).not.toContain("has-error");
    expect(trigger().className).toContain("has-update");
    expect(known.closes).toBe(0);
  });

  it("shows download progress, refuses checks meanwhile, and checks no more once downloaded", async () => {
    const updater = fakeUpdater();
    render(<UpdatePanel checkForUpdate={updater.check} />);
    window.dispatchEvent(new Event("quillora:check-update"));
    await flush();
    const update = handle("1.1.0", "Notes");
    await act(async () => updater.checks[0].resolve(update));
    fireEvent.click(screen.getByRole("button", { name: "Download update" }));
    await flush();
    const run = update.downloads[0];

    await act(async () => {
      run.emit({ event: "Started", data: {} });
      run.emit({ event: "Progress", data: { chunkLength: 1572864 } });
    });
    expect(screen.getByText("1.5 MB downloaded · Verifying before installation")).toBeTruthy();
    expect(screen.getByRole("progressbar", { name: "Update download" }).hasAttribute("value")).toBe(false);
    expect(trigger().textContent).toBe("Downloading…");

    // Timers, the request and the trigger start no check while the download runs.
    await advance(FIRST_CHECK_MS);
    window.dispatchEvent(new Event("quillora:check-update"));
    fireEvent.click(trigger());
    fireEvent.click(trigger());
    expect(updater.check).toHaveBeenCalledTimes(1);

    await act(async () => {
      run.emit({ event: "Started", data: { contentLength: 6291456 } });
    });
    expect(trigger().textContent).toBe("25%");
    expect(trigger().getAttribute("aria-label")).toBe("Downloading update: 25%");

    await act(async () => run.done.resolve());
    expect(trigger().textContent).toBe("Restart ready");
    window.dispatchEvent(new Event("quillora:check-update"));
    await advance(CHECK_INTERVAL_MS);
    expect(updater.check).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("heading").textContent).toBe("Ready to restart");
  });

  it("fails a download that does not verify and offers it again", async () => {
    const updater = fakeUpdater();
    render(<UpdatePanel checkForUpdate={updater.check} />);
    fireEvent.click(trigger());
    const update = handle("1.1.0");
    await act(async () => updater.checks[0].resolve(update));
    fireEvent.click(screen.getByRole("button", { name: "Download update" }));
    await act(async () => update.downloads[0].done.reject(new Error("signature")));
    expect(screen.getByRole("alert").textContent).toBe(
      "Could not download or verify the update. Nothing was installed. Try downloading again.",
    );
    fireEvent.click(screen.getByRole("button", { name: "Retry download" }));
    expect(update.downloads).toHaveLength(2);
    expect(update.installs).toHaveLength(0);
  });

  it("blocks the restart while a call runs, then installs; a failed install keeps the download", async () => {
    const updater = fakeUpdater();
    const reason = "Leave your call and stop or close your stream before restarting Quillora.";
    const view = render(<UpdatePanel checkForUpdate={updater.check} blockedReason={reason} />);
    fireEvent.click(trigger());
    const update = handle("2.0.0");
    await act(async () => updater.checks[0].resolve(update));
    fireEvent.click(screen.getByRole("button", { name: "Download update" }));
    await act(async () => update.downloads[0].done.resolve());

    const restart = screen.getByRole("button", { name: "Restart to update" }) as HTMLButtonElement;
    expect(restart.disabled).toBe(true);
    expect(screen.getByText(reason)).toBeTruthy();
    fireEvent.click(restart);
    expect(update.installs).toHaveLength(0);

    view.rerender(<UpdatePanel checkForUpdate={updater.check} />);
    fireEvent.click(screen.getByRole("button", { name: "Restart to update" }));
    expect(update.installs).toHaveLength(1);
    expect(screen.getByRole("heading").textContent).toBe("Opening the Linux installer…");
    expect(screen.getByText(/^QUILLORA FOR LINUX · /)).toBeTruthy();
    expect(screen.getByText(/^Quillora is handing the verified update to Linux\./)).toBeTruthy();
    await act(async () => update.installs[0].reject(new Error("no")));
    expect(screen.getByRole("alert").textContent).toBe(
      "Could not start the installer. Your download is ready; try again when you are ready to restart.",
    );
    fireEvent.click(screen.getByRole("button", { name: "Restart to update" }));
    expect(update.installs).toHaveLength(2);
  });

  it("releases the update when removed, or when a running download ends after removal", async () => {
    const updater = fakeUpdater();
    const idle = render(<UpdatePanel checkForUpdate={updater.check} />);
    fireEvent.click(trigger());
    const kept = handle("3.0.0");
    await act(async () => updater.checks[0].resolve(kept));
    idle.unmount();
    expect(kept.closes).toBe(1);

    const busy = render(<UpdatePanel checkForUpdate={updater.check} />);
    fireEvent.click(trigger());
    const downloading = handle("3.0.0");
    await act(async () => updater.checks[1].resolve(downloading));
    fireEvent.click(screen.getByRole("button", { name: "Download update" }));
    busy.unmount();
    expect(downloading.closes).toBe(0);
    await act(async () => downloading.downloads[0].done.resolve());
    expect(downloading.closes).toBe(1);

    // A check that ends after removal releases what it found.
    const late = render(<UpdatePanel checkForUpdate={updater.check} />);
    fireEvent.click(trigger());
    late.unmount();
    const orphan = handle("3.0.1");
    await act(async () => updater.checks[2].resolve(orphan));
    expect(orphan.closes).toBe(1);
  });

  it("draws nothing and checks nothing outside the desktop shell", async () => {
    const updater = fakeUpdater();
    const view = render(<UpdateManager checkForUpdate={updater.check} />);
    expect(view.container.innerHTML).toBe("");
    await advance(FIRST_CHECK_MS);
    expect(updater.check).not.toHaveBeenCalled();
  });

  it("closes on Escape and returns the focus to the trigger", async () => {
    const updater = fakeUpdater();
    render(<UpdatePanel checkForUpdate={updater.check} />);
    fireEvent.click(trigger());
    await flush();
    expect(document.activeElement?.getAttribute("aria-label")).toBe("Close update details");
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(trigger());
  });
});
