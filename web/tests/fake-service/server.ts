// A fake community service for tests: Node http + ws on loopback.
//
//   const service = new FakeCommunityService();
//   service.on("POST", "/auth/login", { status: 200, body: { access_token: "t", ... } });   // one line per route
//   const origin = await service.start();            // "http://127.0.0.1:<port>"
//   ... service.log is the request log; service.sockets the open realtime sockets ...
//   await service.stop();
//
// Paths are given relative to the API base "/api/v1/community". Unscripted routes go to the `fallback`
// handler when one is set (the fixture world of world.ts), else answer 404. Scripted routes win over it.

import http from "node:http";
import type { AddressInfo } from "node:net";
import { WebSocket, WebSocketServer } from "ws";

export const API_PREFIX = "/api/v1/community";

export interface ScriptedAnswer {
  status?: number;
  /** Sent as JSON unless `rawBody` is given. */
  body?: unknown;
  rawBody?: string | Buffer;
  headers?: Record<string, string>;
  /** Wait before answering. */
  delayMs?: number;
  /** Never answer (the client's time-out or cancellation ends the request). */
  hang?: boolean;
  /** Destroy the connection without an answer. */
  drop?: boolean;
}

export interface LoggedRequest {
  method: string;
  /** Path below the API base, without the query. */
  path: string;
  query: URLSearchParams;
  /** The query as sent, without the "?" (URLSearchParams would re-encode it). */
  rawQuery: string;
  headers: http.IncomingHttpHeaders;
  rawBody: string;
  /** The body's bytes as sent. */
  bytes: Buffer;
  /** The body parsed as JSON, or undefined when it was not JSON. */
  body: unknown;
}

export type RouteHandler = (request: LoggedRequest) => ScriptedAnswer | Promise<ScriptedAnswer>;

export interface SocketRecord {
  socket: WebSocket;
  query: URLSearchParams;
  received: unknown[];
  /** Set by the socket hook once the first frame authenticated a user. */
  userId?: string;
}

export interface FakeServiceOptions {
  /** Origins allowed by CORS; default: echo any requesting origin. */
  allowedOrigins?: string[];
}

/** Told about every frame a realtime socket receives, after it was recorded. */
export type SocketHook = (record: SocketRecord, message: unknown) => void;

const ALLOWED_HEADERS = "Authorization, Content-Type, Idempotency-Key";
const ALLOWED_METHODS = "GET, POST, PUT, PATCH, DELETE, OPTIONS";

export class FakeCommunityService {
  readonly log: LoggedRequest[] = [];
  readonly sockets: SocketRecord[] = [];
  private readonly routes = new Map<string, ScriptedAnswer | RouteHandler>();
  private readonly server: http.Server;
  private readonly wss: WebSocketServer;
  private readonly allowedOrigins?: Set<string>;
  /** Answers requests no scripted route matches; without it they answer 404. */
  fallback: RouteHandler | null = null;
  socketHook: SocketHook | null = null;

  constructor(options: FakeServiceOptions = {}) {
    this.allowedOrigins = options.allowedOrigins ? new Set(options.allowedOrigins) : undefined;
    this.server = http.createServer((req, res) => void this.handle(req, res));
    this.wss = new WebSocketServer({ noServer: true });
    this.server.on("upgrade", (req, socket, head) => {
      const url = new URL(req.url ?? "/", "http://127.0.0.1");
      if (url.pathname !== `${API_PREFIX}/ws`) {
        socket.destroy();
        return;
      }
      this.wss.handleUpgrade(req, socket, head, (ws) => {
        const record: SocketRecord = { socket: ws, query: url.searchParams, received: [] };
        this.sockets.push(record);
        ws.on("message", (data) => {
          const text = data.toString();
          let message: unknown = text;
          try {
            message = JSON.parse(text);
          } catch {
            // kept as text
          }
          record.received.push(message);
          this.socketHook?.(record, message);
        });
      });
    });
  }

  /** Scripts the answer of one method and path (replacing an earlier one). */
  on(method: string, path: string, answer: ScriptedAnswer | RouteHandler): this {
    this.routes.set(`${method.toUpperCase()} ${path}`, answer);
    return this;
  }

  /** Forgets every scripted answer. */
  clearScripts(): this {
    this.routes.clear();
    return this;
  }

  /** Forgets a scripted answer, so the fallback (or 404) answers again. */
  off(method: string, path: string): this {
    this.routes.delete(`${method.toUpperCase()} ${path}`);
    return this;
  }

