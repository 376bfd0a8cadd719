// The page's side of the self-update plug-in: check, download with progress, install, release.
import {
  checkUpdate,
  closeResource,
  downloadUpdate,
  installUpdate,
  onUpdateDownload,
  type UpdateDownloadEvent,
} from "../platform/commands";
import { isWindowsShell } from "../platform/host";

export type DownloadEvent = UpdateDownloadEvent;

export interface UpdateHandle {
  version: string;
  notes: string;
  download(onEvent: (event: DownloadEvent) => void): Promise<void>;
  install(): Promise<void>;
  close(): Promise<void>;
}

export type CheckForUpdate = () => Promise<UpdateHandle | null>;

export const CHECK_TIMEOUT_MS = 15000;
export const DOWNLOAD_TIMEOUT_MS = 1800000;

function withTimeout<T>(work: Promise<T>, ms: number, message: string): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(message)), ms);
    work.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error: unknown) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}

// Downloads are told apart by their resource id; the host's events carry none, so one runs at a time.
export const checkForUpdate: CheckForUpdate = async () => {
  if (!isWindowsShell()) return null;
  const answer = await withTimeout(checkUpdate(CHECK_TIMEOUT_MS), CHECK_TIMEOUT_MS, "Quillora update check timed out");
  if (!answer) return null;
  const rid = answer.rid;
  return {
    version: answer.version,
    notes: answer.body ?? "",
    async download(onEvent) {
      const unlisten = onUpdateDownload(onEvent);
      try {
        await withTimeout(
          downloadUpdate(rid, DOWNLOAD_TIMEOUT_MS),
          DOWNLOAD_TIMEOUT_MS,
          "Quillora update download timed out",
        );
      } finally {
        unlisten();
      }
    },
    async install() {
      await installUpdate(rid);
    },
    async close() {
      await closeResource(rid);
    },
  };
};
