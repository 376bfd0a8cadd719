// The Town feed: posts, replies, reactions, polls, templates, media, emotes and the journal.

/** Operations of this family whose demo forms come with later work. */
export const feedPendingOperations = [
  "createFeedPost", "createFeedTemplate", "deleteFeedPost", "disableTownEmote", "discardFeedAttachment",
  "discardFeedMedia", "editFeedPost", "getFeedAttachment", "getFeedMedia", "getFeedMediaStatus", "getTownEmote",
  "loadFeedJournal", "loadFeedTemplates", "loadFeedThread", "loadTownEmotes", "publishFeedBridge", "replyToPost",
  "reportPost", "resolveFeedPost", "retryFeedMedia", "revokeFeedBridge", "setFeedRead", "setFeedThread", "togglePin",
  "toggleReaction", "toggleSavedPost", "updateFeedTemplate", "uploadFeedAttachment", "uploadFeedMedia",
  "uploadTownEmote", "voteFeedPoll",
] as const;
