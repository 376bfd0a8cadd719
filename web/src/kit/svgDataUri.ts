const escapeChar = (char: string): string =>
  char.charCodeAt(0) < 0x80
    ? `%${char.charCodeAt(0).toString(16).toUpperCase().padStart(2, "0")}`
    : encodeURIComponent(char);

/**
 * An SVG drawing as a `data:` URI. Only the characters a URI or an HTML attribute cannot carry as they
 * are get escaped, so the URI stays close to the drawing's own size (index.html carries it in its splash).
 */
export function svgDataUri(svg: string): string {
  const body = svg
    .trim()
    .replace(/\s+/g, " ")
    .replace(/[%#"'<>&?{}|\\^`[\]]|[^\x20-\x7e]/gu, escapeChar);
  return `data:image/svg+xml,${body}`;
}
