// The Town identity form: name, tagline, accent and the artwork being edited. An upload goes live at once
// (and is thrown away again when the appearance cannot be saved); artwork the edit replaced is thrown
// away once the whole identity is saved, except the one the Town now shows.
import { useRef, useState } from "react";
import { failureText, type GatewayState, type TownAppearanceInput, type ViewGateway } from "../../gateway";
import { DEFAULT_ACCENT, DEFAULT_APPEARANCE } from "./rules";
import { useFormFrom } from "./useFormFrom";

const discard = (gateway: ViewGateway, id: string) =>
  Promise.resolve(gateway.discardFeedAttachment(id)).catch(() => {});

export function useTownIdentity(town: GatewayState["town"], gateway: ViewGateway, notice: (message: string) => void) {
  const appearance = town.appearance ?? DEFAULT_APPEARANCE;
  const [form, setForm] = useFormFrom({
    name: town.name ?? "",
    tagline: town.tagline ?? "",
    accent: town.accent || DEFAULT_ACCENT,
    appearance: {
      scene: appearance.scene ?? DEFAULT_APPEARANCE.scene,
      heroAttachmentId: appearance.heroAttachmentId ?? null,
      focalX: appearance.focalX ?? DEFAULT_APPEARANCE.focalX,
      focalY: appearance.focalY ?? DEFAULT_APPEARANCE.focalY,
      overlay: appearance.overlay ?? DEFAULT_APPEARANCE.overlay,
      blur: appearance.blur ?? DEFAULT_APPEARANCE.blur,
    } as TownAppearanceInput,
  });
  const [uploading, setUploading] = useState(false);
  // Artwork the Town showed before uploads made in this page: no longer used once the edit is saved.
  const replacedHeroes = useRef(new Set<string>());
  const edit = form.appearance;
  const setEdit = (changes: Partial<TownAppearanceInput>) => setForm({ ...form, appearance: { ...edit, ...changes } });

  const chooseArtwork = async (file: File) => {
    if (!file.type.startsWith("image/")) {
      notice("Choose a PNG, JPEG, WebP, or GIF image");
      return;
    }
    setUploading(true);
    let uploaded: string | null = null;
    const before = town.appearance?.heroAttachmentId ?? null;
    try {
      uploaded = (await gateway.uploadFeedAttachment(file)).id;
      const next = { ...edit, heroAttachmentId: uploaded };
      await gateway.updateTownAppearance(next);
      if (before && before !== uploaded) replacedHeroes.current.add(before);
      setForm({ ...form, appearance: next });
      notice("Town artwork is live. Adjust the crop and shade, then save.");
    } catch (error) {
      if (uploaded) await discard(gateway, uploaded);
      notice(failureText(error, "Town artwork could not be uploaded"));
    } finally {
      setUploading(false);
    }
  };

  const save = async () => {
    try {
      await gateway.updateTownIdentity(form.name, form.tagline, form.accent);
      await gateway.updateTownAppearance(edit);
    } catch (error) {
      notice(failureText(error, "Town identity could not be saved"));
      return;
    }
    const previous = new Set(replacedHeroes.current);
    if (town.appearance?.heroAttachmentId) previous.add(town.appearance.heroAttachmentId);
    for (const id of previous) {
      if (id === edit.heroAttachmentId) continue;
      await discard(gateway, id);
      replacedHeroes.current.delete(id);
    }
    notice("Town identity and artwork saved");
  };

  return { form, setForm, edit, setEdit, uploading, chooseArtwork, save };
}
