// The server view's state: the open owner tab, the settings being edited (started again whenever the
// server's settings change), the join hand-off with the 7 Days to Die guide, and the password copy that
// clears the clipboard again after 60 s while it still holds exactly the password.
import { useEffect, useRef, useState } from "react";
import type { GameServer } from "../../community/records";
import type { ViewGateway } from "../../gateway";
import { useAction } from "../../kit";
import { copyText, readClipboardText } from "../../platform/clipboard";
import { joinGuidance } from "../../steam/join";
import { SEVEN_DAYS, serverTabs, settingsKey, type ServerTab } from "./rules";
import type { OwnerAction } from "./tabs";

const PASSWORD_CLEAR_MS = 60_000;

function usePasswordCopy(gateway: ViewGateway, notice: (message: string) => void) {
  const timer = useRef<number | undefined>(undefined);
  useEffect(() => () => window.clearTimeout(timer.current), []);
  const action = useAction(notice);
  const copyPassword = () =>
    action.run(
      async () => {
        const password = await gateway.revealGamePassword();
        if (!(await copyText(password))) throw new Error("The Town password could not be copied");
        notice("Town password copied. Quillora will clear it in 60 seconds when clipboard access allows.");
        window.clearTimeout(timer.current);
        timer.current = window.setTimeout(() => {
          void readClipboardText().then((held) => {
            if (held === password) void copyText("");
          });
        }, PASSWORD_CLEAR_MS);
      },
      { fallback: "The Town password could not be copied" },
    );
  return { copyPassword, copying: action.busy };
}

export function useServer(server: GameServer, gateway: ViewGateway, notice: (message: string) => void) {
  const [tab, setTab] = useState<ServerTab>("overview");
  const action = useAction(notice);
  const [guideOpen, setGuideOpen] = useState(false);
  const [edited, setEdited] = useState<Record<string, unknown>>(() => ({
    ...((server.settings as Record<string, unknown>) ?? {}),
  }));
  const key = settingsKey(server);
  useEffect(() => {
    setEdited({ ...((server.settings as Record<string, unknown>) ?? {}) });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  const password = usePasswordCopy(gateway, notice);
  const tabs = serverTabs(server);
  const openTab = tabs.includes(tab) ? tab : "overview";

  const act: OwnerAction = async (run, success) => {
    await action.run(run, { success, fallback: "The server action could not be completed" });
  };

  const join = () =>
    action.run(
      async () => {
        const outcome = await gateway.joinGame();
        if (server.templateSlug === "beammp" && outcome === "copied") {
          notice(`Copied ${server.address}. Open the BeamMP Launcher, choose Direct Connect, and paste the endpoint.`);
        } else {
          notice(joinGuidance(outcome, server.game, server.name, server.address));
        }
        if (outcome === "opened_manual" && server.templateSlug === SEVEN_DAYS) setGuideOpen(true);
      },
      { fallback: "The game handoff could not be completed" },
    );

  return {
    tabs,
    openTab,
    setTab,
    busy: action.busy,
    act,
    join,
    guideOpen,
    closeGuide: () => setGuideOpen(false),
    edited,
    setEdited,
    password,
  };
}
