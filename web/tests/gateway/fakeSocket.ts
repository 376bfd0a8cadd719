// A scripted WebSocket for the gateway's socket tests: the test opens it, delivers messages and closes it.
import type { RealtimeSocket } from "../../src/gateway/community/socket";

export class FakeSocket implements RealtimeSocket {
  static made: FakeSocket[] = [];
  readyState = 0;
  onopen: ((event: unknown) => void) | null = null;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: ((event: unknown) => void) | null = null;
  onclose: ((event: { code: number }) => void) | null = null;
  readonly sent: unknown[] = [];
  /** The page's own close: code, reason, and whether any handler was still attached then. */
  closedBy: { code?: number; reason?: string; handlersAttached: boolean } | null = null;

  constructor(readonly url: string) {
    FakeSocket.made.push(this);
  }

  static get last(): FakeSocket {
    return FakeSocket.made[FakeSocket.made.length - 1];
  }

  static reset(): void {
    FakeSocket.made = [];
  }

  send(text: string): void {
    this.sent.push(JSON.parse(text));
  }

  close(code?: number, reason?: string): void {
    const handlersAttached = !!(this.onopen || this.onmessage || this.onerror || this.onclose);
    this.closedBy = { code, reason, handlersAttached };
    this.readyState = 2;
  }

  open(): void {
    this.readyState = 1;
    this.onopen?.({});
  }

  /** Delivers a message: an object or list is sent as JSON, a string as it is. */
  deliver(message: unknown): void {
    this.onmessage?.({ data: typeof message === "string" ? message : JSON.stringify(message) });
  }

  /** The service or the network ends the connection. */
  end(code: number): void {
    this.readyState = 3;
    this.onclose?.({ code });
  }

  fail(): void {
    this.onerror?.({});
  }
}
