import { act, cleanup, render } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { useServiceNow } from "./ConnectedSessions";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function Clock({ serverNow, drawn }: { serverNow: string | undefined; drawn: number[] }) {
  const now = useServiceNow(serverNow);
  drawn.push(now);
  return <span>{now}</span>;
}

it("the service's clock: drawn once on mount, then following each new page's time", () => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(Date.parse("2026-06-10T18:00:00.000Z"));
  const drawn: number[] = [];
  const { rerender } = render(<Clock serverNow="2026-06-10T17:00:00.000Z" drawn={drawn} />);
  expect(drawn).toEqual([Date.parse("2026-06-10T17:00:00.000Z")]);

  vi.setSystemTime(Date.parse("2026-06-10T18:00:05.000Z"));
  act(() => void rerender(<Clock serverNow="2026-06-10T17:00:00.000Z" drawn={drawn} />));
  expect(drawn.at(-1)).toBe(Date.parse("2026-06-10T17:00:05.000Z"));

  act(() => void rerender(<Clock serverNow="2026-06-10T19:30:00.000Z" drawn={drawn} />));
  expect(drawn.at(-1)).toBe(Date.parse("2026-06-10T19:30:00.000Z"));

  // Without a page: the local clock.
  act(() => void rerender(<Clock serverNow={undefined} drawn={drawn} />));
  expect(drawn.at(-1)).toBe(Date.parse("2026-06-10T18:00:05.000Z"));
});
