// The bridge's half in the isolated world, next to the channel transport (see bridge_scripts.hpp). The
// host writes its settings as one JSON object in place of the name the function is called with at the
// end: the run's invoke key and the meta-object indexes of the bridge's method and signal,
// {"key": "…", "send": 0, "post": 0}.
(function (settings) {
  var KEY = settings.key,
    SEND = settings.send,
    POST = settings.post;
  // Ctrl + wheel must not zoom the page; the page's own handlers still get the event.
  window.addEventListener(
    "wheel",
    function (e) {
      if (e.ctrlKey) e.preventDefault();
    },
    { passive: false, capture: true },
  );

  // The private channel: a node in no document, offered once to the shim that is already listening. No
  // page script has run yet, and no page script can reach the node: what the two send each other passes
  // by no listener of the page's, at once, with no task in between.
  var node = document.createElement("span");
  var offer = new MouseEvent("quillora-bridge-port", { relatedTarget: node, cancelable: true });
  if (document.dispatchEvent(offer)) return;
  var toPage = function (text) {
    node.dispatchEvent(new CustomEvent("quillora-host", { detail: text }));
  };
  // This document's messages carry its own prefix, so a late answer to the previous document is dropped.
  var words = new Uint32Array(2);
  crypto.getRandomValues(words);
  var doc = words[0].toString(36) + words[1].toString(36) + ":";
  var seq = 0;

  // The channel's own messages, spoken directly: invoke (6) the host's one method, connect (7) to its
  // one signal; the host answers with a response (10) or a signal (1).
  var transport = qt.webChannelTransport;
  transport.onmessage = function (message) {
    var data = message.data;
    if (typeof data === "string") {
      try {
        data = JSON.parse(data);
      } catch {
        return;
      }
    }
    if (!data || typeof data !== "object") return;
    if (data.type === 10) {
      if (
        typeof data.id === "string" &&
        data.id.lastIndexOf(doc, 0) === 0 &&
        typeof data.data === "string" &&
        data.data
      )
        toPage(data.data);
    } else if (data.type === 1 && data.object === "quillora" && data.signal === POST) {
      var args = data.args;
      if (!Array.isArray(args) || typeof args[1] !== "string") return;
      if (args[0] === "" || args[0] === doc) toPage(args[1]);
    }
  };
  transport.send(JSON.stringify({ type: 7, object: "quillora", signal: POST }));
  // The calls' text with "~", '"', "\\" and control characters written as "~" and one character: the
  // channel's JSON then carries it with no escapes, which its parsers read many times faster.
  var controls = function (c) {
    return "~" + String.fromCharCode(c.charCodeAt(0) + 64);
  };
  var carried = function (text) {
    text = text.replaceAll("~", "~0").replaceAll('"', "~1").replaceAll("\\", "~2");
    // eslint-disable-next-line no-control-regex -- control characters are what it rewrites
    return /[\x00-\x1f]/.test(text) ? text.replace(/[\x00-\x1f]/g, controls) : text;
  };
  // The shim sends the calls of one task together, as one text: they go to the host as one message.
  node.addEventListener("quillora-page", function (e) {
    var calls = e.detail;
    if (typeof calls !== "string") return;
    transport.send(
      JSON.stringify({ type: 6, object: "quillora", method: SEND, args: [KEY, doc, carried(calls)], id: doc + ++seq }),
    );
  });
})(HOST_SETTINGS);
