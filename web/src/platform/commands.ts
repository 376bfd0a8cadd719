// One typed function per host command the page calls, and one listener per host event: the only place
// a command's or an event's name is spelled. Each call rejects outside the desktop host (see `invokeHost`);
// callers check `isDesktopShell()` first where a browser should simply do nothing.
import { invokeHost, listenHost, type HostUnlisten } from "./host";

// ---- window -------------------------------------------------------------------------------------------

export const minimizeWindow = (): Promise<void> => invokeHost("plugin:window|minimize", {});
export const toggleMaximizeWindow = (): Promise<void> => invokeHost("plugin:window|toggle_maximize", {});
export const startWindowDragging = (): Promise<void> => invokeHost("plugin:window|start_dragging", {});
/** Hides the window to the tray; `suspend` lets the host freeze the hidden page. */
export const hideToTray = (suspend: boolean): Promise<void> => invokeHost("hide_to_tray", { suspend });
/** Whether a tray icon can bring a hidden window back now; without one, closing minimises the window. */
export const trayAvailable = (): Promise<boolean> => invokeHost<boolean>("tray_available", {});

// ---- runtime policy -------------------------------------------------------------------------------------

export const setMemoryUsageMode = (low: boolean): Promise<void> => invokeHost("set_memory_usage_mode", { low });
export const setWebviewSuspended = (suspended: boolean): Promise<void> =>
  invokeHost("set_webview_suspended", { suspended });
export const setStreamingRuntime = (active: boolean): Promise<void> => invokeHost("set_streaming_runtime", { active });

// ---- opener, notifications, autostart -----------------------------------------------------------------------

/** Opens an http(s) URL in the system's default handler. */
export const openUrl = (url: string): Promise<void> => invokeHost("plugin:opener|open_url", { url });

export const isNotificationPermissionGranted = (): Promise<boolean> =>
  invokeHost<boolean>("plugin:notification|is_permission_granted", {});
/** Answers "granted" when notifications may be shown. */
export const requestNotificationPermission = (): Promise<string> =>
  invokeHost<string>("plugin:notification|request_permission", {});
export const notify = (title: string, body: string): Promise<void> =>
  invokeHost("plugin:notification|notify", { options: { title, body } });

export const setAutostart = (enabled: boolean): Promise<void> =>
  invokeHost(enabled ? "plugin:autostart|enable" : "plugin:autostart|disable", {});

// ---- deep links -----------------------------------------------------------------------------------------------

/** The links the program was started or last handed with (unchecked: the caller filters them). */
export const currentDeepLinks = (): Promise<unknown> => invokeHost<unknown>("plugin:deep-link|get_current", {});

// ---- self-update ----------------------------------------------------------------------------------------------

export interface UpdateCheckAnswer {
  rid: number;
  version: string;
  body?: string | null;
}

export const checkUpdate = (timeout: number): Promise<UpdateCheckAnswer | null> =>
  invokeHost<UpdateCheckAnswer | null>("plugin:updater|check", { timeout });
export const downloadUpdate = (rid: number, timeout: number): Promise<void> =>
  invokeHost("plugin:updater|download", { rid, timeout });
export const installUpdate = (rid: number): Promise<void> => invokeHost("plugin:updater|install", { rid });
/** Releases a resource the host handed out (an update, a store file). */
export const closeResource = (rid: number): Promise<void> => invokeHost("plugin:resources|close", { rid });

// ---- key-value store file --------------------------------------------------------------------------------------

/**
 * Opens a store file; answers its resource id. `autoSave`: true (the default) writes the file on every
 * change, a number that many milliseconds after the last change, false only when the store ends.
 */
export const loadStore = (path: string, options?: { autoSave: boolean | number }): Promise<number> =>
  invokeHost<number>("plugin:store|load", options ? { path, options } : { path });
export const storeGet = (rid: number, key: string): Promise<{ value: unknown; exists: boolean }> =>
  invokeHost<{ value: unknown; exists: boolean }>("plugin:store|get", { rid, key });
export const storeSet = (rid: number, key: string, value: unknown): Promise<void> =>
  invokeHost("plugin:store|set", { rid, key, value });
export const storeDelete = (rid: number, key: string): Promise<void> => invokeHost("plugin:store|delete", { rid, key });

// ---- Steam ---------------------------------------------------------------------------------------------------

/** What the host answers once Steam was started or handed its URL. */
export interface SteamLaunchResult {
  appId: number;
  strategy: "launch" | "steam_connect" | "source" | "seven_days_invite" | string;
  handoffRequested: boolean;
}

export interface SteamConnectRequest {
  appId: number;
  host: string;
  port: number;
  strategy: string;
}

/** One installed game from the registered Steam libraries. */
export interface SteamLocalGame {
  appId: number;
  name: string;
  sizeOnDiskBytes: number;
  lastUpdatedEpochSeconds: number | null;
  fullyInstalled: boolean;
}

export interface SteamLocalInventory {
  supported: boolean;
  installationDetected: boolean;
  games: SteamLocalGame[];
  warnings: string[];
}

/** The installed game Steam reports running. */
export interface SteamRunningGame {
  appId: number;
  name: string;
}

