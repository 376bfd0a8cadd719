// Settings: one scrolling page of sections with an index beside it, both drawn from one list.
import {
  Bell,
  Gamepad2,
  LockKeyhole,
  MicVocal,
  MonitorSmartphone,
  Palette,
  UserRound,
  type LucideIcon,
} from "lucide-react";
import { Fragment, type MouseEvent, type ReactNode } from "react";
import type { ViewProps } from "../shared/types";
import { AccountSection } from "./AccountSection";
import { DesktopSection } from "./DesktopSection";
import type { SectionProps } from "./parts";
import { PrivacySection } from "./PrivacySection";
import { ProfileSection } from "./ProfileSection";
import { SteamCardSlot, steamCardProps } from "./SteamCardSlot";
import { TownIdentitySection } from "./TownIdentitySection";
import { VoiceQualitySection } from "./VoiceQualitySection";
import "./settings.css";
import { SYSTEM_NAME } from "../../platform/system";

interface SettingsSection {
  id: string;
  label: string;
  icon: LucideIcon;
  ownerOnly?: boolean;
  draw: (props: SectionProps) => ReactNode;
}

/** The page's sections in page order: the index beside the page is drawn from the same list. */
const SECTIONS: SettingsSection[] = [
  { id: "your-profile", label: "Your profile", icon: UserRound, draw: (props) => <ProfileSection {...props} /> },
  {
    id: "town-identity",
    label: "Town identity",
    icon: Palette,
    ownerOnly: true,
    draw: (props) => <TownIdentitySection {...props} />,
  },
  {
    id: "windows-experience",
    label: `${SYSTEM_NAME} behavior`,
    icon: Bell,
    draw: (props) => <DesktopSection {...props} />,
  },
  {
    id: "account-devices",
    label: "Account & devices",
    icon: MonitorSmartphone,
    draw: (props) => <AccountSection {...props} />,
  },
  {
    id: "steam-integration",
    label: "Steam Link",
    icon: Gamepad2,
    draw: ({ state, notice }) => <SteamCardSlot {...steamCardProps(state, notice)} />,
  },
  {
    id: "voice-quality",
    label: "Voice quality",
    icon: MicVocal,
    draw: (props) => <VoiceQualitySection {...props} />,
  },
  {
    id: "privacy-promise",
    label: "Privacy & blocks",
    icon: LockKeyhole,
    draw: (props) => <PrivacySection {...props} />,
  },
];

function scrollToSection(event: MouseEvent<HTMLAnchorElement>, id: string) {
  const target = document.getElementById(id);
  if (!target) return;
  event.preventDefault();
  target.scrollIntoView({ block: "start" });
}

export default function SettingsView({ state, gateway, notice = () => {} }: ViewProps) {
  const host = state.role === "host";
  const sections = SECTIONS.filter((section) => host || !section.ownerOnly);
  return (
    <div className="settings-page">
      <aside className="settings-nav">
        <span className="eyebrow">ON THIS PAGE</span>
        <p className="settings-note">These links scroll this page. They do not switch tabs.</p>
        <nav aria-label="Settings sections">
          {sections.map(({ id, label, icon: Icon }) => (
            <a key={id} href={`#${id}`} onClick={(event) => scrollToSection(event, id)}>
              <Icon size={16} aria-hidden="true" />
              {label}
            </a>
          ))}
        </nav>
      </aside>
      <div className="settings-content">
        {sections.map((section) => (
          <Fragment key={section.id}>{section.draw({ state, gateway, notice })}</Fragment>
        ))}
      </div>
    </div>
  );
}
