// The entry module: draws the splash at once, lets the device-session restore settle, then loads the app.
// It imports no style sheet: the main sheet comes with the app module, so nothing holds up the splash.
import { boot } from "./app/boot";

export { brandMarkImage as brandLogoImage } from "./kit/brand";

void boot(document, {
  restore: () => import("./app/deviceRestore").then((module) => module.restoreNativeDeviceSession()),
  loadApp: () => import("./app/App"),
});
