#pragma once
// The page-side halves of the IPC bridge. Both run at document creation in the top frame, the page
// shim first: it waits for a private node (an element in no document), which the isolated world hands
// it synchronously before any page script runs. Calls, replies and events then travel as events on
// that node only, synchronously, so no other script of the page can observe them or send calls of its
// own making, and no task lies between the page and the channel.
#include <string>

namespace quillora::shell {

// Runs in the isolated world next to the channel transport: holds the per-run invoke key, offers the
// node to the shim and forwards the shim's calls to the host (keyed) and the host's answers and events
// back. It speaks the channel's messages itself, to the bridge's method `send_method` and its signal
// `post_signal` (their meta-object indexes). Messages the previous document of a reloaded page left
// behind are dropped. It also keeps Ctrl + wheel from zooming the page (the page still receives the event).
std::string isolated_world_script(const std::string& invoke_key, int send_method, int post_signal);

// Runs in the page's own world: takes the node and defines `window.__QUILLORA__`; also the opener's
// link handling. It takes the built-ins it calls when it starts, so no method or accessor a page
// script replaces later runs inside it (none could reach the node), and runs the page's event
// handlers only after the host's message has been dispatched (`window.event` never shows it).
std::string page_world_script();

}  // namespace quillora::shell
