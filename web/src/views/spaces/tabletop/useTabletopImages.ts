// The pictures of a shown scene: every distinct asset of its map and tokens, loaded once into a local
// object URL and released when the set changes or the canvas closes.
import { useEffect, useState } from "react";
import type { TabletopScene } from "../../../community/records";
import type { ViewGateway } from "../../../gateway";

export function sceneImageKey(scene: Pick<TabletopScene, "mapAssetId" | "tokens">): string {
  const ids = new Set<string>();
  if (scene.mapAssetId) ids.add(scene.mapAssetId);
  for (const token of scene.tokens) if (token.assetId) ids.add(token.assetId);
  return [...ids].sort().join(",");
}

export function useTabletopImages(
  gateway: Pick<ViewGateway, "loadTabletopImage">,
  townId: string,
  spaceId: string,
  scene: Pick<TabletopScene, "mapAssetId" | "tokens">,
): { images: Record<string, string>; failed: boolean } {
  const key = sceneImageKey(scene);
  const [images, setImages] = useState<Record<string, string>>({});
  const [failed, setFailed] = useState(false);

  useEffect(() => {
    setImages({});
    setFailed(false);
    if (!key) return;
    let live = true;
    const made: string[] = [];
    for (const id of key.split(",")) {
      gateway.loadTabletopImage(townId, spaceId, id).then(
        (blob) => {
          if (!live) return;
          const url = URL.createObjectURL(blob);
          made.push(url);
          setImages((current) => ({ ...current, [id]: url }));
        },
        () => {
          if (live) setFailed(true);
        },
      );
    }
    return () => {
      live = false;
      for (const url of made) URL.revokeObjectURL(url);
    };
  }, [gateway, townId, spaceId, key]);

  return { images, failed };
}
