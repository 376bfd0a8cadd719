/*
 * Maps a command name to one call on the given widget and sends exactly one reply. State queries
 * and failures answer inside their branch, while actions fall through to the shared success at the
 * end, so a new query must return its own reply.
 */
#include "shell/plugins/window.hpp"

#include <QWidget>
#include <QWindow>

namespace quillora::shell {

void handle_window_plugin(QWidget& w, const std::string& command, const Responder& reply) {
  if (command == "minimize") {
    w.showMinimized();
  } else if (command == "toggle_maximize" || command == "internal_toggle_maximize") {
    w.isMaximized() ? w.showNormal() : w.showMaximized();
  } else if (command == "start_dragging") {
    // windowHandle() is null until the widget has a native window, and startSystemMove() is false
    // where the platform cannot do it.
    if (!w.windowHandle() || !w.windowHandle()->startSystemMove())
      return reply(CommandReply::failure("The window could not be dragged"));
  } else if (command == "hide") {
    w.hide();
  } else if (command == "close") {
    w.close();
  } else if (command == "is_maximized") {
    return reply(CommandReply::success(w.isMaximized()));
  } else if (command == "is_minimized") {
    return reply(CommandReply::success(w.isMinimized()));
  } else if (command == "is_visible") {
    return reply(CommandReply::success(w.isVisible()));
  } else if (command == "is_focused") {
    return reply(CommandReply::success(w.isActiveWindow()));
  } else {
    return reply(CommandReply::failure("Command plugin:window|" + command + " not found"));
  }
  reply(CommandReply::success());
}

}  // namespace quillora::shell
