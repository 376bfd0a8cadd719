// The words that name the user's machine and what it offers, for the system this build runs on. A Windows
// build keeps its own words; this Linux build names what is really there.
import { SYSTEM_NAME, type SystemName } from "./system";

export interface PlatformWords {
  /** How the desktop program names itself: the device name sent at sign-in, and the desktop program in texts. */
  desktopApp: string;
  /** The authenticator a passkey is made with, as the note under "Sign in with a passkey". */
  passkeyNote: string;
  /** Settings' passkey line. */
  passkeyCopy: string;
  /** Why passkeys cannot be used in a browser that offers none. */
  passkeyUnsupported: string;
}

const PRIVATE_KEY = "Your private credential never leaves the authenticator; Quillora stores only the public key.";

const WORDS: Record<SystemName, PlatformWords> = {
  Windows: {
    desktopApp: "Quillora on Windows",
    passkeyNote: "Windows Hello",
    passkeyCopy: `Use Windows Hello or a security key. ${PRIVATE_KEY}`,
    passkeyUnsupported: "Passkeys require a secure browser with Windows Hello or another authenticator.",
  },
  Linux: {
    desktopApp: "Quillora on Linux",
    passkeyNote: "Security key",
    passkeyCopy: `Use your desktop’s authenticator or a security key. ${PRIVATE_KEY}`,
    passkeyUnsupported: "Passkeys require a secure browser with a security key or another authenticator.",
  },
};

export function platformWordsFor(system: SystemName): PlatformWords {
  return WORDS[system];
}

export const platformWords: PlatformWords = platformWordsFor(SYSTEM_NAME);
