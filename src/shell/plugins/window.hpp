#pragma once
// "window": the calling window's own controls (minimise, maximise, drag, hide, close, state).
#include <string>

#include "platform/ipc.hpp"

class QWidget;

namespace quillora::shell {

void handle_window_plugin(QWidget& window, const std::string& command, const Responder& reply);

}  // namespace quillora::shell
