// The pieces every Settings section is built from: a row with an icon, a section head, the colour swatches,
// and the runner that turns an action's answer or failure into a notice.
import type { LucideIcon } from "lucide-react";
import type { ReactNode } from "react";
import { failureText, type GatewayState, type ViewGateway } from "../../gateway";
import { COLOURS } from "./rules";

export function SettingItem({
  icon: Icon,
  title,
  detail,
  children,
}: {
  icon: LucideIcon;
  title: string;
  detail: string;
  children?: ReactNode;
}) {
  return (
    <div className="setting-item">
      <span className="setting-item-icon">
        <Icon size={18} aria-hidden="true" />
      </span>
      <span className="setting-item-copy">
        <strong>{title}</strong>
        <small>{detail}</small>
      </span>
      <div className="setting-item-control">{children}</div>
    </div>
  );
}

export function SectionHead({
  eyebrow,
  title,
  icon: Icon,
  children,
}: {
  eyebrow: string;
  title: string;
  icon?: LucideIcon;
  children?: ReactNode;
}) {
  return (
    <header className="settings-section-head">
      <div>
        <span className="eyebrow">{eyebrow}</span>
        <h3>{title}</h3>
      </div>
      {Icon ? <Icon size={20} aria-hidden="true" /> : children}
    </header>
  );
}

export function Swatches({
  value,
  onChoose,
  label,
}: {
  value: string;
  onChoose: (colour: string) => void;
  label: (colour: string) => string;
}) {
  return (
    <div className="settings-swatches">
      {COLOURS.map((colour) => (
        <button
          key={colour}
          type="button"
          aria-label={label(colour)}
          aria-pressed={value === colour}
          className={value === colour ? "active" : undefined}
          style={{ background: colour }}
          onClick={() => onChoose(colour)}
        />
      ))}
    </div>
  );
}

export type Notice = (message: string) => void;

export function useNoticeRunner(notice: Notice) {
  return async (action: () => Promise<string | void>, fallback: string) => {
    try {
      const message = await action();
      if (message) notice(message);
    } catch (error) {
      notice(failureText(error, fallback));
    }
  };
}

export interface SectionProps {
  state: GatewayState;
  gateway: ViewGateway;
  notice: Notice;
}
