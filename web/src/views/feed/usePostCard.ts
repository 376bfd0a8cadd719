// One journal card's state and actions: the inline reply, the edit (kept after Cancel), the reaction picker,
// the post menu and its dialogs. Every change goes through the gateway, then `refresh` reloads the journal;
// a failure the card does not catch reaches the page-wide notice.
import { useState } from "react";
import type { FeedPost } from "../../community/records";
import { hasPermission } from "../../community/permissions";
import { failureText, type GatewayState, type ViewGateway } from "../../gateway";
import { postMenu, type MenuItem } from "./rules";

interface PostCardInput {
  post: FeedPost;
  state: GatewayState;
  gateway: ViewGateway;
  journalV2: boolean;
  bridgesEnabled: boolean;
  refresh: () => Promise<void>;
}

export function usePostCard({ post, state, gateway, journalV2, bridgesEnabled, refresh }: PostCardInput) {
  const [replyOpen, setReplyOpen] = useState(false);
  const [replyText, setReplyText] = useState("");
  const [editing, setEditing] = useState(false);
  const [editText, setEditText] = useState(post.body);
  // An edit left with Cancel keeps its text for the next Edit.
  const [editKept, setEditKept] = useState(false);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const [shareOpen, setShareOpen] = useState(false);
  const [shareError, setShareError] = useState("");
  const [reportOpen, setReportOpen] = useState(false);
  const [reason, setReason] = useState("");

  const own = post.authorId === state.currentProfileId;
  const capital = state.townDirectory.find((town) => town.isCapital);
  const openBridge = post.audiences.find((audience) => audience.kind === "capital" && !audience.revoked);
  const moderate = hasPermission(state, "moderate_posts");
  const mayBridge =
    bridgesEnabled &&
    hasPermission(state, "manage_bridges") &&
    capital !== undefined &&
    !post.deletedAt &&
    (openBridge !== undefined || (post.template?.permittedBridgeAudiences ?? []).includes("capital"));

  // A change, then the journal's refresh; a failure is left to the page-wide notice.
  const act = (work: () => Promise<unknown>) => {
    void work().then(() => refresh());
  };
  const react = (key: string) => act(() => gateway.toggleReaction(post.id, key));

  const menu = postMenu({
    journalV2,
    own,
    moderate,
    deleted: Boolean(post.deletedAt),
    kind: post.kind,
    resolved: Boolean(post.resolvedAt),
    mayBridge,
    openBridge: openBridge !== undefined,
    following: post.following,
    muted: post.muted,
    pinned: post.pinned,
  });
  const choose = (item: MenuItem) => {
    setMenuOpen(false);
    switch (item) {
      case "follow":
        return act(() => gateway.setFeedThread(post.id, { following: !post.following }));
      case "mute":
        return act(() => gateway.setFeedThread(post.id, { muted: !post.muted }));
      case "pin":
        return act(() => gateway.togglePin(post.id));
      case "edit":
        if (!editKept) setEditText(post.body);
        return setEditing(true);
      case "resolve":
        return act(() => gateway.resolveFeedPost(post.id));
      case "bridge":
        if (!openBridge) return setShareOpen(true);
        if (window.confirm("Close this Capital bridge? The source thread stays in your Town.")) {
          act(() => gateway.revokeFeedBridge(post.id, openBridge.id));
        }
        return;
      case "report":
        return setReportOpen(true);
      case "delete":
        if (window.confirm("Remove this journal entry? Replies will keep a tombstone."))
          act(() => gateway.deleteFeedPost(post.id));
    }
  };

  const sendReply = () => {
    if (!replyText.trim()) return;
    const text = replyText;
    act(async () => {
      await gateway.replyToPost(post.id, text);
      setReplyText("");
      setReplyOpen(false);
    });
  };

  const edit = {
    open: editing,
    text: editText,
    setText: setEditText,
    cancel: () => {
      setEditKept(editText !== post.body);
      setEditing(false);
    },
    save: () => {
      setEditKept(false);
      setEditing(false);
      act(() => gateway.editFeedPost(post.id, editText));
    },
  };

  const share = {
    open: shareOpen && capital !== undefined,
    capital,
    error: shareError,
    close: () => setShareOpen(false),
    publish: async () => {
      if (!capital) return;
      try {
        await gateway.publishFeedBridge(post.id, "capital", capital.id);
        setShareOpen(false);
        await refresh();
      } catch (failure) {
        setShareError(failureText(failure, "That bridge could not be opened"));
      }
    },
  };

  const report = {
    open: reportOpen,
    reason,
    setReason,
    close: () => setReportOpen(false),
    send: async () => {
      if (await gateway.reportPost(post.id, post.authorId, reason)) setReportOpen(false);
    },
  };

  return {
    own,
    moderate,
    openBridge,
    act,
    react,
    menu: { items: menu, open: menuOpen, toggle: () => setMenuOpen((open) => !open), choose },
    picker: {
      open: pickerOpen,
      show: () => setPickerOpen(true),
      toggle: () => setPickerOpen((open) => !open),
      close: () => setPickerOpen(false),
    },
    reply: {
      open: replyOpen,
      toggle: () => setReplyOpen((open) => !open),
      text: replyText,
      setText: setReplyText,
      send: sendReply,
    },
    edit,
    share,
    report,
  };
}

export type PostCard = ReturnType<typeof usePostCard>;
