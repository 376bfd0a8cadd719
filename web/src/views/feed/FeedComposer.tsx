// The Feed composer: collapsed to one line until opened; then post types, the text, poll choices, video
// details, attachments and videos with their uploads, and Post. Its state lives in `useFeedComposer`.
import { Film, ImageIcon, Loader2, Paperclip, Plus, X } from "lucide-react";
import type { CSSProperties, ReactNode } from "react";
import { Avatar, countOf } from "../../kit";
import { PostKindIcon } from "./PostKindIcon";
import { FEED_ACCEPT, formatBytes, withDraftSuffix } from "./rules";
import type { FeedComposer as Composer } from "./useFeed";

export function FeedComposer({ composer: c, townName }: { composer: Composer; townName: string }) {
  return c.expanded ? (
    <form
      className="composer card living-composer composer-expanded"
      onSubmit={(event) => {
        event.preventDefault();
        void c.submitPost();
      }}
    >
      <Avatar profile={c.profile} />
      <div className="composer-body">
        <header className="composer-heading">
          <div>
            <strong>Create a journal entry</strong>
            <span>Choose what kind of conversation you want to start.</span>
          </div>
          <button
            type="button"
            className="icon-button small"
            aria-label="Close composer"
            onClick={() => c.setExpanded(false)}
          >
            <X size={16} aria-hidden />
          </button>
        </header>
        {c.templates.length ? (
          <div className="template-picker template-grid">
            {c.templates.map((template) => (
              <button
                type="button"
                key={template.id}
                className={template.id === c.templateId ? "active" : undefined}
                aria-pressed={template.id === c.templateId}
                style={{ "--template-accent": template.accent } as CSSProperties}
                onClick={() => c.setTemplateId(template.id)}
              >
                <PostKindIcon kind={template.archetype} />
                <strong>{template.name}</strong>
                <small>{template.description}</small>
              </button>
            ))}
          </div>
        ) : null}
        <textarea
          value={c.text}
          aria-label="Journal entry"
          placeholder={c.selected?.description || `Share something with ${townName}…`}
          onChange={(event) => c.setText(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
              event.preventDefault();
              void c.submitPost();
            }
          }}
        />
        {c.isPoll ? (
          <div className="poll-composer">
            <strong>Choices</strong>
            {c.choices.map((choice, index) => (
              <div key={index} className="poll-choice">
                <span>{index + 1}</span>
                <input
                  value={choice}
                  maxLength={120}
                  aria-label={`Option ${index + 1}`}
                  placeholder={`Option ${index + 1}`}
                  onChange={(event) =>
                    c.setChoices((list) => list.map((entry, i) => (i === index ? event.target.value : entry)))
                  }
                />
                {c.choices.length > 2 ? (
                  <button
                    type="button"
                    className="icon-button small"
                    aria-label="Remove choice"
                    onClick={() => c.setChoices((list) => list.filter((_, i) => i !== index))}
                  >
                    <X size={14} aria-hidden />
                  </button>
                ) : null}
              </div>
            ))}
            <button
              type="button"
              className="secondary-button"
              disabled={c.choices.length >= 8}
              onClick={() => c.setChoices((list) => [...list, ""])}
            >
              Add choice
            </button>
            <label>
              <input
                type="checkbox"
                checked={c.multipleChoice}
                onChange={(event) => c.setMultipleChoice(event.target.checked)}
              />{" "}
              Allow multiple choices
            </label>
          </div>
        ) : null}
        {c.videoOn && c.videos.length > 0 ? (
          <div className="video-upload-details">
            <label>
              Video caption
              <input
                value={c.caption}
                maxLength={500}
                placeholder="Optional context for a clip or video"
                onChange={(event) => c.setCaption(event.target.value)}
              />
            </label>
            <label>
              Accessibility description
              <input
                value={c.altText}
                maxLength={300}
                placeholder="What happens in the video?"
                onChange={(event) => c.setAltText(event.target.value)}
              />
            </label>
            <label className="keep-original">
              <input
                type="checkbox"
                checked={c.keepOriginal}
                onChange={(event) => c.setKeepOriginal(event.target.checked)}
              />
              Keep the original after processing <small>counts toward the Town’s 25 GB</small>
            </label>
          </div>
        ) : null}
        <UploadList
          items={c.attachments.map((a) => ({ id: a.id, fileName: a.fileName, note: formatBytes(a.sizeBytes) }))}
          icon={<ImageIcon size={15} aria-hidden />}
          onRemove={c.removeAttachment}
        />
        <UploadList
          items={c.videos.map((v) => ({
            id: v.id,
            fileName: v.fileName,
            note: v.state === "queued" ? "Ready to post · processing follows" : v.state,
          }))}
          icon={<Film size={15} aria-hidden />}
          className="composer-media"
          onRemove={c.removeVideo}
        />
        {c.error ? (
          <p className="attachment-error" role="alert">
            {withDraftSuffix(c.error)}
          </p>
        ) : null}
        {c.canCancelUpload ? (
          <button type="button" className="secondary-button" onClick={c.cancelUpload}>
            Cancel current upload
          </button>
        ) : null}
        {!c.uploading && c.pendingCount > 0 && c.pendingFiles().length > 0 ? (
          <button type="button" className="secondary-button" onClick={() => void c.attachFiles(c.pendingFiles())}>
            Retry {countOf(c.pendingCount, "file")}
          </button>
        ) : null}
        {c.needsReselect ? (
          <p className="composer-note">
            Reselect your unfinished files after restart. Completed attachments are still here.
          </p>
        ) : null}
        {c.posting ? <p role="status">Posting your draft…</p> : null}
        <div className="composer-footer">
          <input
            ref={c.fileInput}
            type="file"
            multiple
            hidden
            aria-label="Choose feed attachments"
            accept={c.videoOn ? `${FEED_ACCEPT},video/mp4,video/webm` : FEED_ACCEPT}
            onChange={(event) => void c.attachFiles(Array.from(event.target.files ?? []))}
          />
          <button
            type="button"
            className="secondary-button composer-attach"
            disabled={c.uploading || c.attachments.length + c.videos.length >= 4}
            onClick={() => c.fileInput.current?.click()}
          >
            {c.uploading ? <Loader2 className="spin" size={16} aria-hidden /> : <Paperclip size={16} aria-hidden />}
            {c.uploading ? c.progress || "Attaching…" : "Attach"}
          </button>
          <span className="composer-hint">@mention · private · Ctrl + Enter</span>
          <button
            type="submit"
            className="primary-button"
            disabled={c.uploading || (!c.text.trim() && c.attachments.length === 0 && c.videos.length === 0)}
          >
            Post
          </button>
        </div>
      </div>
    </form>
  ) : (
    <button type="button" className="composer-collapsed card" onClick={() => c.setExpanded(true)}>
      <Avatar profile={c.profile} />
      <span>Share something with {townName}…</span>
      <Plus size={18} aria-hidden />
    </button>
  );
}

// The attachments or videos in the draft, each with its note and a remove button.
function UploadList({
  items,
  icon,
  className,
  onRemove,
}: {
  items: { id: string; fileName: string; note: string }[];
  icon: ReactNode;
  className?: string;
  onRemove: (id: string) => void;
}) {
  if (!items.length) return null;
  return (
    <ul className={className ? `composer-attachments ${className}` : "composer-attachments"}>
      {items.map((item) => (
        <li key={item.id}>
          {icon} {item.fileName} <small>{item.note}</small>
          <button
            type="button"
            className="icon-button small"
            aria-label={`Remove ${item.fileName}`}
            onClick={() => onRemove(item.id)}
          >
            <X size={14} aria-hidden />
          </button>
        </li>
      ))}
    </ul>
  );
}
