// Access codes and invitation links as people paste them.

export interface AccessCodeParts {
  betaCode: string;
  inviteToken: string;
}

export function normalizeAccessCode(text: string | null | undefined): string {
  let code = (text ?? "").trim();
  code = code.replace(/^BETA_REGISTRATION_CODE\s*=\s*/i, "").trim();
  if (code.startsWith('"') || code.startsWith("'")) code = code.slice(1);
  if (code.endsWith('"') || code.endsWith("'")) code = code.slice(0, -1);
  code = code.trim();
  if (/^[0-9a-fA-F]{32}$/.test(code)) code = `QVBETA-${code}`;
  return code;
}

export function parseInviteToken(text: string | null | undefined): string {
  const trimmed = (text ?? "").trim();
  if (!trimmed) return "";
  const match = /^quillora:\/\/invite\/([^/?#]+)/i.exec(trimmed);
  if (match) {
    try {
      return decodeURIComponent(match[1]);
    } catch {
      return match[1];
    }
  }
  return trimmed;
}

export function parseAccessCode(text: string | null | undefined): AccessCodeParts {
  const trimmed = (text ?? "").trim();
  if (!trimmed) return { betaCode: "", inviteToken: "" };
  const normalized = normalizeAccessCode(trimmed);
  if (/^qvbeta-/i.test(normalized)) return { betaCode: normalized, inviteToken: "" };
  return { betaCode: "", inviteToken: parseInviteToken(trimmed) };
}
