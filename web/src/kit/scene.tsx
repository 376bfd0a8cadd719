import { useEffect, useRef, useState, type CSSProperties } from "react";
import gatheringScene from "../assets/scenes/gathering.svg";
import liveScene from "../assets/scenes/live.svg";
import neutralScene from "../assets/scenes/neutral.svg";
import quietScene from "../assets/scenes/quiet.svg";
import recapScene from "../assets/scenes/recap.svg";
import warningScene from "../assets/scenes/warning.svg";
import type { KitAttachmentGateway, KitSceneState, SceneMoment } from "./types";

export const sceneArtwork: Record<SceneMoment, string> = {
  quiet: quietScene,
  gathering: gatheringScene,
  live: liveScene,
  warning: warningScene,
  recap: recapScene,
  neutral: neutralScene,
};

export { gatheringScene, liveScene, recapScene };

function useSceneVisibility<T extends Element>() {
  const ref = useRef<T>(null);
  const [visible, setVisible] = useState(true);
  useEffect(() => {
    const node = ref.current;
    if (!node || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver(
      (entries) => {
        const entry = entries[entries.length - 1];
        if (entry) setVisible(entry.isIntersecting);
      },
      { rootMargin: "120px" },
    );
    observer.observe(node);
    return () => observer.disconnect();
  }, []);
  return [ref, visible] as const;
}

function classes(...names: Array<string | false | null | undefined>): string {
  return names.filter(Boolean).join(" ");
}

export interface SceneArtProps {
  moment: SceneMoment;
  className?: string;
  eager?: boolean;
}

export function SceneArt({ moment, className = "", eager = false }: SceneArtProps) {
  const [ref, visible] = useSceneVisibility<HTMLDivElement>();
  return (
    <div
      ref={ref}
      className={classes(
        "scene-art",
        `scene-${moment}`,
        visible ? "is-scene-visible" : "is-scene-suspended",
        className,
      )}
      data-scene={moment}
      aria-hidden="true"
    >
      <img
        src={sceneArtwork[moment] ?? sceneArtwork.neutral}
        alt=""
        loading={eager ? "eager" : "lazy"}
        draggable={false}
      />
      <span className="scene-vignette" />
      <span className="scene-grain" />
    </div>
  );
}

export interface TownSceneArtProps {
  state: KitSceneState;
  gateway: KitAttachmentGateway;
  moment?: SceneMoment;
  className?: string;
  eager?: boolean;
}

export function TownSceneArt({ state, gateway, moment = "neutral", className = "", eager = false }: TownSceneArtProps) {
  const townId = state.town?.id;
  const appearance = state.town?.appearance ?? null;
  const heroId = appearance?.heroAttachmentId || null;
  const [imageUrl, setImageUrl] = useState<string | null>(null);

  useEffect(() => {
    setImageUrl(null);
    if (!heroId) return;
    let stale = false;
    let objectUrl: string | null = null;
    Promise.resolve()
      .then(() => gateway.getFeedAttachment(heroId))
      .then(
        (blob) => {
          if (stale) return;
          objectUrl = URL.createObjectURL(blob);
          setImageUrl(objectUrl);
        },
        () => {
          // The scene mood stays in place of a hero image that cannot be downloaded.
        },
      );
    return () => {
      stale = true;
      if (objectUrl) URL.revokeObjectURL(objectUrl);
    };
  }, [townId, gateway, heroId]);

  if (!imageUrl) {
    return (
      <SceneArt
        moment={appearance ? appearance.scene : moment}
        className={classes("town-scene-art", className)}
        eager={eager}
      />
    );
  }
  const style = {
    "--town-art-x": `${appearance?.focalX ?? 50}%`,
    "--town-art-y": `${appearance?.focalY ?? 50}%`,
    "--town-art-overlay": String((appearance?.overlay ?? 70) / 100),
    "--town-art-blur": `${appearance?.blur ?? 0}px`,
  } as CSSProperties;
  return (
    <div className={classes("scene-art town-scene-art custom-town-art", className)} style={style} aria-hidden="true">
      <img src={imageUrl} alt="" loading={eager ? "eager" : "lazy"} draggable={false} />
      <span className="scene-vignette" />
      <span className="scene-grain" />
    </div>
  );
}
