// The operating system this build of the program runs on, for the texts that name the user's machine
// (see words.ts). The platform value the page reports to the service keeps its own word (host.ts).
export type SystemName = "Linux" | "Windows";

export const SYSTEM_NAME: SystemName = "Linux";
