// The owner's game console: the output polled while the tab is open, and game commands behind the locks.
import { Send } from "lucide-react";
import { useRef, useState } from "react";
import { controlLockReason, disruptiveLockReason } from "./gameSafety";
import { isDisruptiveCommand } from "./rules";
import type { TabProps } from "./tabs";
import { useToastClearance } from "./toastClearance";
import { useServerConsole } from "./useServerConsole";

export function ServerConsole({ server, gateway, notice, busy, act, owner }: TabProps & { owner: boolean }) {
  const connected = server.integration === "connected";
  const { lines, reload } = useServerConsole(gateway, notice, owner && connected);
  const [input, setInput] = useState("");
  const inputRow = useRef<HTMLFormElement>(null);
  useToastClearance(inputRow);
  const command = input.trim();
  const disruptive = isDisruptiveCommand(command);
  const lock = disruptive ? disruptiveLockReason(server) : controlLockReason(server);

  async function send() {
    if (!command) return;
    if (lock) {
      notice(lock);
      return;
    }
    if (disruptive && !window.confirm(`Send destructive game command “${command}”?`)) return;
    await act(async () => {
      await gateway.sendGameConsole(command, disruptive);
      setInput("");
      if (connected) reload();
    }, "Game command queued and audited");
  }

  return (
    <div className="server-console">
      <div className="server-console-lines" role="log">
        {lines.length === 0 ? (
          <p>Console output appears only while this owner view is open.</p>
        ) : (
          lines.map((line) => (
            <div key={line.id} className="console-line">
              <time>{new Date(line.createdAt).toLocaleTimeString()}</time>
              <span className={`log-${line.level}`}>{line.source}</span>
              <span>{line.message}</span>
            </div>
          ))
        )}
      </div>
      <form
        ref={inputRow}
        className="server-console-input"
        onSubmit={(event) => {
          event.preventDefault();
          void send();
        }}
      >
        <span aria-hidden="true">/</span>
        <input
          value={input}
          maxLength={512}
          placeholder="Game command — never a shell command"
          aria-label="Game command — never a shell command"
          onChange={(event) => setInput(event.target.value)}
        />
        <button type="submit" className="primary-button" disabled={busy || !!lock || !command}>
          <Send size={14} aria-hidden="true" /> Send
        </button>
      </form>
      {lock && command ? <p className="server-lock-note">{lock}</p> : null}
    </div>
  );
}
