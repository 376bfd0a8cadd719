import { cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { Avatar, avatarStillUrl } from "./Avatar";

afterEach(cleanup);

describe("avatarStillUrl", () => {
  it.each([
    ["https://cdn.example/profile-avatars/u1.webp", "https://cdn.example/profile-avatars/u1.webp?still=true"],
    ["https://cdn.example/profile-avatars/u1.webp?v=3", "https://cdn.example/profile-avatars/u1.webp?v=3&still=true"],
    ["https://cdn.example/avatars/u1.webp", null],
    ["https://cdn.example/profile-avatar/u1.webp?v=3", null],
    ["/profile-avatars/u2.gif", "/profile-avatars/u2.gif?still=true"],
  ])("%s -> %s", (url, expected) => {
    expect(avatarStillUrl(url)).toBe(expected);
  });
});

describe("Avatar", () => {
  const profile = { initials: "KO", accent: "#f6c86b", status: "away" };

  it("renders its classes, accent, still source and status dot", () => {
    const { container } = render(
      <Avatar profile={{ ...profile, avatarUrl: "/profile-avatars/k.gif?v=1" }} size="lg" speaking />,
    );
    const root = container.firstElementChild as HTMLElement;
    expect(root.className).toBe("avatar avatar-lg is-speaking");
    expect(root.style.getPropertyValue("--avatar-accent")).toBe("#f6c86b");
    expect(root.querySelector("source")?.getAttribute("media")).toBe("(prefers-reduced-motion: reduce)");
    expect(root.querySelector("source")?.getAttribute("srcset")).toBe("/profile-avatars/k.gif?v=1&still=true");
    expect(root.querySelector("img")?.getAttribute("referrerpolicy")).toBe("no-referrer");
    expect(root.querySelector("i")?.className).toBe("presence presence-away");
  });

  it("falls back to initials after a load error, keeps them for that URL and retries a new URL", () => {
    const { container, rerender } = render(<Avatar profile={{ ...profile, avatarUrl: "https://cdn.example/a.png" }} />);
    fireEvent.error(container.querySelector("img")!);
    expect(container.querySelector("img")).toBeNull();
    expect(container.querySelector("span")?.textContent).toBe("KO");

    rerender(<Avatar profile={{ ...profile, avatarUrl: "https://cdn.example/a.png" }} size="sm" />);
    expect(container.querySelector("img")).toBeNull();

    rerender(<Avatar profile={{ ...profile, avatarUrl: "https://cdn.example/b.png" }} size="sm" />);
    expect(container.querySelector("img")?.getAttribute("src")).toBe("https://cdn.example/b.png");
    expect(container.querySelector("source")).toBeNull();
  });

  it("shows initials without an image URL", () => {
    const { container } = render(<Avatar profile={{ ...profile, avatarUrl: null }} />);
    expect(container.firstElementChild?.className).toBe("avatar avatar-md");
    expect(container.querySelector("span")?.textContent).toBe("KO");
  });
});
