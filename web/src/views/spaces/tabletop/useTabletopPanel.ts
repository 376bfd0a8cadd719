// The tabletop panel's state and actions around the board hook: the scene shown, the selected token, the
// tool, player view, the inspector, focus and whole-window modes, image uploads, the image list, export
// and taking a seat. Every board change goes through one wrapper that sends nothing while a retry is pending.
import { useCallback, useEffect, useRef, useState } from "react";
import {
  newToken,
  playerSceneView,
  type CampaignTable,
  type TabletopAsset,
  type TabletopChange,
  type TabletopScene,
} from "../../../community/records";
import { failureText, type ViewGateway } from "../../../gateway";
import { useMounted } from "../../../kit";
import { useFocusLayout } from "../../../kit/focusLayout";
import type { CanvasView, TabletopTool } from "./TabletopCanvas";
import { freeSpot } from "./placement";
import { useTabletopBoard } from "./useTabletopBoard";

const REVOKE_DELAY_MS = 1_000;

export const panelSentences = {
  seatFailed: "The Table could not seat you.",
  uploadFailed: "Image upload failed. Select the file to retry.",
  placeFailed: "Image uploaded, but the board changed. Select it from Images to finish placing it.",
  exportFailed: "Export failed",
} as const;

export interface TabletopPanelInput {
  gateway: ViewGateway;
  townId: string;
  table: CampaignTable;
  userId: string;
  demo: boolean;
  onFocusChange?: (focused: boolean) => void;
  onInspectorChange?: (open: boolean) => void;
  uuid: () => string;
}

function pickScene(
  scenes: TabletopScene[],
  manager: boolean,
  chosen: string | null,
  active: string | null,
): TabletopScene | null {
  const byId = (id: string | null) => (id ? (scenes.find((scene) => scene.id === id) ?? null) : null);
  return (manager ? byId(chosen) : null) ?? byId(active) ?? scenes[0] ?? null;
}

