// The local library read both Steam cards and the server's target card share: the last inventory kept
// through a failed read, loading, and the last error (also told through `notice` when given).
import { useCallback, useEffect, useRef, useState } from "react";
import { useMounted } from "../../../kit/mounted";
import { errorText } from "../../../steam/join";
import { loadSteamInventory, type SteamLocalInventory } from "../../../steam/steamClient";

const START_INVENTORY: SteamLocalInventory = { supported: true, installationDetected: false, games: [], warnings: [] };

export function useSteamInventory({
  notice,
  fallback = "Steam library could not be read",
}: { notice?: (message: string) => void; fallback?: string } = {}) {
  const [inventory, setInventory] = useState<SteamLocalInventory>(START_INVENTORY);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState("");
  const noticeRef = useRef(notice);
  noticeRef.current = notice;
  const mounted = useMounted();
  const read = useCallback(
    async (refresh: boolean) => {
      setLoading(true);
      try {
        const next = await loadSteamInventory(refresh);
        if (!mounted.current) return;
        setInventory(next);
        setError("");
      } catch (reason) {
        if (!mounted.current) return;
        const text = errorText(reason, fallback);
        setError(text);
        noticeRef.current?.(text);
      } finally {
        if (mounted.current) setLoading(false);
      }
    },
    [fallback, mounted],
  );
  useEffect(() => {
    void read(false);
  }, [read]);
  return { inventory, loading, error, read };
}
