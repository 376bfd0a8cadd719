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

    const preflight = await fetch(`${origin}${API_PREFIX}/towns`, {
      method: "OPTIONS",
      headers: { Origin: "http://elsewhere" },
    });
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
    const answer = (await (await login(ACCOUNTS.friend.password)).json()) as {
      access_token: string;
      user: { id: string };
    };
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

describe("the fixture world as two members see it", () => {
  const { service } = createFakeCommunity();
  let base = "";
  beforeAll(async () => {
    base = `${await service.start()}${API_PREFIX}`;
  });
  afterAll(() => service.stop());

  const call = async (account: keyof typeof FIXED_TOKENS, method: string, path: string, body?: unknown) => {
    const answer = await fetch(`${base}${path}`, {
      method,
      headers: {
        Authorization: `Bearer ${FIXED_TOKENS[account]}`,
        ...(body instanceof FormData || body === undefined ? {} : { "Content-Type": "application/json" }),
      },
      body: body instanceof FormData ? body : body === undefined ? undefined : JSON.stringify(body),
    });
    return answer.status === 204
      ? null
      : answer.headers.get("content-type")?.includes("json")
        ? answer.json()
        : Buffer.from(await answer.arrayBuffer());
  };

  /** A signed-in socket for a Town, collecting what it receives. */
  async function listen(account: keyof typeof FIXED_TOKENS, townId: string) {
    const socket = new WebSocket(`${base.replace("http", "ws")}/ws?town_id=${townId}`);
    const received: Array<{ event: string; scope_type?: string; data: Record<string, unknown> }> = [];
    const waiters: Array<() => void> = [];
    socket.on("message", (data) => {
      received.push(JSON.parse(data.toString()));
      for (const wake of waiters.splice(0)) wake();
    });
    await new Promise((resolve) => socket.once("open", resolve));
    socket.send(JSON.stringify({ type: "authenticate", token: FIXED_TOKENS[account] }));
    const next = async (event: string) => {
      while (!received.some((message) => message.event === event))
        await new Promise<void>((wake) => waiters.push(wake));
      return received.find((message) => message.event === event)!;
    };
    await next("authenticated");
    return { received, next, close: () => socket.close() };
  }

  it("announces a post to the Town's members, keeps its picture, and shows it in later reads", async () => {
    const friend = await listen("friend", TOWNS.ember);
    const elsewhere = await listen("owner", TOWNS.lantern);
    const form = new FormData();
    form.append("request_id", "upload-1");
    form.append("file", new Blob([new Uint8Array([137, 80, 78, 71, 0, 255])], { type: "image/png" }), "map.png");
    const picture = (await call("owner", "POST", `/towns/${TOWNS.ember}/feed/attachments`, form)) as {
      id: string;
      content_type: string;
    };
    expect(picture.content_type).toBe("image/png");
    await call("owner", "POST", `/towns/${TOWNS.ember}/feed`, {
      request_id: "post-1",
      body: "Raid at nine",
      attachment_ids: [picture.id],
    });

    const announced = await friend.next("feed.changed");
    expect(announced).toMatchObject({ scope_type: "town", scope_id: TOWNS.ember });
    expect(elsewhere.received.map((message) => message.event)).toEqual(["authenticated"]);
    const feed = (await call("friend", "GET", `/towns/${TOWNS.ember}/feed`)) as Array<{
      body: string;
      attachments: Array<{ id: string }>;
    }>;
    expect(feed[0]).toMatchObject({ body: "Raid at nine", attachments: [{ id: picture.id }] });
    const bytes = await call("friend", "GET", `/towns/${TOWNS.ember}/feed/attachments/${picture.id}/content`);
    expect([...(bytes as Buffer)]).toEqual([137, 80, 78, 71, 0, 255]);
    friend.close();
    elsewhere.close();
  });

  it("delivers a direct message to the other member's list, unread count and socket", async () => {
    const friend = await listen("friend", TOWNS.ember);
    const opened = (await call("owner", "POST", `/direct/conversations/with/${ACCOUNTS.friend.id}`)) as { id: string };
    await call("owner", "POST", `/direct/conversations/${opened.id}/messages`, {
      body: "Saved you a seat",
      attachment_ids: [],
      request_id: "dm-1",
    });
    expect((await friend.next("direct.message.created")).scope_type).toBe("user");
    const list = (await call("friend", "GET", "/direct/conversations")) as Array<{
      id: string;
      unread_count: number;
      participant: { id: string };
    }>;
    expect(list.find((entry) => entry.participant.id === ACCOUNTS.owner.id)).toMatchObject({
      id: opened.id,
      unread_count: 1,
    });
    const page = (await call("friend", "GET", `/direct/conversations/${opened.id}/messages`)) as {
      items: Array<{ body: string }>;
    };
    expect(page.items.map((message) => message.body)).toContain("Saved you a seat");
    friend.close();
  });

  it("keeps a member's roles and a calendar answer", async () => {
    const role = (await call("owner", "POST", `/towns/${TOWNS.ember}/roles`, {
      name: "Quartermaster",
      permissions: [],
    })) as { id: string };
    await call("owner", "PUT", `/towns/${TOWNS.ember}/members/${ACCOUNTS.friend.id}/roles`, { role_ids: [role.id] });
    const members = (await call("friend", "GET", `/towns/${TOWNS.ember}/members`)) as Array<{
      user_id: string;
      roles: Array<{ name: string }>;
    }>;
    expect(members.find((entry) => entry.user_id === ACCOUNTS.friend.id)?.roles.map((entry) => entry.name)).toEqual([
      "Quartermaster",
    ]);

    const [event] = (await call("owner", "POST", `/towns/${TOWNS.ember}/crossroads/events`, {
      title: "Siege night",
      starts_at: "2026-12-20T19:00:00Z",
    })) as Array<{ id: string }>;
    await call("friend", "PUT", `/towns/${TOWNS.ember}/crossroads/events/${event.id}/rsvp`, { response: "going" });
    const calendar = (await call("friend", "GET", `/towns/${TOWNS.ember}/calendar`)) as {
      items: Array<Record<string, unknown>>;
    };
    expect(calendar.items.find((entry) => entry.id === event.id)).toMatchObject({
      title: "Siege night",
      going: [ACCOUNTS.friend.id],
      current_user_response: "going",
    });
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
