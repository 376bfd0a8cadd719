// The Capital's operations against the fake service.
import { describe, expect, it } from "vitest";
import { TOWNS } from "../../../../tests/fake-service/world";
import { signedInGateway, useFakeService } from "../../../../tests/gateway/harness";
import { runOperationTable, type OperationRow } from "../../../../tests/gateway/operationTable";
import type { OpenTable } from "../../../community/records";

let tableId = "";
const openOne = async ({
  gw,
}: {
  gw: { createCapitalOpenTable: (input: { title: string; description: string }) => Promise<OpenTable> };
}) => {
  tableId = (await gw.createCapitalOpenTable({ title: "Drop-in raid", description: "" })).event.id;
};

const rows: OperationRow[] = [
  {
    name: "loadCapitalOverview in a given time zone",
    call: (gw) => gw.loadCapitalOverview("Europe/Oslo"),
    request: { method: "GET", path: () => "/capital/overview", query: "?timezone=Europe%2FOslo" },
    noTown: "sends",
    after: "none",
    check: (overview) => expect(overview).toMatchObject({ timezone: "Europe/Oslo", openTables: [] }),
  },
  {
    name: "createCapitalOpenTable",
    call: (gw) =>
      gw.createCapitalOpenTable({
        title: "Drop-in raid",
        description: "Bring a friend",
        durationMinutes: 90,
        capacity: 6,
        sourceTownId: TOWNS.ember,
        destination: { kind: "voice_room", destinationId: "room-ember-game", label: "Game night" },
      }),
    request: {
      method: "POST",
      path: () => "/capital/open-tables",
      body: {
        title: "Drop-in raid",
        description: "Bring a friend",
        duration_minutes: 90,
        capacity: 6,
        source_town_id: TOWNS.ember,
        destination: { kind: "voice_room", destination_id: "room-ember-game", label: "Game night" },
      },
    },
    noTown: "sends",
    after: "none",
    check: (table) => expect(table).toMatchObject({ seatsRemaining: 5, sourceTown: { id: TOWNS.ember } }),
  },
  {
    name: "joinCapitalOpenTable",
    setup: openOne,
    call: (gw, id) => gw.joinCapitalOpenTable(id(tableId)),
    request: { method: "POST", path: (seg) => `/capital/open-tables/${seg(tableId)}/join` },
    noTown: "sends",
    after: "none",
    check: (result) => {
      expect(result).toEqual({ eventId: tableId, outcome: "joined" });
    },
  },
  {
    name: "endCapitalOpenTable",
    setup: openOne,
    call: (gw, id) => gw.endCapitalOpenTable(id(tableId)),
    request: { method: "POST", path: (seg) => `/capital/open-tables/${seg(tableId)}/end` },
    noTown: "sends",
    after: "none",
  },
];

describe("Capital operations", () => {
  runOperationTable(rows);
});

describe("the Capital switched off", () => {
  const fake = useFakeService();

  it.each([
    [{ status: 404, body: { detail: "The Capital is not enabled on this host" } }, undefined],
    [{ status: 500, body: { detail: "Capital overview failed" } }, "Capital overview failed"],
  ])("%j", async (answer, expected) => {
    const { gateway } = signedInGateway("owner", { hidden: true });
    await gateway.load();
    fake.service.on("GET", "/capital/overview", answer);
    if (expected === undefined) expect(await gateway.loadCapitalOverview()).toBeUndefined();
    else await expect(gateway.loadCapitalOverview()).rejects.toThrow(expected);
  });

  it("without a zone, the system's zone is asked for", async () => {
    const { gateway } = signedInGateway("owner", { hidden: true });
    await gateway.load();
    fake.service.log.length = 0;
    await gateway.loadCapitalOverview();
    expect(fake.service.log[0].query.get("timezone")).toBe(Intl.DateTimeFormat().resolvedOptions().timeZone);
  });
});
