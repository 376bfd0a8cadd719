// A preference store in memory, for either gateway's tests: it keeps a copy of what was saved and can
// fail its next save.
import type { GatewayState } from "../state";
import type { PrototypeStore } from "./persistence";

export class MemoryStore implements PrototypeStore {
  record: unknown = null;
  saves = 0;
  failNextSave: Error | null = null;
  async load() {
    return this.record === null ? null : structuredClone(this.record);
  }
  async save(record: GatewayState) {
    if (this.failNextSave) {
      const error = this.failNextSave;
      this.failNextSave = null;
      throw error;
    }
    this.saves++;
    this.record = structuredClone(record);
  }
  async clear() {
    this.record = null;
  }
}
