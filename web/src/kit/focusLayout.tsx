// A view that needs the whole window for a while (a conversation on a phone, the tabletop) asks the shell
// to fold its chrome, navigation, presence and voice strip away while it is shown.
import { createContext, useContext, useEffect } from "react";

export const FocusLayoutContext = createContext<(focused: boolean) => void>(() => undefined);

/** Folds the shell around the calling view while `active`; unfolds it when the view goes. */
export function useFocusLayout(active: boolean) {
  const setFocused = useContext(FocusLayoutContext);
  useEffect(() => {
    if (!active) return;
    setFocused(true);
    return () => setFocused(false);
  }, [active, setFocused]);
}
