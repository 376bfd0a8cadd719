// How Quillora behaves on this computer: notifications, start at login, the talk key, updates, diagnostics.
import { Bell, Download, KeyRound, Play, Sparkles } from "lucide-react";
import { Toggle } from "../../kit";
import { sendNativeNotification, setLaunchAtLogin } from "../../platform/desktop";
import { downloadDiagnostics } from "./diagnostics";
import { SectionHead, SettingItem, useNoticeRunner, type SectionProps } from "./parts";
import { SYSTEM_NAME } from "../../platform/system";

export function DesktopSection({ state, gateway, notice }: SectionProps) {
  const run = useNoticeRunner(notice);
  const noPortal = `Native notifications require the installed ${SYSTEM_NAME} portal`;
  const sendTest = () =>
    run(async () => {
      const shown = await sendNativeNotification(
        "Quillora test notification",
        `${state.town.name} can reach ${SYSTEM_NAME} while the portal is running.`,
      );
      return shown ? `Test notification sent to ${SYSTEM_NAME}` : noPortal;
    }, noPortal);
  const setNotifications = (enabled: boolean) =>
    run(async () => {
      await gateway.setNotifications(enabled);
      if (!enabled) return;
      const shown = await sendNativeNotification(
        "Quillora notifications are ready",
        "We’ll only interrupt you for plans and server safety.",
      );
      return shown ? `${SYSTEM_NAME} notifications enabled` : "Notifications enabled for the browser prototype";
    }, "Notifications could not be changed");
  const setStartup = (enabled: boolean) =>
    run(async () => {
      // The system entry first: the preference follows only when the host took the change.
      await setLaunchAtLogin(enabled);
      await gateway.setRunAtStartup(enabled);
      return enabled ? `Quillora will start with ${SYSTEM_NAME}` : `${SYSTEM_NAME} startup disabled`;
    }, "Quillora could not change its startup setting");
  return (
    <section id="windows-experience" className="settings-section card">
      <SectionHead eyebrow="DESKTOP EXPERIENCE" title="Stay useful without becoming noisy" icon={Sparkles} />
      <SettingItem
        icon={Bell}
        title="Native notifications"
        detail="Event reminders, crash alerts, failed updates, and expiring archives only"
      >
        <button type="button" className="secondary-button" onClick={() => void sendTest()}>
          Send test
        </button>
        <Toggle
          label="Native notifications"
          checked={state.notificationsEnabled}
          onChange={(value) => void setNotifications(value)}
        />
      </SettingItem>
      <SettingItem
        icon={Play}
        title={`Run when ${SYSTEM_NAME} starts`}
        detail="Keep tray presence and voice shortcuts available"
      >
        <Toggle label="Run at startup" checked={state.runAtStartup} onChange={(value) => void setStartup(value)} />
      </SettingItem>
      <SettingItem icon={KeyRound} title="Push-to-talk shortcut" detail="Left Alt · works while your game is focused">
        <button
          type="button"
          className="settings-keycap"
          onClick={() => notice("Shortcut capture is simulated in this prototype")}
        >
          LEFT ALT
        </button>
      </SettingItem>
      <SettingItem
        icon={Download}
        title="Quillora updates"
        detail={`Signed beta releases download and install inside the ${SYSTEM_NAME} portal`}
      >
        <button
          type="button"
          className="secondary-button"
          onClick={() => window.dispatchEvent(new Event("quillora:check-update"))}
        >
          Check now
        </button>
      </SettingItem>
      <SettingItem
        icon={Download}
        title="Privacy-safe diagnostic bundle"
        detail="Exports connection and count metadata—never tokens, email, IP addresses, or post text"
      >
        <button
          type="button"
          className="secondary-button"
          onClick={() =>
            void run(async () => {
              downloadDiagnostics(state);
              return "Diagnostic bundle exported without private content";
            }, "The diagnostic bundle could not be exported")
          }
        >
          Export
        </button>
      </SettingItem>
    </section>
  );
}
