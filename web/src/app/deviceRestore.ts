// The boot's device-session restore: the mobile session's own. Outside the mobile shell (the desktop and
// a browser) it answers false at once and does nothing.
export { restoreNativeDeviceSession } from "../community/mobileSession";
