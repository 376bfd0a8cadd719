// The Feed composer: collapsed to one line until opened; then post types, the text, poll choices, video
// details, attachments and videos with their uploads, and Post. Its state lives in `useFeedComposer`.
import { Film, ImageIcon, Loader2, Paperclip, Plus, X } from "lucide-react";
import type { CSSProperties } from "react";
import { Avatar } from "../../kit";
import { PostKindIcon } from "./PostKindIcon";
import { FEED_ACCEPT, formatBytes, withDraftSuffix } from "./rules";
import type { FeedComposer as Composer } from "./useFeed";

export function FeedComposer({ composer, townName }: { composer: Composer; townName: string }) {
  const {
    expanded,
    setExpanded,
    submitPost,
    profile,
    templates,
    templateId,
    setTemplateId,
    selected,
    isPoll,
    videoOn,
    text,
    setText,
    choices,
    setChoices,
    multipleChoice,
    setMultipleChoice,
    attachments,
    videos,
    caption,
    setCaption,
    altText,
    setAltText,
    keepOriginal,
    setKeepOriginal,
    uploading,
    progress,
    posting,
    error,
    pendingCount,
    pendingFiles,
    needsReselect,
    fileInput,
    canCancelUpload,
    cancelUpload,
    attachFiles,
    removeAttachment,
    removeVideo,
  } = composer;
  return expanded ? (
    <form
      className="composer card living-composer composer-expanded"
      onSubmit={(event) => {
        event.preventDefault();
        void submitPost();
      }}
    >
      <Avatar profile={profile} />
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
            onClick={() => setExpanded(false)}
          >
            <X size={16} aria-hidden />
          </button>
        </header>
        {templates.length ? (
          <div className="template-picker template-grid">
            {templates.map((template) => (
              <button
                type="button"
                key={template.id}
                className={template.id === templateId ? "active" : undefined}
                aria-pressed={template.id === templateId}
                style={{ "--template-accent": template.accent } as CSSProperties}
                onClick={() => setTemplateId(template.id)}
              >
                <PostKindIcon kind={template.archetype} />
                <strong>{template.name}</strong>
                <small>{template.description}</small>
              </button>
            ))}
          </div>
        ) : null}
        <textarea
          value={text}
          aria-label="Journal entry"
          placeholder={selected?.description || `Share something with ${townName}…`}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
              event.preventDefault();
              void submitPost();
            }
          }}
        />
        {isPoll ? (
          <div className="poll-composer">
            <strong>Choices</strong>
            {choices.map((choice, index) => (
              <div key={index} className="poll-choice">
                <span>{index + 1}</span>
                <input
                  value={choice}
                  maxLength={120}
                  aria-label={`Option ${index + 1}`}
                  placeholder={`Option ${index + 1}`}
                  onChange={(event) =>
                    setChoices((list) => list.map((entry, i) => (i === index ? event.target.value : entry)))
                  }
                />
                {choices.length > 2 ? (
                  <button
                    type="button"
                    className="icon-button small"
                    aria-label="Remove choice"
                    onClick={() => setChoices((list) => list.filter((_, i) => i !== index))}
                  >
                    <X size={14} aria-hidden />
                  </button>
                ) : null}
              </div>
            ))}
            <button
              type="button"
              className="secondary-button"
              disabled={choices.length >= 8}
              onClick={() => setChoices((list) => [...list, ""])}
            >
              Add choice
            </button>
            <label>
              <input
                type="checkbox"
                checked={multipleChoice}
                onChange={(event) => setMultipleChoice(event.target.checked)}
              />{" "}
              Allow multiple choices
            </label>
          </div>
        ) : null}
        {videoOn && videos.length > 0 ? (
          <div className="video-upload-details">
            <label>
              Video caption
              <input
                value={caption}
                maxLength={500}
                placeholder="Optional context for a clip or video"
                onChange={(event) => setCaption(event.target.value)}
              />
            </label>
            <label>
              Accessibility description
              <input
                value={altText}
                maxLength={300}
                placeholder="What happens in the video?"
                onChange={(event) => setAltText(event.target.value)}
              />
            </label>
            <label className="keep-original">
              <input
                type="checkbox"
                checked={keepOriginal}
                onChange={(event) => setKeepOriginal(event.target.checked)}
              />
              Keep the original after processing <small>counts toward the Town’s 25 GB</small>
            </label>
          </div>
        ) : null}
        {attachments.length ? (
          <ul className="composer-attachments">
            {attachments.map((attachment) => (
              <li key={attachment.id}>
                <ImageIcon size={15} aria-hidden /> {attachment.fileName}{" "}
                <small>{formatBytes(attachment.sizeBytes)}</small>
                <button
                  type="button"
                  className="icon-button small"
                  aria-label={`Remove ${attachment.fileName}`}
                  onClick={() => removeAttachment(attachment.id)}
                >
                  <X size={14} aria-hidden />
                </button>
              </li>
            ))}
          </ul>
        ) : null}
        {videos.length ? (
          <ul className="composer-attachments composer-media">
            {videos.map((video) => (
              <li key={video.id}>
                <Film size={15} aria-hidden /> {video.fileName}{" "}
                <small>{video.state === "queued" ? "Ready to post · processing follows" : video.state}</small>
                <button
                  type="button"
                  className="icon-button small"
                  aria-label={`Remove ${video.fileName}`}
                  onClick={() => removeVideo(video.id)}
                >
                  <X size={14} aria-hidden />
                </button>
              </li>
            ))}
          </ul>
        ) : null}
        {error ? (
          <p className="attachment-error" role="alert">
            {withDraftSuffix(error)}
          </p>
        ) : null}
        {canCancelUpload ? (
          <button type="button" className="secondary-button" onClick={cancelUpload}>
            Cancel current upload
          </button>
        ) : null}
        {!uploading && pendingCount > 0 && pendingFiles().length > 0 ? (
          <button type="button" className="secondary-button" onClick={() => void attachFiles(pendingFiles())}>
            Retry {pendingCount} file(s)
          </button>
        ) : null}
        {needsReselect ? (
          <p className="composer-note">
            Reselect your unfinished files after restart. Completed attachments are still here.
          </p>
        ) : null}
        {posting ? <p role="status">Posting your draft…</p> : null}
        <div className="composer-footer">
          <input
            ref={fileInput}
            type="file"
            multiple
            hidden
            aria-label="Choose feed attachments"
            accept={videoOn ? `${FEED_ACCEPT},video/mp4,video/webm` : FEED_ACCEPT}
            onChange={(event) => void attachFiles(Array.from(event.target.files ?? []))}
          />
          <button
            type="button"
            className="secondary-button composer-attach"
            disabled={uploading || attachments.length + videos.length >= 4}
            onClick={() => fileInput.current?.click()}
          >
            {uploading ? <Loader2 className="spin" size={16} aria-hidden /> : <Paperclip size={16} aria-hidden />}
            {uploading ? progress || "Attaching…" : "Attach"}
          </button>
          <span className="composer-hint">@mention · private · Ctrl + Enter</span>
          <button
            type="submit"
            className="primary-button"
            disabled={uploading || (!text.trim() && attachments.length === 0 && videos.length === 0)}
          >
            Post
          </button>
        </div>
      </div>
    </form>
  ) : (
    <button type="button" className="composer-collapsed card" onClick={() => setExpanded(true)}>
      <Avatar profile={profile} />
      <span>Share something with {townName}…</span>
      <Plus size={18} aria-hidden />
    </button>
  );
}
