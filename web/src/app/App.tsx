// The app module: the root `App` over the page's one gateway (`pageGateway`), awaited while this module is
// evaluated. Only the chosen gateway's module is loaded: the demo's and the signed-in gateway's code each
// come when needed.
import "../styles/index.css";
import "./app.css";
import { AppRoot } from "./AppRoot";
import { appDependencies } from "./bindings";
import { registerPushDevice as registerPushDeviceFor } from "./nativeBridge";
import { pageGateway } from "./pageGateway";

export { appVersion } from "../config";
export { openExternalUrl, sendNativeNotification, setLaunchAtLogin } from "./nativeBridge";

/** The mobile shell's push registration; answers false on the desktop and in a browser. */
export const registerPushDevice = () => registerPushDeviceFor(appDependencies.session);

const gateway = await pageGateway();

export default function App() {
  return <AppRoot gateway={gateway} deps={appDependencies} />;
}
