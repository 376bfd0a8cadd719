// Test helpers for the Steam client: a stored sign-in and JSON answers for a stubbed fetch.
import { SESSION_KEY } from "../community/session/store";

export function signInForTest(userId = "u-1"): void {
  localStorage.setItem(
    SESSION_KEY,
    JSON.stringify({ token: "t0ken", expiresAt: new Date(Date.now() + 3_600_000).toISOString(), user: { id: userId } }),
  );
}

export const jsonResponse = (status: number, body: unknown) =>
  new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });
