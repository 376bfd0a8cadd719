// The small request helpers of the session module: its requests go straight to the service, with their own
// sentences, no time limit and no re-auth event.

import { communityApiBase } from "../../config";
import { readSession } from "./store";

export async function readAnswer(response: Response): Promise<Record<string, unknown>> {
  try {
    const parsed: unknown = JSON.parse(await response.text());
    return parsed !== null && typeof parsed === "object" ? (parsed as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

export function isOk(status: number): boolean {
  return status >= 200 && status <= 299;
}

export function jsonInit(body: unknown, bearer: boolean): RequestInit {
  const headers: Record<string, string> = { "Content-Type": "application/json" };
  const token = bearer ? readSession()?.token : undefined;
  if (token) headers.Authorization = `Bearer ${token}`;
  return { method: "POST", headers, body: JSON.stringify(body) };
}

/** POSTs `body` as JSON and reads the answer; a request that gets no response throws `unreachable`. */
export async function postJson(
  path: string,
  body: unknown,
  bearer: boolean,
  unreachable: string,
): Promise<{ response: Response; answer: Record<string, unknown> }> {
  const url = communityApiBase() + path;
  let response: Response;
  try {
    response = await fetch(url, jsonInit(body, bearer));
  } catch {
    throw new Error(unreachable);
  }
  return { response, answer: await readAnswer(response) };
}
