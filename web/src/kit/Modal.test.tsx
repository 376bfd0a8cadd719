import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { Modal } from "./Modal";

afterEach(() => {
  cleanup();
  document.body.style.overflow = "";
});

function Stack({ open }: { open: string[] }) {
  return (
    <>
      {open.map((name) => (
        <Modal key={name} title={name} onClose={() => {}}>
          {name}
        </Modal>
      ))}
    </>
  );
}

describe("Modal body overflow", () => {
  it.each([
    ["in reverse order", [["a", "b"], ["a"], []]],
    ["out of order", [["a", "b"], ["b"], []]],
  ])("stacked modals closed %s give the page its overflow back only at the end", (_case, steps) => {
    document.body.style.overflow = "auto";
    const { rerender } = render(<Stack open={["a"]} />);
    expect(document.body.style.overflow).toBe("hidden");
    for (const open of steps as string[][]) {
      rerender(<Stack open={open} />);
      expect(document.body.style.overflow).toBe(open.length ? "hidden" : "auto");
    }
  });

  it("renders the dialog into the body with its contract", () => {
    render(
      <Modal title="Invite friends" eyebrow="TOWN" wide onClose={() => {}}>
        body
      </Modal>,
    );
    const dialog = document.body.querySelector(".modal-backdrop > section")!;
    expect(dialog.className).toBe("modal modal-wide");
    expect(dialog.getAttribute("role")).toBe("dialog");
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(dialog.getAttribute("aria-label")).toBe("Invite friends");
    expect(dialog.getAttribute("tabindex")).toBe("-1");
    expect(dialog.querySelector(".eyebrow")?.textContent).toBe("TOWN");
    expect(dialog.querySelector("button.icon-button")?.getAttribute("aria-label")).toBe("Close");
  });
});
