import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TownSceneArt } from "./scene";
import type { KitSceneState, SceneMoment } from "./types";

afterEach(cleanup);

interface Deferred {
  id: string;
  resolve: (blob: Blob) => void;
  reject: (error: Error) => void;
}

function deferredGateway() {
  const pending: Deferred[] = [];
  return {
    pending,
    getFeedAttachment: vi.fn(
      (id: string) =>
        new Promise<Blob>((resolve, reject) => {
          pending.push({ id, resolve, reject });
        }),
    ),
  };
}

function state(heroAttachmentId: string | null, scene: SceneMoment = "live", townId = "t1"): KitSceneState {
  return {
    town: { id: townId, appearance: { scene, heroAttachmentId, focalX: 20, focalY: 80, overlay: 68, blur: 3 } },
  };
}

const flush = () => act(async () => {});

describe("TownSceneArt", () => {
  let created: string[];
  let revoked: string[];
  beforeEach(() => {
    created = [];
    revoked = [];
    let serial = 0;
    vi.spyOn(URL, "createObjectURL").mockImplementation(() => {
      const url = `blob:hero-${++serial}`;
      created.push(url);
      return url;
    });
    vi.spyOn(URL, "revokeObjectURL").mockImplementation((url: string) => {
      revoked.push(url);
    });
  });
  afterEach(() => vi.restoreAllMocks());

  it("drops a stale download, shows the current one and revokes its URL when it goes", async () => {
    const gateway = deferredGateway();
    const { container, rerender, unmount } = render(<TownSceneArt state={state("old")} gateway={gateway} />);
    await flush();
    // While loading: the Town's scene mood.
    expect(container.querySelector(".scene-art")?.className).toBe(
      "scene-art scene-live is-scene-visible town-scene-art",
    );

    rerender(<TownSceneArt state={state("new")} gateway={gateway} />);
    await flush();
    expect(gateway.pending.map((p) => p.id)).toEqual(["old", "new"]);

    await act(async () => gateway.pending[0].resolve(new Blob(["old"])));
    // The stale answer never reaches the screen, and no URL made for it outlives it.
    expect(container.querySelector(".custom-town-art")).toBeNull();
    expect(created.filter((url) => !revoked.includes(url))).toEqual([]);

    await act(async () => gateway.pending[1].resolve(new Blob(["new"])));
    const art = container.querySelector<HTMLElement>(".custom-town-art")!;
    expect(art.className).toBe("scene-art town-scene-art custom-town-art");
    expect(art.querySelector("img")?.getAttribute("src")).toBe(created[created.length - 1]);
    expect(art.style.getPropertyValue("--town-art-x")).toBe("20%");
    expect(art.style.getPropertyValue("--town-art-y")).toBe("80%");
    expect(art.style.getPropertyValue("--town-art-overlay")).toBe("0.68");
    expect(art.style.getPropertyValue("--town-art-blur")).toBe("3px");

    const shown = created[created.length - 1];
    unmount();
    expect(revoked).toContain(shown);
  });

  it("revokes the shown image when the hero changes, and a failed download leaves the mood", async () => {
    const gateway = deferredGateway();
    const { container, rerender } = render(<TownSceneArt state={state("a", "warning")} gateway={gateway} />);
    await flush();
    await act(async () => gateway.pending[0].resolve(new Blob(["a"])));
    const first = created[0];
    expect(container.querySelector(".custom-town-art img")?.getAttribute("src")).toBe(first);

    rerender(<TownSceneArt state={state("b", "warning")} gateway={gateway} />);
    await flush();
    expect(revoked).toContain(first);
    await act(async () => gateway.pending[1].reject(new Error("Attachment download failed (404)")));
    expect(container.querySelector(".custom-town-art")).toBeNull();
    expect(container.querySelector(".scene-art")?.getAttribute("data-scene")).toBe("warning");
  });

  it("shows the moment property without an appearance, and asks for nothing", async () => {
    const gateway = deferredGateway();
    const { container } = render(
      <TownSceneArt state={{ town: { id: "t2" } }} gateway={gateway} moment="recap" className="hero-art" eager />,
    );
    await flush();
    const root = container.querySelector(".scene-art")!;
    expect(root.className).toBe("scene-art scene-recap is-scene-visible town-scene-art hero-art");
    expect(root.querySelector("img")?.getAttribute("loading")).toBe("eager");
    expect(gateway.getFeedAttachment).not.toHaveBeenCalled();
  });
});
