// Text contrast of the page's buttons in their hover, pressed and keyboard-focus states. One button of each kind
// (its classes, its parent's classes and its pressed/selected state) is measured; the states are forced through
// the DevTools protocol on all of them at once, so a screen costs a few round trips, not a mouse walk.
import type { Page } from "playwright-core";

const STATES = [["hover"], ["hover", "active"], ["focus", "focus-visible"]] as const;
/** WCAG AA for text under 18.66 px bold / 24 px. */
const MIN_CONTRAST = 4.5;

const BUTTONS = "button:not(:disabled), [role=button]:not([aria-disabled=true]), [role=tab], a.primary-button";
const PROBE = "data-state-probe";

export async function stateContrastFaults(page: Page): Promise<string[]> {
  await page.evaluate(
    ([selector, probe]) => {
      const kinds = new Set<string>();
      for (const button of document.querySelectorAll(selector)) {
        const kind = [
          button.tagName,
          button.className,
          button.parentElement?.className ?? "",
          button.getAttribute("aria-pressed"),
          button.getAttribute("aria-selected"),
        ].join("|");
        if (kinds.has(kind) || !(button.textContent ?? "").trim()) continue;
        if (!button.checkVisibility({ opacityProperty: true, visibilityProperty: true } as CheckVisibilityOptions))
          continue;
        kinds.add(kind);
        button.setAttribute(probe, "");
      }
    },
    [BUTTONS, PROBE] as const,
  );
  const cdp = await page.context().newCDPSession(page);
  try {
    await cdp.send("DOM.enable");
    await cdp.send("CSS.enable");
    const { root } = await cdp.send("DOM.getDocument", { depth: 0 });
    const { nodeIds } = await cdp.send("DOM.querySelectorAll", {
      nodeId: root.nodeId,
      selector: `[${PROBE}]`,
    });
    const force = (forcedPseudoClasses: string[]) =>
      Promise.all(nodeIds.map((nodeId) => cdp.send("CSS.forcePseudoState", { nodeId, forcedPseudoClasses })));
    const faults = new Set<string>();
    for (const state of STATES) {
      await force([...state]);
      // Measured once the state's transitions have run (a second at most: one may never settle).
      await page.evaluate(() =>
        Promise.race([
          Promise.all(
            document
              .getAnimations()
              .filter((animation) => animation.effect?.getTiming().iterations !== Infinity)
              .map((animation) => animation.finished.catch(() => undefined)),
          ),
          new Promise((settled) => setTimeout(settled, 1000)),
        ]),
      );
      for (const fault of await page.evaluate(measure, [PROBE, MIN_CONTRAST] as const))
        faults.add(`${state.join("+")}: ${fault}`);
      await force([]);
    }
    return [...faults];
  } finally {
    await cdp.detach();
    await page.evaluate((probe) => {
      for (const button of document.querySelectorAll(`[${probe}]`)) button.removeAttribute(probe);
    }, PROBE);
  }
}

/** Runs in the page: each probed button's text colour against the colour drawn behind it. */
function measure([probe, minimum]: readonly [string, number]): string[] {
  type Rgba = [number, number, number, number];
  const parse = (value: string): Rgba | null => {
    const match = /rgba?\(([^)]+)\)/.exec(value);
    if (!match) return null;
    const parts = match[1]
      .split(/[\s,/]+/)
      .filter(Boolean)
      .map(Number);
    return [parts[0], parts[1], parts[2], parts.length > 3 ? parts[3] : 1];
  };
  const over = (top: Rgba, below: Rgba): Rgba => {
    const a = top[3] + below[3] * (1 - top[3]);
    if (a === 0) return [0, 0, 0, 0];
    const mix = (i: number) => (top[i] * top[3] + below[i] * below[3] * (1 - top[3])) / a;
    return [mix(0), mix(1), mix(2), a];
  };
  const luminance = ([r, g, b]: Rgba) => {
    const lin = (c: number) => {
      const v = c / 255;
      return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    };
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
  };
  /** The colour behind an element: its own background over its ancestors', down to an opaque one. */
  const backdrop = (element: Element): Rgba | null => {
    const layers: Rgba[] = [];
    for (let node: Element | null = element; node; node = node.parentElement) {
      const style = getComputedStyle(node);
      // Pictures and gradients are not judged here.
      if (style.backgroundImage !== "none") return null;
      const colour = parse(style.backgroundColor);
      if (colour && colour[3] > 0) layers.push(colour);
      if (colour && colour[3] >= 1) break;
    }
    let result: Rgba = [0, 0, 0, 1];
    for (const layer of layers.reverse()) result = over(layer, result);
    return result;
  };
  const faults: string[] = [];
  for (const button of document.querySelectorAll(`[${probe}]`)) {
    if (!button.checkVisibility({ opacityProperty: true, visibilityProperty: true } as CheckVisibilityOptions))
      continue;
    const box = button.getBoundingClientRect();
    if (box.width < 1 || box.height < 1 || !(button.textContent ?? "").trim()) continue;
    const style = getComputedStyle(button);
    if (style.filter !== "none") continue;
    const behind = backdrop(button);
    const text = parse(style.color);
    if (!behind || !text) continue;
    const ink = over(text, behind);
    const [light, dark] = [luminance(ink), luminance(behind)].sort((a, b) => b - a);
    const ratio = (light + 0.05) / (dark + 0.05);
    if (ratio < minimum) {
      const name = (button.getAttribute("aria-label") ?? button.textContent ?? "").trim().slice(0, 40);
      faults.push(`${ratio.toFixed(2)}:1 "${name}" (${style.color} on ${style.backgroundColor})`);
    }
  }
  return faults;
}