export const getSteamLocalInventory = (): Promise<SteamLocalInventory> =>
  invokeHost<SteamLocalInventory>("get_steam_local_inventory", {});
export const refreshSteamLocalInventory = (): Promise<SteamLocalInventory> =>
  invokeHost<SteamLocalInventory>("refresh_steam_local_inventory", {});
export const getRunningSteamGameOnHost = (): Promise<SteamRunningGame | null> =>
  invokeHost<SteamRunningGame | null>("get_running_steam_game", {});
export const launchSteamApp = (appId: number): Promise<SteamLaunchResult> =>
  invokeHost<SteamLaunchResult>("launch_steam_app", { appId });
export const connectSteamGameOnHost = (request: SteamConnectRequest): Promise<SteamLaunchResult> =>
  invokeHost<SteamLaunchResult>("connect_steam_game", { request });

// ---- Studio engine -----------------------------------------------------------------------------------------------

/** The host's Studio commands, one function each; every answer is the host's unchecked value. */
export const studioCommands = {
  engineProbe: (): Promise<unknown> => invokeHost("studio_engine_probe", {}),
  engineStart: (payload: Record<string, unknown>): Promise<unknown> => invokeHost("studio_engine_start", { payload }),
  engineStop: (): Promise<unknown> => invokeHost("studio_engine_stop", {}),
  videoDevices: (): Promise<unknown> => invokeHost("studio_video_devices", {}),
  captureTargets: (): Promise<unknown> => invokeHost("studio_capture_targets", {}),
  deviceBinding: (): Promise<unknown> => invokeHost("studio_device_binding", {}),
  recordingStart: (remuxMp4: boolean): Promise<unknown> => invokeHost("studio_recording_start", { remuxMp4 }),
  recordingStop: (): Promise<unknown> => invokeHost("studio_recording_stop", {}),
  replaySave: (seconds: number): Promise<unknown> => invokeHost("studio_replay_save", { seconds }),
  rtmpConfigured: (): Promise<unknown> => invokeHost("studio_rtmp_configured", {}),
  rtmpSave: (serverUrl: string, streamKey: string): Promise<unknown> =>
    invokeHost("studio_rtmp_save", { serverUrl, streamKey }),
  rtmpClear: (): Promise<unknown> => invokeHost("studio_rtmp_clear", {}),
  externalOutputStart: (): Promise<unknown> => invokeHost("studio_external_output_start", {}),
  externalOutputStop: (): Promise<unknown> => invokeHost("studio_external_output_stop", {}),
  browserSourceAdd: (url: string): Promise<unknown> => invokeHost("studio_browser_source_add", { url }),
  browserSourceRemove: (id: string): Promise<unknown> => invokeHost("studio_browser_source_remove", { id }),
  recoverableRecordings: (): Promise<unknown> => invokeHost("studio_recoverable_recordings", {}),
  recoverRecording: (id: string, finishAsMp4: boolean): Promise<unknown> =>
    invokeHost("studio_recover_recording", { id, finishAsMp4 }),
};

export type StudioCommands = typeof studioCommands;

// ---- uploads' digests ----------------------------------------------------------------------------------------------

/** A file as the page sees it: the host knows the files chosen through this page's dialog by these. */
export interface ChosenFileName {
  name: string;
  size: number;
  lastModified: number;
}

/**
 * Starts the host hashing a file chosen through this document's file dialog; its progress and outcome come as
 * "file-hash" events for `job`. Rejects with the host's refusal for any other file (nothing is read then).
 */
export const hashChosenFile = (job: string, file: ChosenFileName): Promise<void> =>
  invokeHost("hash_chosen_file", { job, name: file.name, size: file.size, lastModified: file.lastModified });
export const cancelFileHash = (job: string): Promise<void> => invokeHost("cancel_file_hash", { job });

// ---- the mobile shell (not part of this program; these answer only there) ----------------------------------------

export const mobilePushToken = (): Promise<{ token: string }> =>
  invokeHost<{ token: string }>("plugin:quillora-media|push_token", {});
export const mobileDeviceBinding = (): Promise<{ deviceId: string }> =>
  invokeHost<{ deviceId: string }>("plugin:quillora-media|device_binding", {});

// ---- host events ---------------------------------------------------------------------------------------------

export type UpdateDownloadEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export const onUpdateDownload = (handler: (event: UpdateDownloadEvent) => void): HostUnlisten =>
  listenHost<UpdateDownloadEvent>("updater://download", handler);
/** Links handed over by a second start of the program (unchecked payload). */
export const onDeepLinks = (handler: (payload: unknown) => void): HostUnlisten =>
  listenHost<unknown>("deep-link://new-url", handler);
/** A tray menu entry's id (unchecked payload). */
export const onTrayAction = (handler: (id: unknown) => void): HostUnlisten =>
  listenHost<unknown>("tray-action", handler);
/** The host's word on a file it hashes, {job, fraction} after each slice, then {job, digest} or {job, error}
 * (unchecked payload). */
export const onFileHash = (handler: (payload: unknown) => void): HostUnlisten =>
  listenHost<unknown>("file-hash", handler);
export const onRuntimeShown = (handler: () => void): HostUnlisten =>
  listenHost<unknown>("runtime-shown", () => handler());
