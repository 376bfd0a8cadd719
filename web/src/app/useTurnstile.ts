// The account safety check: the challenge script is added once, and a widget is drawn in the slot while
// the check is asked for; its token (or "" once it expires) goes to `onToken`.
import { useEffect, useRef, type RefObject } from "react";
import { challengeOrigin } from "../config";

interface TurnstileApi {
  render(element: HTMLElement): unknown;
}

type TurnstileWindow = Window & Record<string, unknown> & { turnstile?: TurnstileApi };

export function useTurnstile(
  slotRef: RefObject<HTMLDivElement>,
  active: boolean,
  siteKey: string,
  setToken: (token: string) => void,
) {
  const onToken = useRef(setToken);
  onToken.current = setToken;
  useEffect(() => {
    const slot = slotRef.current;
    if (!active || !siteKey || !slot) return;
    const page = window as unknown as TurnstileWindow;
    const name = `quilloraTurnstile${Date.now()}`;
    page[name] = (token: unknown) => onToken.current(typeof token === "string" ? token : "");
    page[`${name}Expired`] = () => onToken.current("");
    slot.setAttribute("data-sitekey", siteKey);
    slot.setAttribute("data-callback", name);
    slot.setAttribute("data-expired-callback", `${name}Expired`);
    slot.setAttribute("data-theme", "dark");
    const render = () => {
      if (!slot.isConnected || slot.querySelector("iframe")) return;
      page.turnstile?.render(slot);
    };
    if (document.querySelector('script[data-quillora-turnstile="true"]')) {
      render();
    } else {
      const script = document.createElement("script");
      script.src = `${challengeOrigin}/turnstile/v0/api.js`;
      script.async = true;
      script.defer = true;
      script.setAttribute("data-quillora-turnstile", "true");
      script.addEventListener("load", render);
      document.head.appendChild(script);
    }
    return () => {
      delete page[name];
      delete page[`${name}Expired`];
    };
  }, [active, siteKey, slotRef]);
}
