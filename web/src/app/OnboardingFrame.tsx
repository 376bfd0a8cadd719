// The frame shared by the sign-in, onboarding and demo introduction screens: scene, glow and brand header.
// The scene and the glow stay behind the whole screen; the content scrolls over them.
import type { ReactNode } from "react";
import { BrandLockup, SceneArt } from "../kit";

export function OnboardingFrame({
  className,
  badge,
  children,
}: {
  className?: string;
  badge: ReactNode;
  children: ReactNode;
}) {
  return (
    <main className={className ? `onboarding ${className}` : "onboarding"}>
      <SceneArt moment="neutral" eager />
      <div className="onboarding-glow" aria-hidden="true" />
      <div className="onboarding-body">
        <header className="access-brand">
          <BrandLockup />
          <span>{badge}</span>
        </header>
        {children}
      </div>
    </main>
  );
}
