// @vitest-environment node
import { spawn } from "node:child_process";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import WebSocket from "ws";
import { API_PREFIX, FakeCommunityService } from "../fake-service/server";
import { ACCOUNTS, FIXED_TOKENS, TOWNS, createFakeCommunity } from "../fake-service/world";

describe("fake community service", () => {
  const service = new FakeCommunityService({ allowedOrigins: ["http://localhost:3000"] });
  let origin = "";
  beforeAll(async () => {
    origin = await service.start();
  });
  afterAll(() => service.stop());

  it("answers scripted routes, logs requests, answers CORS preflights only for allowed origins", async () => {
    service.on("POST", "/towns", (request) => ({ status: 201, body: { id: "t1", echoed: request.body } }));
    const answer = await fetch(`${origin}${API_PREFIX}/towns?x=1`, {
      method: "POST",
      headers: { "Content-Type": "application/json", Origin: "http://localhost:3000" },
      body: JSON.stringify({ name: "Oak" }),
    });
    expect(answer.status).toBe(201);
    expect(answer.headers.get("access-control-allow-origin")).toBe("http://localhost:3000");
    expect(await answer.json()).toEqual({ id: "t1", echoed: { name: "Oak" } });
    const [logged] = service.requests("POST", "/towns");
    expect(logged.query.get("x")).toBe("1");

    const preflight = await fetch(`${origin}${API_PREFIX}/towns`, { method: "OPTIONS", headers: { Origin: "http://elsewhere" } });
    expect(preflight.headers.get("access-control-allow-origin")).toBeNull();
    const missing = await fetch(`${origin}${API_PREFIX}/nothing`);
    expect(missing.status).toBe(404);
  });

  it("keeps realtime sockets: receives frames, sends envelopes and closes with any code", async () => {
    const socket = new WebSocket(`${origin.replace("http", "ws")}${API_PREFIX}/ws?town_id=t1`);
    const messages: unknown[] = [];
    socket.on("message", (data) => messages.push(JSON.parse(data.toString())));
    await new Promise((resolve) => socket.once("open", resolve));
    socket.send(JSON.stringify({ type: "authenticate", token: "tok" }));
    await new Promise((resolve) => setTimeout(resolve, 50));
    const record = service.sockets[service.sockets.length - 1];
    expect(record.query.get("town_id")).toBe("t1");
    expect(record.received).toEqual([{ type: "authenticate", token: "tok" }]);

    service.send({ event: "authenticated", data: {} });
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(messages).toEqual([{ event: "authenticated", data: {} }]);

    const closed = new Promise<number>((resolve) => socket.once("close", (code) => resolve(code)));
    service.closeSockets(4401, "Session expired");
    expect(await closed).toBe(4401);
  });
});

describe("fixture world", () => {
  const { service, world } = createFakeCommunity();
  let base = "";
  beforeAll(async () => {
    base = `${await service.start()}${API_PREFIX}`;
  });
  afterAll(() => service.stop());

  const get = (path: string, token?: string) =>
    fetch(`${base}${path}`, { headers: token ? { Authorization: `Bearer ${token}` } : {} });

  it("signs a fixture account in and answers its Towns; refuses a wrong password and a missing token", async () => {
    const login = (password: string) =>
      fetch(`${base}/auth/login`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ email: ACCOUNTS.friend.email, password, device_name: "Quillora on Windows" }),
      });
    expect((await login("wrong")).status).toBe(401);
    const answer = (await (await login(ACCOUNTS.friend.password)).json()) as { access_token: string; user: { id: string } };
    expect(answer.user.id).toBe(ACCOUNTS.friend.id);
    const towns = (await (await get("/towns", answer.access_token)).json()) as Array<{ id: string; role: string }>;
    expect(towns.map((town) => [town.id, town.role])).toEqual([
      [TOWNS.ember, "member"],
      [TOWNS.capital, "member"],
    ]);
    expect((await get("/towns")).status).toBe(401);
  });

  it.each([
    ["friend", "invites", 403],
    ["moderator", "invites", 200],
    ["moderator", "bans", 403],
    ["owner", "bans", 200],
    ["newcomer", "members", 404],
  ] as const)("%s reading %s answers %d", async (account, row, status) => {
    expect((await get(`/towns/${TOWNS.ember}/${row}`, FIXED_TOKENS[account])).status).toBe(status);
  });

  it.each([
    ["an unknown token", "nobody", TOWNS.ember, 4401],
    ["a Town the user is not in", FIXED_TOKENS.newcomer, TOWNS.ember, 4403],
  ])("closes a socket authenticated with %s", async (_case, token, townId, code) => {
    const socket = new WebSocket(`${base.replace("http", "ws")}/ws?town_id=${townId}`);
    await new Promise((resolve) => socket.once("open", resolve));
    const closed = new Promise<number>((resolve) => socket.once("close", (closeCode) => resolve(closeCode)));
    socket.send(JSON.stringify({ type: "authenticate", token }));
    expect(await closed).toBe(code);
  });

  it("numbers a scope's envelopes in sequence", () => {
    const first = world.envelope("member.updated", {}, { id: TOWNS.ember });
    const second = world.envelope("member.updated", {}, { id: TOWNS.ember });
    expect([first.revision, second.revision]).toEqual([1, 2]);
    expect(first.event_id).not.toBe(second.event_id);
  });
});

describe("fake service program", () => {
  it("started with --port 0 listens on a free loopback port and prints its address and a fixture account", async () => {
    const child = spawn("npm", ["run", "--silent", "fake-service", "--", "--port", "0"], { detached: true });
    let output = "";
    child.stdout.on("data", (data) => (output += data));
    try {
      await vi.waitFor(() => expect(output).toMatch(/Sign in as/), { timeout: 15_000, interval: 50 });
      const origin = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(output)?.[1];
      expect(output).toContain(`Sign in as ${ACCOUNTS.owner.email} with the password ${ACCOUNTS.owner.password}`);
      const health = await fetch(`${origin}${API_PREFIX}/health`);
      expect(health.status).toBe(200);
    } finally {
      process.kill(-child.pid!, "SIGTERM");
    }
  });
});
