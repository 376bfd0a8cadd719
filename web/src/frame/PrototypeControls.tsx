// The demo's own controls: whose view, which moment of the evening, which mod-change outcome.
import { CircleUserRound, Wrench } from "lucide-react";
import { failureText, type GatewayState, type ViewGateway } from "../gateway";
import { Modal } from "../kit";
import { ACTION_FALLBACK } from "./navigation";

const ROLES = [
  ["host", "Town host", Wrench],
  ["friend", "Invited friend", CircleUserRound],
] as const;

const MOMENTS = [
  ["quiet", "Quiet Town"],
  ["gathering", "Friends gathering"],
  ["live", "Session live"],
  ["warning", "Safety warning"],
  ["recap", "Session recap"],
] as const;

const SCENARIOS = [
  ["success", "Successful update"],
  ["dependency", "Dependency conflict"],
  ["failed_boot", "Failed sandbox boot"],
  ["corrupt_world", "World warning"],
] as const;

export interface PrototypeControlsProps {
  state: GatewayState;
  gateway: ViewGateway;
  onClose: () => void;
  notice?: (message: string) => void;
}

export function PrototypeControls({ state, gateway, onClose, notice = () => {} }: PrototypeControlsProps) {
  const run = (action: () => Promise<unknown>) =>
    void action().catch((error: unknown) => notice(failureText(error, ACTION_FALLBACK)));
  return (
    <Modal title="Prototype controls" eyebrow="CTRL + SHIFT + D" onClose={onClose}>
      <div className="prototype-controls">
        <span className="field-label">VIEW AS</span>
        <div className="prototype-choice two">
          {ROLES.map(([role, label, Icon]) => (
            <button
              key={role}
              type="button"
              aria-pressed={state.role === role}
              className={state.role === role ? "active" : undefined}
              onClick={() => run(() => gateway.switchRole(role))}
            >
              <Icon size={17} aria-hidden="true" />
              {label}
            </button>
          ))}
        </div>
        <span className="field-label">TOWN MOMENT</span>
        <div className="prototype-choice">
          {MOMENTS.map(([id, label]) => (
            <button
              key={id}
              type="button"
              aria-pressed={state.demoMoment === id}
              className={state.demoMoment === id ? "active" : undefined}
              onClick={() =>
                run(async () => {
                  await gateway.setDemoMoment(id);
                  await gateway.navigate("tonight");
                })
              }
            >
              {label}
            </button>
          ))}
        </div>
        <span className="field-label">MOD SAFETY SCENARIO</span>
        <div className="prototype-choice">
          {SCENARIOS.map(([id, label]) => (
            <button
              key={id}
              type="button"
              aria-pressed={state.changeScenario === id}
              className={state.changeScenario === id ? "active" : undefined}
              onClick={() => run(() => gateway.setScenario(id))}
            >
              {label}
            </button>
          ))}
        </div>
        <button type="button" className="text-button" onClick={() => run(() => gateway.resetPrototype())}>
          Reset prototype and onboarding
        </button>
      </div>
    </Modal>
  );
}
