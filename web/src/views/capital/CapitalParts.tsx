// The Capital's building blocks: scene artwork in a CSS variable, the district door, the shelf and the
// empty state.
import type { LucideIcon } from "lucide-react";
import type { CSSProperties, ReactNode } from "react";
import { sceneArtwork } from "../../kit";

export const art = (name: string, moment: keyof typeof sceneArtwork): CSSProperties =>
  ({ [name]: `url("${sceneArtwork[moment]}")` }) as CSSProperties;

export function CapitalDistrictCard({
  className,
  icon: Icon,
  eyebrow,
  title,
  detail,
  art: moment,
  onClick,
  disabled = false,
}: {
  className: string;
  icon: LucideIcon;
  eyebrow: string;
  title: string;
  detail: string;
  art: keyof typeof sceneArtwork;
  onClick: () => void;
  disabled?: boolean;
}) {
  return (
    <button
      type="button"
      className={`capital-district ${className}`}
      style={art("--district-art", moment)}
      disabled={disabled}
      onClick={onClick}
    >
      <Icon size={20} aria-hidden="true" />
      <span className="eyebrow">{eyebrow}</span>
      <strong>{title}</strong>
      <small>{detail}</small>
    </button>
  );
}

export function CapitalShelf({
  title,
  detail,
  action,
  onAction,
  children,
}: {
  title: string;
  detail: string;
  action: string;
  onAction: () => void;
  children: ReactNode;
}) {
  return (
    <section className="capital-shelf" aria-label={title}>
      <header>
        <div>
          <span className="eyebrow">CAPITAL</span>
          <h3>{title}</h3>
          <p>{detail}</p>
        </div>
        <button type="button" className="secondary-button" onClick={onAction}>
          {action}
        </button>
      </header>
      <div className="capital-shelf-body">{children}</div>
    </section>
  );
}

export function CapitalEmptyState({
  icon: Icon,
  title,
  detail,
  action,
}: {
  icon: LucideIcon;
  title: string;
  detail: string;
  action?: ReactNode;
}) {
  return (
    <div className="capital-empty">
      <Icon size={20} aria-hidden="true" />
      <strong>{title}</strong>
      <p>{detail}</p>
      {action}
    </div>
  );
}
