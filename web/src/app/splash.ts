// The boot screens' inline styles, and the splash as static markup: the build writes it into index.html,
// so the splash shows before any script or style sheet has loaded. No imports beyond types: the build
// configuration loads this module too.
import type { CSSProperties } from "react";

export const SPLASH_LABEL = "Opening Quillora";
export const SPLASH_TEXT = "Opening your Town…";

export const bootFrame: CSSProperties = {
  position: "fixed",
  inset: 0,
  zIndex: 99999,
  display: "flex",
  flexDirection: "column",
  alignItems: "center",
  justifyContent: "center",
  padding: 32,
  minHeight: "100vh",
  boxSizing: "border-box",
  background: "radial-gradient(circle at 50% 35%, #0b2321 0%, #061113 42%, #04090b 100%)",
  color: "#effff9",
  fontFamily: "'Segoe UI Variable', 'Segoe UI', sans-serif",
};

export const bootLogo: CSSProperties = {
  width: 54,
  height: 54,
  border: "1px solid rgba(105, 228, 185, 0.42)",
  borderRadius: 14,
  boxShadow: "0 0 34px rgba(105, 228, 185, 0.12)",
};

export const splashText: CSSProperties = {
  margin: "18px 0 0",
  fontSize: 13,
  color: "#a8c1b9",
  letterSpacing: "0.04em",
};

const UNITLESS = new Set(["zIndex", "fontWeight", "lineHeight", "opacity", "flex", "flexGrow", "flexShrink", "order"]);

// As the renderer escapes attribute values.
const escapeAttribute = (text: string) =>
  text.replace(/[&"'<>]/g, (char) => ({ "&": "&amp;", '"': "&quot;", "'": "&#x27;", "<": "&lt;", ">": "&gt;" })[char]!);

function styleText(style: CSSProperties): string {
  return Object.entries(style)
    .map(([name, value]) => {
      const text = typeof value === "number" && value !== 0 && !UNITLESS.has(name) ? `${value}px` : String(value);
      return `${name.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`)}:${text}`;
    })
    .join(";");
}

/** The splash as static markup, the same as the renderer draws `BootSplash`. */
export function splashMarkup(logoImage: string): string {
  return (
    `<main style="${escapeAttribute(styleText(bootFrame))}" aria-label="${SPLASH_LABEL}">` +
    `<img src="${escapeAttribute(logoImage)}" alt="Quillora" style="${escapeAttribute(styleText(bootLogo))}"/>` +
    `<p style="${escapeAttribute(styleText(splashText))}">${SPLASH_TEXT}</p></main>`
  );
}
