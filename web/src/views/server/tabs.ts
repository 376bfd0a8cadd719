// What every owner tab of the server view is given, and the catalog entry of the server's game.
import type { GameServer } from "../../community/records";
import type { ViewGateway } from "../../gateway";

export type OwnerAction = (run: () => Promise<unknown>, success: string) => Promise<void>;

export interface TabProps {
  server: GameServer;
  gateway: ViewGateway;
  notice: (message: string) => void;
  busy: boolean;
  act: OwnerAction;
}

export { catalogEntryOf } from "./rules";
