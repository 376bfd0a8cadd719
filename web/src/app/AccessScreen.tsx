// The sign-in screen: sign in, create an identity, ask for a reset link, set a new password.
import { AccessFields } from "./AccessFields";
import { AccessIntro } from "./AccessIntro";
import type { SessionModule } from "./contracts";
import { OnboardingFrame } from "./OnboardingFrame";
import { useAccess } from "./useAccess";

export interface AccessScreenProps {
  session: SessionModule;
  reload: () => void;
}

export function AccessScreen({ session, reload }: AccessScreenProps) {
  const access = useAccess(session, reload);
  return (
    <OnboardingFrame
      className="community-access"
      badge={access.publicRegistration ? `${access.minimumAge}+ · Public beta` : "Closed beta"}
    >
      <form className="setup-card access-card" onSubmit={access.submit}>
        <AccessIntro access={access} session={session} reload={reload} />
        <AccessFields access={access} session={session} />
      </form>
    </OnboardingFrame>
  );
}
