// The app module: the page's one gateway, made when this module is evaluated, and the root `App`. Only the
// chosen gateway's module is loaded: the demo's and the signed-in gateway's code each come when needed.
import "../styles/index.css";
import "./app.css";
import { createGateway, type ViewGateway } from "../gateway";
import { AppRoot } from "./AppRoot";
import { appDependencies } from "./bindings";
import { registerPushDevice as registerPushDeviceFor } from "./nativeBridge";

export { appVersion } from "../config";
export { openExternalUrl, sendNativeNotification, setLaunchAtLogin } from "./nativeBridge";

/** The mobile shell's push registration; answers false on the desktop and in a browser. */
export const registerPushDevice = () => registerPushDeviceFor(appDependencies.session);

const gateway = await createGateway<ViewGateway>({
  session: appDependencies.session.readSession(),
  communityGateway: appDependencies.createCommunityGateway,
  demoGateway: appDependencies.createDemoGateway,
});

export default function App() {
  return <AppRoot gateway={gateway} deps={appDependencies} />;
}
