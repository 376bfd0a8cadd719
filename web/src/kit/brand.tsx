import type { CSSProperties } from "react";
import brandMarkSource from "../../public/favicon.svg?raw";
import { svgDataUri } from "./svgDataUri";

/** The logo as an inline data URI (the drawing of "/favicon.svg"), so it shows without a request. */
export const brandMarkImage = svgDataUri(brandMarkSource);

export function BrandSymbol({ size = 38, animated = false }: { size?: number; animated?: boolean }) {
  return (
    <span
      className={animated ? "brand-symbol is-animated" : "brand-symbol"}
      style={{ "--brand-size": `${size}px` } as CSSProperties}
      aria-hidden="true"
    >
      <img src={brandMarkImage} alt="" draggable={false} />
    </span>
  );
}

export function BrandLogo({ width = 190, animated = false }: { width?: number; animated?: boolean }) {
  return (
    <span
      className={animated ? "brand-logo is-animated" : "brand-logo"}
      style={{ "--brand-logo-width": `${width}px` } as CSSProperties}
    >
      <img src={brandMarkImage} alt="Quillora" draggable={false} />
    </span>
  );
}

export function BrandLockup({ compact = false }: { compact?: boolean }) {
  return (
    <span className={compact ? "brand-lockup is-compact" : "brand-lockup"}>
      <BrandSymbol size={38} />
      <span className="brand-word">
        <strong>
          <span>Quil</span>
          <span>lora</span>
        </strong>
        <small>GAMING COMMUNITY</small>
      </span>
    </span>
  );
}
