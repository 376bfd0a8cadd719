// The moments operation against the fake service: it changes the page's state only.
import { describe, expect } from "vitest";
import { runOperationTable, type OperationRow } from "../../../../tests/gateway/operationTable";

const skips = { answers: undefined };

const rows: OperationRow[] = [
  {
    name: "setDemoMoment",
    call: (gw) => gw.setDemoMoment("live"),
    request: null,
    noTown: skips,
    after: "state",
    check: (_a, state) => expect(state.demoMoment).toBe("live"),
  },
];

describe("moments operations", () => {
  runOperationTable(rows);
});
