// The title bar's update control: status at a glance, and a panel to check, download and restart.
import { AlertCircle, Download, X } from "lucide-react";
import { useCallback, useEffect, useId, useReducer, useRef, useState } from "react";
import { isWindowsShell } from "../platform/host";
import { SYSTEM_NAME } from "../platform/system";
import { appVersion } from "../config";
import { checkForUpdate as hostCheckForUpdate, type CheckForUpdate, type UpdateHandle } from "./updater";
import "./update-panel.css";

/** "unchecked": the last check could not complete (no network, service away): a quiet note, not a fault. */
export type UpdateStatus =
  "idle" | "checking" | "available" | "downloading" | "ready" | "installing" | "unchecked" | "error";

export const FIRST_CHECK_MS = 8000;
export const CHECK_INTERVAL_MS = 14_400_000;

const CHECK_FAILED = "Could not check for updates. Check your connection and try again.";
const DOWNLOAD_FAILED = "Could not download or verify the update. Nothing was installed. Try downloading again.";
const INSTALL_FAILED =
  "Could not start the installer. Your download is ready; try again when you are ready to restart.";

export interface UpdatePanelProps {
  blockedReason?: string;
  checkForUpdate?: CheckForUpdate;
}

export default function UpdateManager(props: UpdatePanelProps) {
  return isWindowsShell() ? <UpdatePanel {...props} /> : null;
}

interface TextRow {
  heading: string;
  label: string;
  text: string;
}

function textRow(
  status: UpdateStatus,
  percent: number | null,
  downloaded: boolean,
  version: string | null,
  firstCheckDone: boolean,
): TextRow {
  if (status === "downloading") {
    return {
      heading: "Downloading update",
      label: percent != null ? `Downloading update: ${percent}%` : "Downloading update",
      text: percent != null ? `${percent}%` : "Downloading…",
    };
  }
  if (status === "installing")
    return { heading: `Opening the ${SYSTEM_NAME} installer…`, label: "Installing update", text: "Updating…" };
  if (downloaded) return { heading: "Ready to restart", label: "Update ready to restart", text: "Restart ready" };
  if (version != null)
    return { heading: `Quillora ${version} is available`, label: "Update available", text: "Update ready" };
  if (firstCheckDone) return { heading: "You're up to date", label: "Quillora updates", text: "Updates" };
  return { heading: "Quillora updates", label: "Quillora updates", text: "Updates" };
}

function releaseQuietly(handle: UpdateHandle | null): void {
  if (handle) handle.close().catch(() => {});
}

