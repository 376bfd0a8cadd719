// @vitest-environment node
// The loopback room server's signalling without a browser: tokens, the join answer, members told of
// each other, and leaving.
import { gzipSync } from "node:zlib";
import {
  ClientInfo,
  ConnectionSettings,
  JoinRequest,
  LeaveRequest,
  ParticipantInfo_State,
  SessionDescription,
  SignalRequest,
  SignalResponse,
  WrappedJoinRequest,
  WrappedJoinRequest_Compression,
} from "@livekit/protocol";
import { RTCPeerConnection } from "werift";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import WebSocket from "ws";
import { LoopbackRoomServer } from "../media-server/server";

let server: LoopbackRoomServer;

beforeAll(async () => {
  server = new LoopbackRoomServer();
  await server.start();
});

afterAll(async () => {
  await server.stop();
});

const wsUrl = (token: string) =>
  `${server.url.replace("http", "ws")}/rtc?access_token=${encodeURIComponent(token)}&auto_subscribe=1`;

/** A single-connection join request as clients put it in the address: wrapped, gzipped or not, base64url. */
const joinRequestParam = (request: JoinRequest, gzip: boolean) =>
  Buffer.from(
    new WrappedJoinRequest({
      joinRequest: gzip ? gzipSync(request.toBinary()) : request.toBinary(),
      compression: gzip ? WrappedJoinRequest_Compression.GZIP : WrappedJoinRequest_Compression.NONE,
    }).toBinary(),
  ).toString("base64url");

