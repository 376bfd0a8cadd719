import { afterEach, describe, expect, it, vi } from "vitest";
import type { HostStatus } from "./contracts";
import { probeHostStatus } from "./sessionModule";

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("probeHostStatus over the session module's probe", () => {
  it("reports checking then online and settles", async () => {
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => new Response("{}", { status: 200 })),
    );
    const reports: HostStatus[] = [];
    await probeHostStatus((status) => reports.push(status), new AbortController().signal);
    expect(reports).toEqual(["checking", "online"]);
  });

  it("settles on abort, aborts the request in flight and reports nothing more", async () => {
    vi.useFakeTimers();
    let aborted = false;
    vi.stubGlobal(
      "fetch",
      vi.fn((_url: string, init: RequestInit) => {
        return new Promise((_resolve, reject) =>
          init.signal!.addEventListener("abort", () => {
            aborted = true;
            reject(new Error("aborted"));
          }),
        );
      }),
    );
    const controller = new AbortController();
    const reports: HostStatus[] = [];
    const done = probeHostStatus((status) => reports.push(status), controller.signal);
    await vi.advanceTimersByTimeAsync(1_000);
    controller.abort();
    await done;
    await vi.advanceTimersByTimeAsync(60_000);
    expect(aborted).toBe(true);
    expect(reports).toEqual(["checking"]);
  });
});
