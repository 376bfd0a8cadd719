// What the view router hands every view.
import type { GatewayState, ViewGateway } from "../../gateway";

export interface ViewProps {
  state: GatewayState;
  gateway: ViewGateway;
  /** The app root's toast; only the views that report through it receive it. */
  notice?: (message: string) => void;
}
