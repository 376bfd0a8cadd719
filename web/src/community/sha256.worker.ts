// The worker that hashes uploads away from the page's main thread.
import { serveDigests, type DigestScope } from "./sha256Digest";

serveDigests(self as unknown as DigestScope);
