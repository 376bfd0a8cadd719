// The entry module: draws the splash at once, lets the device-session restore settle, then loads the app.
// It imports no style sheet: the main sheet comes with the app module, so nothing holds up the splash.
import { boot } from "./app/boot";

export { brandMarkImage as brandLogoImage } from "./kit/brand";

// Fetched beside the restore; the gateway is made only once the restore has settled, and its chunk then
// loads while the app module's code and style sheet arrive.
const gatewayModule = import("./app/pageGateway");
gatewayModule.catch(() => undefined);

void boot(document, {
  restore: () => import("./app/deviceRestore").then((module) => module.restoreNativeDeviceSession()),
  loadApp: () => {
    // A failure here fails the app module's own import of the gateway too.
    gatewayModule.then((module) => module.pageGateway()).catch(() => undefined);
    return import("./app/App");
  },
});