/** A signalling connection that collects the server's messages; the token in the query or, as native clients send it, as a bearer. */
async function connect(token: string, bearer = false, address?: string) {
  const socket = bearer
    ? new WebSocket(address ?? `${server.url.replace("http", "ws")}/rtc?auto_subscribe=1`, {
        headers: { Authorization: `Bearer ${token}` },
      })
    : new WebSocket(address ?? wsUrl(token));
  const messages: SignalResponse[] = [];
  socket.on("message", (data) => messages.push(SignalResponse.fromBinary(new Uint8Array(data as Buffer))));
  await new Promise<void>((resolve, reject) => {
    socket.once("open", () => resolve());
    socket.once("unexpected-response", (_request, response) => reject(new Error(String(response.statusCode))));
    socket.once("error", reject);
  });
  const next = async (kind: string) => {
    for (let i = 0; i < 200; i++) {
      const found = messages.find((message) => message.message.case === kind);
      if (found) {
        messages.splice(messages.indexOf(found), 1);
        return found.message.value as never;
      }
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
    throw new Error(`no ${kind} message`);
  };
  return { socket, next };
}

describe("loopback room server", () => {
  it.each([
    ["/rtc/validate?access_token=forged", 401],
    ["/rtc/v1/validate?access_token=forged", 401],
    ["/rtc/v2/validate", 404],
  ])("GET %s answers %d", async (path, status) => {
    const response = await fetch(`${server.url}${path}`);
    expect(response.status).toBe(status);
    expect(response.headers.get("access-control-allow-origin")).toBe("*");
  });

  it("takes the token from an Authorization bearer as well as from the query", async () => {
    const token = server.token({ room: "den", identity: "ana" });
    const validate = (headers: Record<string, string>, query = "") =>
      fetch(`${server.url}/rtc/validate${query}`, { headers }).then((response) => response.status);
    expect(await validate({ Authorization: `Bearer ${token}` })).toBe(200);
    expect(await validate({}, `?access_token=${token}`)).toBe(200);
    expect(await validate({ Authorization: `Bearer ${token.slice(0, -4)}AAAA` })).toBe(401);
    expect(await validate({})).toBe(401);

    const ana = await connect(token, true);
    expect(await ana.next("join")).toMatchObject({ participant: { identity: "ana" } });
    await expect(connect(`${token.slice(0, -4)}AAAA`, true)).rejects.toThrow("401");
    ana.socket.close();
    await expect.poll(() => server.members("den")).toEqual([]);
  });

  it.each([
    ["a token signed elsewhere", () => `${server.token({ room: "den", identity: "ana" }).slice(0, -4)}AAAA`],
    ["an expired token", () => server.token({ room: "den", identity: "ana", ttl: -60 })],
  ])("refuses %s", async (_, token) => {
    await expect(connect(token())).rejects.toThrow("401");
    expect(server.members("den")).toEqual([]);
  });

  it.each([
    ["gzipped", true],
    ["plain", false],
  ])("takes a single-connection join with a %s join request and answers the offer it carries", async (_, gzip) => {
    const client = new RTCPeerConnection({ iceServers: [] });
    client.addTransceiver("audio", { direction: "recvonly" });
    client.createDataChannel("_reliable");
    const offer = await client.createOffer();
    const request = new JoinRequest({
      connectionSettings: new ConnectionSettings({ autoSubscribe: true }),
      publisherOffer: new SessionDescription({ type: "offer", sdp: offer.sdp, id: 7 }),
    });
    const token = server.token({ room: "den", identity: "ana" });
    const ana = await connect(
      token,
      true,
      `${server.url.replace("http", "ws")}/rtc/v1?join_request=${joinRequestParam(request, gzip)}`,
    );
    expect(await ana.next("join")).toMatchObject({ participant: { identity: "ana" }, subscriberPrimary: false });
    const answer = (await ana.next("answer")) as SessionDescription;
    expect(answer).toMatchObject({ type: "answer", id: 7 });
    // Nothing to send yet: the receive section is idle and unnamed.
    expect(answer.sdp).toMatch(/m=audio[^]*a=inactive/);
    expect(answer.sdp).not.toMatch(/a=msid:/);
    expect(server.log).toContainEqual({ type: "join", room: "den", identity: "ana", detail: { connections: 1 } });
    ana.socket.close();
    await client.close();
    await expect.poll(() => server.members("den")).toEqual([]);
  });

  it("serves the single connection to every client, the host's Chromium 102 as much as a newer one", async () => {
    const address = (version: string) =>
      joinRequestParam(
        new JoinRequest({ clientInfo: new ClientInfo({ browser: "Chrome", browserVersion: version }) }),
        true,
      );
    const token = server.token({ room: "den", identity: "ana" });
    const validate = (version: string) =>
      fetch(`${server.url}/rtc/v1/validate?access_token=${token}&join_request=${address(version)}`).then(
        (response) => response.status,
      );
    expect([await validate("102.0.5005.177"), await validate("156.0.8078.149")]).toEqual([200, 200]);
    const ana = await connect(
      token,
      true,
      `${server.url.replace("http", "ws")}/rtc/v1?join_request=${address("102.0.5005.177")}`,
    );
    expect(await ana.next("join")).toMatchObject({ participant: { identity: "ana" } });
    expect(server.log).toContainEqual({ type: "join", room: "den", identity: "ana", detail: { connections: 1 } });
    ana.socket.close();
    await expect.poll(() => server.members("den")).toEqual([]);
  });

  it("refuses a single-connection join whose join request does not read", async () => {
    const token = server.token({ room: "den", identity: "ana" });
    await expect(
      connect(token, true, `${server.url.replace("http", "ws")}/rtc/v1?join_request=bm90IGEgcmVxdWVzdA`),
    ).rejects.toThrow("400");
    expect(server.members("den")).toEqual([]);
  });

  it("answers a join, tells the others, and announces a leave", async () => {
    const ana = await connect(server.token({ room: "den", identity: "ana" }));
    const join = (await ana.next("join")) as {
      room: { name: string };
      participant: { identity: string };
      otherParticipants: unknown[];
      subscriberPrimary: boolean;
    };
    expect(join).toMatchObject({
      room: { name: "den" },
      participant: { identity: "ana" },
      otherParticipants: [],
      subscriberPrimary: false,
    });

    const bo = await connect(server.token({ room: "den", identity: "bo" }));
    expect(
      ((await bo.next("join")) as { otherParticipants: Array<{ identity: string }> }).otherParticipants.map(
        (p) => p.identity,
      ),
    ).toEqual(["ana"]);
    const joined = (await ana.next("update")) as { participants: Array<{ identity: string; state: number }> };
    expect(joined.participants).toEqual([
      expect.objectContaining({ identity: "bo", state: ParticipantInfo_State.ACTIVE }),
    ]);
    expect(server.members("den")).toEqual(["ana", "bo"]);

    bo.socket.send(
      Buffer.from(new SignalRequest({ message: { case: "leave", value: new LeaveRequest({}) } }).toBinary()),
    );
    const left = (await ana.next("update")) as { participants: Array<{ identity: string; state: number }> };
    expect(left.participants).toEqual([
      expect.objectContaining({ identity: "bo", state: ParticipantInfo_State.DISCONNECTED }),
    ]);
    expect(server.members("den")).toEqual(["ana"]);
    ana.socket.close();
  });
});
