// The app module: the page's one gateway, made when this module is evaluated, and the root `App`.
import "./app.css";
import { AppRoot, createGateway } from "./AppRoot";
import { appDependencies } from "./bindings";

export { appVersion } from "./config";
export { openExternalUrl, sendNativeNotification, setLaunchAtLogin } from "./nativeBridge";

const gateway = createGateway(appDependencies);

export default function App() {
  return <AppRoot gateway={gateway} deps={appDependencies} />;
}
