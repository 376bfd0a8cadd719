// @vitest-environment node
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import WebSocket from "ws";
import { API_PREFIX, FakeCommunityService } from "../fake-service/server";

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
