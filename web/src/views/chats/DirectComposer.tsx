// The Chats composer: up to 4000 characters and four images, chosen or pasted, with upload progress, a retry
// of unsent files and the send button. Enter sends only in the wide layout.
import { ArrowLeft, ImageIcon, ImagePlus, Loader2, Send, X } from "lucide-react";
import type { DirectContact } from "../../community/records";
import { countOf } from "../../kit";
import { DIRECT_TEXT_LIMIT, enterSends } from "./rules";
import type { ChatComposer } from "./useChats";

export function BackToChats({ onBack }: { onBack: () => void }) {
  return (
    <button type="button" className="secondary-button" aria-label="Back to chats" onClick={onBack}>
      <ArrowLeft size={16} aria-hidden /> Chats
    </button>
  );
}

export function DirectComposer({
  composer,
  contact,
  narrow,
  onBack,
}: {
  composer: ChatComposer;
  contact: DirectContact;
  narrow: boolean;
  onBack: () => void;
}) {
  const { text, attachments, uploading, pending } = composer;
  return (
    <form
      className="direct-composer"
      onSubmit={(event) => {
        event.preventDefault();
        void composer.submit();
      }}
    >
      <input
        ref={composer.fileInput}
        type="file"
        hidden
        multiple
        aria-label="Choose images"
        accept="image/png,image/jpeg,image/webp,image/gif"
        onChange={(event) => void composer.attachImages(Array.from(event.target.files ?? []))}
      />
      {attachments.length ? (
        <ul className="direct-pending-media">
          {attachments.map((attachment) => (
            <li key={attachment.id}>
              <ImageIcon size={14} aria-hidden /> {attachment.fileName}
              <button
                type="button"
                className="icon-button small"
                aria-label={`Remove ${attachment.fileName}`}
                onClick={() => composer.removeImage(attachment.id)}
              >
                <X size={14} aria-hidden />
              </button>
            </li>
          ))}
        </ul>
      ) : null}
      <textarea
        rows={2}
        maxLength={DIRECT_TEXT_LIMIT}
        value={text}
        aria-label={`Message ${contact.displayName}`}
        placeholder={`Message ${contact.displayName}`}
        onChange={(event) => composer.setText(event.target.value)}
        onKeyDown={(event) => {
          if (
            enterSends({ key: event.key, shiftKey: event.shiftKey, isComposing: event.nativeEvent.isComposing }, narrow)
          ) {
            event.preventDefault();
            void composer.submit();
          }
        }}
        onPaste={(event) => {
          const files = Array.from(event.clipboardData?.items ?? [])
            .filter((item) => item.kind === "file" && item.type.startsWith("image/"))
            .map((item) => item.getAsFile())
            .filter((entry): entry is File => entry !== null);
          if (files.length === 0) return;
          event.preventDefault();
          void composer.attachImages(files);
        }}
      />
      {uploading ? (
        <p role="status" className="direct-upload-status">
          {composer.progress || "Preparing upload…"}
          <button type="button" className="secondary-button" onClick={composer.cancelUpload}>
            Cancel upload
          </button>
        </p>
      ) : pending.length ? (
        <button type="button" className="secondary-button" onClick={() => void composer.attachImages(pending)}>
          Retry {countOf(pending.length, "unsent file")}
        </button>
      ) : null}
      {composer.needsReselect ? (
        <p className="direct-reselect">Unfinished uploads need their files selected again after restart.</p>
      ) : null}
      <div className="direct-composer-footer">
        <span className="direct-keyboard-hint">
          {text
            ? `${text.length}/4000 · Enter sends · Shift + Enter adds a line`
            : "Enter to send · Shift + Enter for a new line · paste images here"}
        </span>
        <div className="direct-composer-actions">
          {narrow ? <BackToChats onBack={onBack} /> : null}
          <button
            type="button"
            className="secondary-button"
            disabled={uploading || attachments.length >= 4}
            onClick={() => composer.fileInput.current?.click()}
          >
            {uploading ? <Loader2 className="spin" size={16} aria-hidden /> : <ImagePlus size={16} aria-hidden />}
            {narrow ? "Attach" : "GIF / meme"}
          </button>
          <button
            type="submit"
            className="primary-button"
            disabled={composer.sending || uploading || (!text.trim() && attachments.length === 0)}
          >
            {composer.sending ? <Loader2 className="spin" size={16} aria-hidden /> : <Send size={16} aria-hidden />}
            Send
          </button>
        </div>
      </div>
    </form>
  );
}
