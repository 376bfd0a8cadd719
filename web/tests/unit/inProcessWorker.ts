// The upload-hashing worker where the test environment has none: the same digest service on the same thread,
// its messages delivered as a worker's are, one task later. `vi.stubGlobal("Worker", InProcessWorker)`.
import {
  serveDigests,
  type DigestAnswer,
  type DigestRequest,
  type DigestScope,
} from "../../src/community/sha256Digest";

export class InProcessWorker {
  /** Every worker made, in order. */
  static made: InProcessWorker[] = [];
  onmessage: ((event: MessageEvent<DigestAnswer>) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  terminated = false;
  private readonly scope: DigestScope = {
    onmessage: null,
    postMessage: (answer) =>
      setTimeout(() => this.terminated || this.onmessage?.({ data: answer } as MessageEvent<DigestAnswer>)),
  };

  constructor() {
    InProcessWorker.made.push(this);
    serveDigests(this.scope);
  }

  postMessage(request: DigestRequest): void {
    setTimeout(() => this.scope.onmessage?.({ data: request } as MessageEvent<DigestRequest>));
  }

  terminate(): void {
    this.terminated = true;
  }
}