  /** Starts listening on 127.0.0.1 (a free port unless one is given); answers the origin. */
  async start(port = 0): Promise<string> {
    await new Promise<void>((resolve, reject) => {
      this.server.once("error", reject);
      this.server.listen(port, "127.0.0.1", () => {
        this.server.off("error", reject);
        resolve();
      });
    });
    return this.origin;
  }

  get origin(): string {
    const address = this.server.address() as AddressInfo;
    return `http://127.0.0.1:${address.port}`;
  }

  async stop(): Promise<void> {
    for (const record of this.sockets) record.socket.terminate();
    this.wss.close();
    this.server.closeAllConnections();
    await new Promise<void>((resolve) => this.server.close(() => resolve()));
  }

  requests(method: string, path: string): LoggedRequest[] {
    return this.log.filter((entry) => entry.method === method.toUpperCase() && entry.path === path);
  }

  /** The sockets still open. */
  openSockets(): SocketRecord[] {
    return this.sockets.filter((record) => record.socket.readyState === WebSocket.OPEN);
  }

  /** Sends one realtime message (an envelope, any JSON, or raw text) to every open socket. */
  send(message: unknown, options: { raw?: boolean } = {}): void {
    const text = options.raw ? String(message) : JSON.stringify(message);
    for (const record of this.openSockets()) record.socket.send(text);
  }

  /** Sends one realtime message to the open sockets the filter chooses. */
  sendWhere(message: unknown, choose: (record: SocketRecord) => boolean): void {
    const text = JSON.stringify(message);
    for (const record of this.openSockets()) if (choose(record)) record.socket.send(text);
  }

  /** Closes every open socket with the given code (4401, 4403, 1011, ...). */
  closeSockets(code: number, reason = ""): void {
    for (const record of this.openSockets()) record.socket.close(code, reason);
  }

  /** Drops every socket without a close frame, as a lost network would. */
  dropSockets(): void {
    for (const record of this.sockets) record.socket.terminate();
  }

  private corsHeaders(req: http.IncomingMessage): Record<string, string> {
    const origin = req.headers.origin;
    if (!origin) return {};
    if (this.allowedOrigins && !this.allowedOrigins.has(origin)) return {};
    return {
      "Access-Control-Allow-Origin": origin,
      "Access-Control-Allow-Methods": ALLOWED_METHODS,
      "Access-Control-Allow-Headers": ALLOWED_HEADERS,
      "Access-Control-Max-Age": "600",
      Vary: "Origin",
    };
  }

  private async handle(req: http.IncomingMessage, res: http.ServerResponse): Promise<void> {
    const cors = this.corsHeaders(req);
    if (req.method === "OPTIONS") {
      res.writeHead(204, cors);
      res.end();
      return;
    }
    const chunks: Buffer[] = [];
    for await (const chunk of req) chunks.push(chunk as Buffer);
    const bytes = Buffer.concat(chunks);
    const rawBody = bytes.toString("utf8");
    let body: unknown;
    try {
      body = rawBody ? JSON.parse(rawBody) : undefined;
    } catch {
      body = undefined;
    }
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    const path = url.pathname.startsWith(API_PREFIX) ? url.pathname.slice(API_PREFIX.length) || "/" : url.pathname;
    const entry: LoggedRequest = {
      method: req.method ?? "GET",
      path,
      query: url.searchParams,
      rawQuery: url.search.slice(1),
      headers: req.headers,
      rawBody,
      bytes,
      body,
    };
    this.log.push(entry);

    const route = this.routes.get(`${entry.method} ${path}`) ?? this.fallback ?? undefined;
    const answer: ScriptedAnswer =
      route === undefined
        ? { status: 404, body: { detail: `No scripted answer for ${entry.method} ${path}` } }
        : typeof route === "function"
          ? await route(entry)
          : route;

    if (answer.hang) return;
    if (answer.delayMs) await new Promise((resolve) => setTimeout(resolve, answer.delayMs));
    if (answer.drop) {
      req.socket.destroy();
      return;
    }
    const status = answer.status ?? 200;
    const text = answer.rawBody ?? (answer.body === undefined ? "" : JSON.stringify(answer.body));
    const headers: Record<string, string> = { ...cors, ...answer.headers };
    if (answer.rawBody === undefined && answer.body !== undefined && !headers["Content-Type"]) {
      headers["Content-Type"] = "application/json";
    }
    res.writeHead(status, headers);
    res.end(status === 204 ? undefined : text);
  }
}
