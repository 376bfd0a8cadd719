// The 7 Days to Die join guide: connect by address, then paste the Town password.
import { Copy, KeyRound } from "lucide-react";
import { Modal } from "../../kit";
import { copyText } from "../../platform/clipboard";
import { splitServerAddress } from "./rules";

export function SevenDaysJoinGuide({
  address,
  copyPassword,
  copying,
  notice,
  onClose,
}: {
  address: string;
  copyPassword: () => Promise<void>;
  copying: boolean;
  notice: (message: string) => void;
  onClose: () => void;
}) {
  const { host, port } = splitServerAddress(address);
  const steps: Array<[string, string]> = [
    ["Choose Join A Game", "From the 7 Days to Die main menu."],
    ["Choose Connect to IP", "It appears near the bottom of the server browser."],
    ["Enter the Town server", `IP ${host}${port ? ` · Port ${port}` : ""}`],
    ["Paste the Town password", "Quillora keeps it separate from Steam and launch arguments."],
  ];
  return (
    <Modal title="Connect to your Town world" eyebrow="7 DAYS TO DIE IS OPEN" onClose={onClose}>
      <div className="join-guide">
        <strong>The game launched successfully.</strong>
        <p>7DTD does not reliably accept a private server handoff, so finish the connection in game.</p>
        <ol>
          {steps.map(([title, detail], index) => (
            <li key={title}>
              <span>{index + 1}</span>
              <div>
                <strong>{title}</strong>
                <small>{detail}</small>
              </div>
            </li>
          ))}
        </ol>
        <div className="join-guide-actions">
          <button
            type="button"
            className="secondary-button"
            onClick={() =>
              void copyText(address).then((ok) =>
                notice(ok ? "7DTD server address copied" : "The server address could not be copied"),
              )
            }
          >
            <Copy size={14} aria-hidden="true" /> Copy address
          </button>
          <button type="button" className="primary-button" disabled={copying} onClick={() => void copyPassword()}>
            <KeyRound size={14} aria-hidden="true" /> {copying ? "Copying…" : "Copy password"}
          </button>
        </div>
        <p className="join-guide-foot">Keep this panel open over the game if you need the steps again.</p>
      </div>
    </Modal>
  );
}
