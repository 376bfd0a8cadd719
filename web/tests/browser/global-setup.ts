import { build } from "vite";
import { galleryOut, releaseOut, webRoot } from "./paths";

// Builds the gallery and the release page once for every browser check.
export default async function setup() {
  await build({
    root: webRoot,
    configFile: `${webRoot}/vite.gallery.config.ts`,
    logLevel: "warn",
    build: { outDir: galleryOut },
  });
  await build({
    root: webRoot,
    configFile: `${webRoot}/vite.config.ts`,
    logLevel: "warn",
    build: { outDir: releaseOut },
  });
}
