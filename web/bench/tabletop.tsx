// A board of 12 scenes whose shown scene holds 80 tokens, on the demo's tabletop store, for the drag bench.
import { createRoot } from "react-dom/client";
import type { CampaignTable, TabletopOperation } from "../src/community/records";
import { newToken } from "../src/community/records";
import { LocalTabletopStore } from "../src/gateway/demo/tabletop";
import { createPrototypeState } from "../src/gateway/local/seed";
import type { ViewGateway } from "../src/gateway";
import "../src/styles/index.css";
import { TabletopPanel } from "../src/views/spaces/tabletop/TabletopPanel";

const SCOPE = "bench";
const store = new LocalTabletopStore();
const state = createPrototypeState();
let revision = 0;
const change = async (operation: Omit<TabletopOperation, "nonce" | "expectedRevision">) => {
  await store.change(SCOPE, { ...operation, nonce: crypto.randomUUID(), expectedRevision: revision });
  revision += 1;
};
for (let s = 0; s < 12; s++)
  await change({ kind: "create_scene", sceneId: `scene-${s}`, value: { name: `Scene ${s + 1}` } });
await change({ kind: "activate", sceneId: "scene-0" });
for (let t = 0; t < 80; t++) {
  const token = {
    ...newToken(`token-${t}`, `Token ${t + 1}`),
    x: 100 + (t % 10) * 140,
    y: 100 + Math.floor(t / 10) * 110,
  };
  await change({ kind: "token", sceneId: "scene-0", id: token.id, value: { ...token } });
}
await change({
  kind: "mark",
  sceneId: "scene-0",
  id: "fog-1",
  value: { id: "fog-1", kind: "fog", x: 1200, y: 600, width: 300, height: 300 },
});

const gateway = {
  getTabletop: () => store.get(SCOPE),
  changeTabletop: (_town: string, _space: string, operation: TabletopOperation) => store.change(SCOPE, operation),
  loadTabletopImage: (_town: string, _space: string, id: string) => store.image(SCOPE, id),
  listTabletopImages: () => store.assets(SCOPE),
  removeTabletopImage: (_town: string, _space: string, id: string) => store.remove(SCOPE, id),
  exportTabletop: () => store.export(SCOPE),
  uploadTabletopImage: (_town: string, _space: string, file: File) => store.upload(SCOPE, file),
  joinGameSpace: async () => [],
} as unknown as ViewGateway;

const table = {
  tabletopEnabled: true,
  space: { id: "space", name: "Bench Keep" },
  permissions: [],
  members: [],
  resources: [],
  sessions: [],
  log: { items: [], hasMore: false, nextBefore: null },
  readAt: null,
  featureEnabled: true,
} as unknown as CampaignTable;

createRoot(document.getElementById("root")!).render(
  <div style={{ padding: 16 }}>
    <TabletopPanel
      gateway={gateway}
      townId={state.town.id}
      table={table}
      userId={state.currentProfileId}
      demo={false}
    />
  </div>,
);
