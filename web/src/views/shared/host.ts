// The desktop host's features the views use: the system browser, native notifications, launch at login.
export { openExternalUrl, sendNativeNotification, setLaunchAtLogin } from "../../app/nativeBridge";
