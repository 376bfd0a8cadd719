import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { fakeViewGateway } from "../../gateway/fakeViewGateway";
import { createPrototypeState } from "../../gateway/local/seed";
import { useTownIdentity } from "./useTownIdentity";

function townWithHero(id: string) {
  const town = createPrototypeState().town;
  town.appearance = { ...town.appearance, scene: "gathering", heroAttachmentId: id };
  return town;
}

const image = () => new File(["png"], "hero.png", { type: "image/png" });

describe("useTownIdentity", () => {
  it.each([
    ["keeping the new upload discards only the artwork it replaced", false, ["attachment-old"]],
    ["going back to built-in art discards the upload as well", true, ["attachment-new", "attachment-old"]],
  ])("%s", async (_, builtIn, discarded) => {
    const gateway = fakeViewGateway({ uploadFeedAttachment: async () => ({ id: "attachment-new" }) });
    const { result, rerender } = renderHook(({ town }) => useTownIdentity(town, gateway, vi.fn()), {
      initialProps: { town: townWithHero("attachment-old") },
    });
    await act(() => result.current.chooseArtwork(image()));
    rerender({ town: townWithHero("attachment-new") });
    if (builtIn) act(() => result.current.setEdit({ scene: "quiet", heroAttachmentId: null }));
    await act(() => result.current.save());
    const ids = gateway
      .mock("discardFeedAttachment")
      .mock.calls.map(([id]) => id)
      .sort();
    expect(ids).toEqual(discarded);
  });

  it("keeps replaced artwork while the identity cannot be saved, and discards it on the next save", async () => {
    let refuse = true;
    const notice = vi.fn();
    const gateway = fakeViewGateway({
      uploadFeedAttachment: async () => ({ id: "attachment-new" }),
      updateTownIdentity: async () => {
        if (refuse) throw new Error("Town identity permission required");
      },
    });
    const { result } = renderHook(() => useTownIdentity(townWithHero("attachment-old"), gateway, notice));
    await act(() => result.current.chooseArtwork(image()));
    await act(() => result.current.save());
    expect(notice).toHaveBeenLastCalledWith("Town identity permission required");
    expect(gateway.mock("discardFeedAttachment")).not.toHaveBeenCalled();
    refuse = false;
    await act(() => result.current.save());
    expect(gateway.mock("discardFeedAttachment").mock.calls).toEqual([["attachment-old"]]);
    expect(notice).toHaveBeenLastCalledWith("Town identity and artwork saved");
  });
});
