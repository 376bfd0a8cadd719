#pragma once
// The page-side halves of the IPC bridge.
#include <string>

namespace quillora::shell {

// Runs in the isolated world next to the channel transport: forwards keyed calls from the page to
// the host and replies and events back to the page, through DOM events carrying JSON texts.
std::string isolated_world_script(const std::string& qwebchannel_js);

// Runs in the page's own world: defines `window.__QUILLORA__` with the per-run invoke key in a closure,
// and the opener's link handling.
std::string page_world_script(const std::string& invoke_key);

}  // namespace quillora::shell
