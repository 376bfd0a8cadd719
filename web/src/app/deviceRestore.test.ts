import { afterEach, describe, expect, it } from "vitest";
import { restoreNativeDeviceSession as mobileRestore } from "../community/mobileSession";
import { restoreNativeDeviceSession } from "./deviceRestore";
import { installFakeHost, type FakeHost } from "../platform/fakeHost";

let host: FakeHost | null = null;
afterEach(() => {
  host?.remove();
  host = null;
});

describe("the boot's device-session restore", () => {
  it("is the mobile session's restore, inert in a browser and in the desktop shell", async () => {
    expect(restoreNativeDeviceSession).toBe(mobileRestore);
    expect(await restoreNativeDeviceSession()).toBe(false);
    host = installFakeHost();
    expect(await restoreNativeDeviceSession()).toBe(false);
    expect(host.calls).toEqual([]);
  });
});
