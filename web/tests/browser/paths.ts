import { fileURLToPath } from "node:url";

export const webRoot = fileURLToPath(new URL("../../", import.meta.url)).replace(/\/$/, "");
export const galleryOut = `${webRoot}/.browser-build/gallery`;
export const releaseOut = `${webRoot}/.browser-build/release`;