export function UpdatePanel({ blockedReason, checkForUpdate = hostCheckForUpdate }: UpdatePanelProps) {
  const [status, setStatus] = useState<UpdateStatus>("idle");
  const [open, setOpen] = useState(false);
  const [firstCheckDone, setFirstCheckDone] = useState(false);
  const [errorText, setErrorText] = useState("");
  const [progress, setProgress] = useState<{ downloaded: number; total: number | null }>({
    downloaded: 0,
    total: null,
  });
  const [, rerender] = useReducer((n: number) => n + 1, 0);

  // Operation marks live in refs: they must hold at once, not at the next drawing.
  const handle = useRef<UpdateHandle | null>(null);
  const downloaded = useRef(false);
  const running = useRef<null | "check" | "download" | "install">(null);
  const generation = useRef(0);
  const blocked = useRef(blockedReason);
  blocked.current = blockedReason;
  const check = useRef(checkForUpdate);
  check.current = checkForUpdate;

  const rootRef = useRef<HTMLDivElement>(null);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const closeRef = useRef<HTMLButtonElement>(null);
  const panelId = useId();
  const headingId = useId();
  const blockedId = useId();

  const runCheck = useCallback(async () => {
    if (running.current || downloaded.current) return;
    running.current = "check";
    const gen = generation.current;
    setStatus("checking");
    try {
      const found = await check.current();
      if (gen !== generation.current) {
        releaseQuietly(found);
        return;
      }
      releaseQuietly(handle.current);
      handle.current = found;
      setFirstCheckDone(true);
      setStatus(found ? "available" : "idle");
      rerender();
    } catch {
      if (gen !== generation.current) return;
      setErrorText(CHECK_FAILED);
      setStatus("unchecked");
    } finally {
      if (gen === generation.current) running.current = null;
    }
  }, []);

  const runDownload = useCallback(async () => {
    const update = handle.current;
    if (!update || running.current || downloaded.current) return;
    const gen = generation.current;
    running.current = "download";
    setProgress({ downloaded: 0, total: null });
    setStatus("downloading");
    let got = 0;
    let total: number | null = null;
    try {
      await update.download((event) => {
        if (event.event === "Started") total = event.data.contentLength ?? null;
        else if (event.event === "Progress") got += event.data.chunkLength;
        if (gen === generation.current) setProgress({ downloaded: got, total });
      });
      if (gen === generation.current) {
        downloaded.current = true;
        setStatus("ready");
      }
    } catch {
      if (gen === generation.current) {
        setErrorText(DOWNLOAD_FAILED);
        setStatus("error");
      }
    } finally {
      if (gen === generation.current) running.current = null;
      else releaseQuietly(update);
    }
  }, []);

  const runInstall = useCallback(async () => {
    const update = handle.current;
    if (!update || running.current || !downloaded.current || blocked.current) return;
    const gen = generation.current;
    running.current = "install";
    setStatus("installing");
    try {
      await update.install();
      // The program ends while the installer runs; the mark stays.
    } catch {
      if (gen === generation.current) {
        running.current = null;
        setErrorText(INSTALL_FAILED);
        setStatus("error");
      }
    } finally {
      if (gen !== generation.current) releaseQuietly(update);
    }
  }, []);

  // Timers and the in-page request, from the first drawing; removal ends the generation.
  useEffect(() => {
    const first = setTimeout(() => void runCheck(), FIRST_CHECK_MS);
    const every = setInterval(() => void runCheck(), CHECK_INTERVAL_MS);
    const onRequest = () => {
      setOpen(true);
      void runCheck();
    };
    window.addEventListener("quillora:check-update", onRequest);
    return () => {
      clearTimeout(first);
      clearInterval(every);
      window.removeEventListener("quillora:check-update", onRequest);
      generation.current += 1;
      if (running.current !== "download" && running.current !== "install") releaseQuietly(handle.current);
      handle.current = null;
      running.current = null;
      downloaded.current = false;
    };
  }, [runCheck]);

  const busy = status === "checking" || status === "downloading" || status === "installing";
  const update = handle.current;
  const isDownloaded = downloaded.current;

  const closePanel = useCallback((returnFocus: boolean) => {
    setOpen(false);
    if (returnFocus) triggerRef.current?.focus();
  }, []);

  const toggle = () => {
    if (open) {
      closePanel(true);
      return;
    }
    setOpen(true);
    if (!handle.current && !running.current) void runCheck();
  };

  useEffect(() => {
    if (!open) return;
    closeRef.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") closePanel(true);
    };
    const outside = (event: Event) => {
      const target = event.target as Node | null;
      if (target && rootRef.current && !rootRef.current.contains(target)) closePanel(false);
    };
    document.addEventListener("keydown", onKey);
    document.addEventListener("pointerdown", outside);
    document.addEventListener("focusin", outside);
    return () => {
      document.removeEventListener("keydown", onKey);
      document.removeEventListener("pointerdown", outside);
      document.removeEventListener("focusin", outside);
    };
  }, [open, closePanel]);

  const percent =
    progress.total != null && progress.total > 0
      ? Math.min(100, Math.round((100 * progress.downloaded) / progress.total))
      : null;

  const lower = textRow(status, percent, isDownloaded, update?.version ?? null, firstCheckDone);
  const heading =
    status === "error" ? "Update needs attention" : status === "checking" ? "Checking for updates…" : lower.heading;
  const label = status === "error" ? "Update needs attention" : lower.label;
  const text = lower.text;

  const triggerClass = ["app-update-trigger", update ? "has-update" : "", status === "error" ? "has-error" : ""]
    .filter(Boolean)
    .join(" ");

  const progressLine =
    percent == null
      ? `${(progress.downloaded / 1048576).toFixed(1)} MB downloaded · Verifying before installation`
      : `${percent}% downloaded · Verifying before installation`;

  return (
    <div className="app-update" ref={rootRef}>
      <button
        ref={triggerRef}
        type="button"
        className={triggerClass}
        aria-label={label}
        title={label}
        aria-haspopup="dialog"
        aria-expanded={open}
        aria-controls={panelId}
        onClick={toggle}
      >
        {status === "error" ? <AlertCircle size={19} aria-hidden /> : <Download size={19} aria-hidden />}
        <span>{text}</span>
      </button>
      <span className="sr-only" role="status">
        {status === "available" && update ? `Quillora ${update.version} update available.` : ""}
      </span>
      {open ? (
        <section id={panelId} className="app-update-panel" role="dialog" aria-labelledby={headingId}>
          <header className="app-update-head">
            <div>
              <p className="app-update-eyebrow">
                QUILLORA FOR {SYSTEM_NAME.toUpperCase()} · {appVersion}
              </p>
              <h2 id={headingId}>{heading}</h2>
            </div>
            <button
              ref={closeRef}
              type="button"
              className="app-update-close"
              aria-label="Close update details"
              onClick={() => closePanel(true)}
            >
              <X size={16} aria-hidden />
            </button>
          </header>
          {status === "error" ? (
            <p className="app-update-error" role="alert">
              {errorText}
            </p>
          ) : null}
          {status === "unchecked" ? (
            <p className="app-update-note" role="status">
              {errorText}
            </p>
          ) : null}
          {update ? (
            <div className="app-update-notes">
              {update.notes || "The latest Quillora improvements are ready for you."}
            </div>
          ) : null}
          {status === "downloading" ? (
            <div className="app-update-progress">
              <p>{progressLine}</p>
              {percent == null ? (
                <progress aria-label="Update download" max={100} />
              ) : (
                <progress aria-label="Update download" max={100} value={percent} />
              )}
            </div>
          ) : null}
          {!busy && update ? (
            <div className="app-update-actions">
              <p>
                {isDownloaded
                  ? "Quillora will close to install the update and reopen. Save any unfinished work first."
                  : "Download now, then restart when you're ready. Your calls keep running while it downloads."}
              </p>
              {isDownloaded && blockedReason ? <p id={blockedId}>{blockedReason}</p> : null}
              {isDownloaded ? (
                <button
                  type="button"
                  className="hero-button"
                  disabled={!!blockedReason}
                  aria-describedby={blockedReason ? blockedId : undefined}
                  onClick={() => void runInstall()}
                >
                  Restart to update
                </button>
              ) : (
                <button type="button" className="hero-button" onClick={() => void runDownload()}>
                  {status === "error" ? "Retry download" : "Download update"}
                </button>
              )}
            </div>
          ) : null}
          {!busy && !update ? (
            <div className="app-update-actions">
              <p>Updates are checked automatically. You choose when to download and restart.</p>
              <button type="button" className="secondary-button" onClick={() => void runCheck()}>
                Check again
              </button>
            </div>
          ) : null}
          {status === "installing" ? (
            <p>
              Quillora is handing the verified update to {SYSTEM_NAME}. The app will close while installation finishes.
            </p>
          ) : null}
        </section>
      ) : null}
    </div>
  );
}
