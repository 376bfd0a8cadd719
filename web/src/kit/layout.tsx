import { Sparkles, type LucideIcon } from "lucide-react";
import { createElement, type ElementType, type HTMLAttributes, type ReactNode } from "react";

type IconComponent = LucideIcon;

function joinClasses(...names: Array<string | undefined>): string {
  return names.filter(Boolean).join(" ");
}

export type SurfaceProps = HTMLAttributes<HTMLElement> & {
  as?: ElementType;
  tone?: string;
  className?: string;
  children?: ReactNode;
};

export function Surface({ as = "section", tone = "default", className = "", children, ...rest }: SurfaceProps) {
  return createElement(as, { ...rest, className: joinClasses("surface", `surface-${tone}`, className) }, children);
}

export interface PageHeroProps {
  eyebrow?: ReactNode;
  title: ReactNode;
  copy?: ReactNode;
  icon?: IconComponent;
  action?: ReactNode;
  children?: ReactNode;
  className?: string;
}

export function PageHero({ eyebrow, title, copy, icon: Icon, action, children, className = "" }: PageHeroProps) {
  return (
    <header className={joinClasses("page-hero", className)}>
      <div className="page-hero-copy">
        {eyebrow ? <span className="eyebrow">{eyebrow}</span> : null}
        <div className="page-hero-title">
          {Icon ? (
            <span>
              <Icon size={18} aria-hidden="true" />
            </span>
          ) : null}
          <h2>{title}</h2>
        </div>
        {copy ? <p>{copy}</p> : null}
        {children}
      </div>
      {action ? <div className="page-hero-action">{action}</div> : null}
    </header>
  );
}

export function StatusChip({
  tone = "neutral",
  children,
  className = "",
}: {
  tone?: string;
  children?: ReactNode;
  className?: string;
}) {
  return (
    <span className={joinClasses("status-chip", `status-${tone}`, className)}>
      <i />
      {children}
    </span>
  );
}

export interface EmptyStateProps {
  title: ReactNode;
  copy?: ReactNode;
  action?: ReactNode;
  icon?: IconComponent;
}

export function EmptyState({ title, copy, action, icon: Icon = Sparkles }: EmptyStateProps) {
  return (
    <div className="empty-state">
      <span className="empty-state-icon">
        <Icon size={22} aria-hidden="true" />
      </span>
      <strong>{title}</strong>
      <p>{copy}</p>
      {action}
    </div>
  );
}
