// Plain brand marks for the boot and access screens (the component kit offers the shared versions).
import { brandLogoImage } from "./brand";

export function BrandLockupMark({ compact = false }: { compact?: boolean }) {
  return (
    <div className={compact ? "brand-lockup is-compact" : "brand-lockup"}>
      <img src={brandLogoImage} width={38} height={38} alt="" aria-hidden draggable={false} />
      <span>
        <strong>Quillora</strong>
        <small>GAMING COMMUNITY</small>
      </span>
    </div>
  );
}

export function BrandLogoMark({ width = 190, animated = false }: { width?: number; animated?: boolean }) {
  return (
    <img
      className={animated ? "brand-logo is-animated" : "brand-logo"}
      src={brandLogoImage}
      width={width}
      height={width}
      alt="Quillora"
      draggable={false}
    />
  );
}

export function NeutralScene() {
  return <div className="scene-art scene-neutral" aria-hidden="true" />;
}