export function useTabletopPanel({
  gateway,
  townId,
  table,
  userId,
  demo,
  onFocusChange,
  onInspectorChange,
  uuid,
}: TabletopPanelInput) {
  const spaceId = table.space.id;
  const hook = useTabletopBoard(gateway, townId, spaceId, uuid);
  const { board, busy, error, retry } = hook;
  const [chosen, setChosen] = useState<string | null>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const [sceneName, setSceneName] = useState("");
  const [tool, setTool] = useState<TabletopTool>("select");
  const [playerView, setPlayerView] = useState(false);
  const [inspector, setInspector] = useState(false);
  const [focused, setFocused] = useState(true);
  const [wholeWindow, setWholeWindow] = useState(false);
  const [assets, setAssets] = useState<TabletopAsset[] | null>(null);
  const [progress, setProgress] = useState<number | null>(null);
  const [localError, setLocalError] = useState("");
  const upload = useRef<AbortController | null>(null);
  const mounted = useMounted();

  useEffect(() => () => upload.current?.abort(), []);
  useEffect(() => onFocusChange?.(focused), [focused, onFocusChange]);
  useEffect(() => () => onFocusChange?.(false), [onFocusChange]);
  const inspecting = !!board && inspector;
  useEffect(() => onInspectorChange?.(inspecting), [inspecting, onInspectorChange]);
  useEffect(() => () => onInspectorChange?.(false), [onInspectorChange]);
  useFocusLayout(wholeWindow);
  // Escape gives the window back, unless a dialog or a field's own use of the key comes first.
  useEffect(() => {
    if (!wholeWindow) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented || document.querySelector("dialog[open], [role=dialog]"))
        return;
      setWholeWindow(false);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [wholeWindow]);
  // The middle of what the canvas shows, where new tokens go.
  const view = useRef<CanvasView | null>(null);
  const onView = useCallback((shownNow: CanvasView) => {
    view.current = shownNow;
  }, []);

  const manager = board?.canManage ?? false;
  const scene = board ? pickScene(board.scenes, manager, chosen, board.activeSceneId) : null;
  const editable = !!board && !playerView && !board.readOnly && !busy && !retry;
  const shown = scene && playerView ? playerSceneView(scene) : scene;
  const shared = !!scene && board?.activeSceneId === scene.id;
  const token = scene && selected && !playerView ? (scene.tokens.find((entry) => entry.id === selected) ?? null) : null;
  const seated = table.members.some((member) => member.userId === userId);
  const initiativeNames = (table.initiative?.entries ?? []).filter((entry) => entry.current).map((entry) => entry.name);

  const change = (next: TabletopChange): Promise<boolean> => (retry ? Promise.resolve(false) : hook.apply(next));

  const status = demo
    ? "Offline demo · saved on this device"
    : busy
      ? "Saving…"
      : error
        ? "Connection needs attention"
        : board
          ? `Saved · revision ${board.revision}`
          : "Opening board…";

  const addToken = async () => {
    if (!scene) return;
    const made = newToken(uuid(), `Token ${scene.tokens.length + 1}`);
    const { centre, minSize } = view.current ?? { centre: { x: scene.width / 2, y: scene.height / 2 }, minSize: 0 };
    const created = { ...made, ...freeSpot(scene, centre, made.size, minSize) };
    if (await change({ kind: "token", sceneId: scene.id, id: created.id, value: { ...created } })) {
      setSelected(created.id);
      setInspector(true);
    }
  };

  const createScene = async (name = sceneName.trim()) => {
    if (!name) return;
    const sceneId = uuid();
    if (await change({ kind: "create_scene", sceneId, value: { name } })) {
      setSceneName("");
      setChosen(sceneId);
      setSelected(null);
    }
  };

  const uploadImage = async (file: File, target: "map" | "token") => {
    if (!scene) return;
    setLocalError("");
    setProgress(0);
    upload.current?.abort();
    const controller = new AbortController();
    upload.current = controller;
    const sceneId = scene.id;
    const tokenId = selected;
    try {
      const asset = await gateway.uploadTabletopImage(townId, spaceId, file, {
        signal: controller.signal,
        onProgress: (percent) => {
          if (mounted.current && upload.current === controller) setProgress(percent);
        },
      });
      if (!mounted.current || controller.signal.aborted) return;
      const placed =
        target === "map"
          ? await change({ kind: "scene", sceneId, value: { mapAssetId: asset.id } })
          : tokenId
            ? await change({ kind: "token", sceneId, id: tokenId, value: { assetId: asset.id } })
            : false;
      if (!placed && mounted.current) setLocalError(panelSentences.placeFailed);
    } catch (failure) {
      if (mounted.current && !controller.signal.aborted)
        setLocalError(failureText(failure, panelSentences.uploadFailed));
    } finally {
      if (mounted.current && upload.current === controller) {
        setProgress(null);
        upload.current = null;
      }
    }
  };

  const cancelUpload = () => {
    upload.current?.abort();
    upload.current = null;
    setProgress(null);
  };

  const loadImages = async () => {
    try {
      const list = await gateway.listTabletopImages(townId, spaceId);
      if (!mounted.current) return;
      setAssets(list);
      setInspector(true);
    } catch (failure) {
      if (mounted.current) setLocalError(failureText(failure, ""));
    }
  };

  const removeImage = async (assetId: string) => {
    try {
      await gateway.removeTabletopImage(townId, spaceId, assetId);
      await loadImages();
    } catch (failure) {
      if (mounted.current) setLocalError(failureText(failure, ""));
    }
  };

  const exportBoard = async () => {
    try {
      const blob = await gateway.exportTabletop(townId, spaceId);
      const url = URL.createObjectURL(blob);
      const link = document.createElement("a");
      link.href = url;
      link.download = "quillora-tabletop.json";
      link.rel = "noopener";
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), REVOKE_DELAY_MS);
    } catch (failure) {
      if (mounted.current) setLocalError(failureText(failure, panelSentences.exportFailed));
    }
  };

  const takeSeat = async () => {
    try {
      await gateway.joinGameSpace(spaceId);
      setLocalError("");
      await hook.load();
    } catch (failure) {
      if (mounted.current) setLocalError(failureText(failure, panelSentences.seatFailed));
    }
  };

  const chooseScene = (sceneId: string | null) => {
    setChosen(sceneId);
    setSelected(null);
    setAssets(null);
  };

  const togglePlayerView = () => {
    setPlayerView((value) => !value);
    setSelected(null);
    setTool("select");
  };

  return {
    hook,
    board,
    busy,
    retry,
    scene,
    shown,
    shared,
    token,
    seated,
    manager,
    editable,
    initiativeNames,
    status,
    alert: [error, localError].filter(Boolean).join(" "),
    error,
    change,
    selected,
    setSelected,
    tool,
    setTool,
    playerView,
    togglePlayerView,
    inspector,
    setInspector,
    focused,
    setFocused,
    wholeWindow,
    setWholeWindow,
    onView,
    sceneName,
    setSceneName,
    chooseScene,
    resetChosen: () => setChosen(null),
    createScene,
    addToken,
    assets,
    progress,
    uploadImage,
    cancelUpload,
    loadImages,
    removeImage,
    exportBoard,
    takeSeat,
    reconnect: () => {
      setLocalError("");
      void hook.load();
    },
  };
}

export type TabletopPanelState = ReturnType<typeof useTabletopPanel>;
