import { useState, type CSSProperties } from "react";
import type { KitProfile } from "./types";
import { safeImageUrl } from "./urls";

export type AvatarSize = "sm" | "md" | "lg" | "xl";

/** The still-frame variant of an animated profile avatar, or null when the URL has none. */
export function avatarStillUrl(url: string): string | null {
  if (!url.includes("/profile-avatars/")) return null;
  return `${url}${url.includes("?") ? "&" : "?"}still=true`;
}

export function Avatar({
  profile,
  size = "md",
  speaking = false,
}: {
  profile: KitProfile;
  size?: AvatarSize;
  speaking?: boolean;
}) {
  const [failedUrl, setFailedUrl] = useState<string | null>(null);
  const url = safeImageUrl(profile.avatarUrl);
  const showImage = url !== null && url !== failedUrl;
  const still = url ? avatarStillUrl(url) : null;
  return (
    <div
      className={speaking ? `avatar avatar-${size} is-speaking` : `avatar avatar-${size}`}
      style={{ "--avatar-accent": profile.accent } as CSSProperties}
    >
      {showImage ? (
        <picture style={{ display: "contents" }}>
          {still ? <source media="(prefers-reduced-motion: reduce)" srcSet={still} /> : null}
          <img
            src={url}
            alt=""
            loading="lazy"
            decoding="async"
            referrerPolicy="no-referrer"
            onError={() => setFailedUrl(url)}
          />
        </picture>
      ) : (
        <span>{profile.initials}</span>
      )}
      <i className={`presence presence-${profile.status}`} />
    </div>
  );
}
