// The operating system this build of the program runs on, for the texts that name the user's machine.
// What the page tells the service (the detected platform, the device name) keeps its own words.
export const SYSTEM_NAME = "Linux";
