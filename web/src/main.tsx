// The entry module: draws the splash at once, lets the device-session restore settle, then loads the app.
import "./styles/index.css";
import { boot } from "./app/boot";

export { brandMarkImage as brandLogoImage } from "./kit/brand";

void boot(document, {
  restore: () => import("./app/deviceRestore").then((module) => module.restoreNativeDeviceSession()),
  loadApp: () => import("./app/App"),
});
