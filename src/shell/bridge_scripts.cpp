#include "shell/bridge_scripts.hpp"

namespace quillora::shell {

std::string isolated_world_script(const std::string& invoke_key, int send_method, int post_signal) {
  return R"JS(
;(function () {
  var KEY = ")JS" +
         invoke_key + R"JS(", SEND = )JS" + std::to_string(send_method) + R"JS(, POST = )JS" +
         std::to_string(post_signal) + R"JS(;
  // Ctrl + wheel must not zoom the page; the page's own handlers still get the event.
  window.addEventListener("wheel", function (e) { if (e.ctrlKey) e.preventDefault(); }, { passive: false, capture: true });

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
    if (typeof data === "string") { try { data = JSON.parse(data); } catch (err) { return; } }
    if (!data || typeof data !== "object") return;
    if (data.type === 10) {
      if (typeof data.id === "string" && data.id.lastIndexOf(doc, 0) === 0 && typeof data.data === "string" && data.data)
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
  var controls = function (c) { return "~" + String.fromCharCode(c.charCodeAt(0) + 64); };
  var carried = function (text) {
    text = text.replaceAll("~", "~0").replaceAll('"', "~1").replaceAll("\\", "~2");
    return /[\x00-\x1f]/.test(text) ? text.replace(/[\x00-\x1f]/g, controls) : text;
  };
  // The shim sends the calls of one task together, as one text: they go to the host as one message.
  node.addEventListener("quillora-page", function (e) {
    var calls = e.detail;
    if (typeof calls !== "string") return;
    transport.send(JSON.stringify({ type: 6, object: "quillora", method: SEND, args: [KEY, doc, carried(calls)], id: doc + (++seq) }));
  });
})();
)JS";
}

std::string page_world_script() {
  return R"JS(
;(function () {
  if (window.__QUILLORA__) return;
  // Everything the shim calls is taken now, before any page script runs, and called through
  // Reflect.apply: a page that later replaces prototypes' methods or accessors (Function.prototype.call
  // included) runs nothing inside the shim. Its own arrays have no prototype for the same reason.
  var apply = Reflect.apply;
  var own = function (proto, name) { return Object.getOwnPropertyDescriptor(proto, name); };
  var doc = document;
  var listen = EventTarget.prototype.addEventListener;
  var unlisten = EventTarget.prototype.removeEventListener;
  var preventDefault = Event.prototype.preventDefault;
  var stopImmediate = Event.prototype.stopImmediatePropagation;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var relatedOf = own(MouseEvent.prototype, "relatedTarget").get;
  var detailOf = own(CustomEvent.prototype, "detail").get;
  var Message = CustomEvent;
  var push = Array.prototype.push, slice = Array.prototype.slice, indexOf = Array.prototype.indexOf;
  var isArray = Array.isArray, codeAt = String.prototype.charCodeAt, textSlice = String.prototype.slice;
  var splice = Array.prototype.splice;
  var bare = Object.setPrototypeOf, define = Object.defineProperty, freeze = Object.freeze, create = Object.create;
  var hasOwn = Object.prototype.hasOwnProperty;
  var Address = URL;
  var parse = JSON.parse, stringify = JSON.stringify;
  var Task = Promise;
  var later = setTimeout;
  var micro = queueMicrotask.bind(window);
  var toText = String;
  var list = function () { return bare([], null); };
  // A message's own field only: a missing one is not looked up on the page's prototypes.
  var field = function (o, name) { return apply(hasOwn, o, [name]) ? o[name] : undefined; };
  var node = null;
  var seq = 0;
  var calls = create(null);
  var listeners = create(null);

  function settle(id, ok, value) {
    var call = calls[id];
    if (!call) return;
    delete calls[id];
    if (ok === true) call.resolve(value); else call.reject(value);
  }
  // The host's text: answers, [[id, ok, value], ...], or an event, {event, payload}.
  function receive(e) {
    var text = apply(detailOf, e, []);
    if (typeof text !== "string") return;
    var d; try { d = parse(text); } catch (err) { return; }
    if (isArray(d)) {
      for (var i = 0; i < d.length; i++) {
        var answer = d[i];
        if (isArray(answer) && answer.length === 3 && typeof answer[0] === "string") settle(answer[0], answer[1], answer[2]);
      }
    } else if (d && typeof d === "object" && typeof field(d, "event") === "string") {
      var handlers = listeners[d.event];
      if (!handlers) return;
      var payload = field(d, "payload");
      if (payload === undefined) payload = null;
      var now = apply(slice, handlers, []);
      // Once the host's message has been handed over: no handler runs while it is still being dispatched.
      micro(function () {
        for (var i = 0; i < now.length; i++) {
          try { now[i](payload); } catch (err) { later(function () { throw err; }); }
        }
      });
    }
  }
  // The isolated world hands its node over right after this script, still before any page script.
  function take(e) {
    apply(unlisten, doc, ["quillora-bridge-port", take, true]);
    var offered = apply(relatedOf, e, []);
    if (node || !offered) return;
    node = offered;
    apply(preventDefault, e, []);
    apply(stopImmediate, e, []);
    apply(listen, node, ["quillora-host", receive]);
  }
  apply(listen, doc, ["quillora-bridge-port", take, true]);

  // A text that JSON can carry: lone surrogates become U+FFFD (JSON.stringify would escape them, and
  // the host refuses such escapes).
  function wellFormed(s) {
    var out = "", from = 0;
    for (var i = 0; i < s.length; i++) {
      var c = apply(codeAt, s, [i]);
      if (c < 0xd800 || c > 0xdfff) continue;
      var next = i + 1 < s.length ? apply(codeAt, s, [i + 1]) : 0;
      if (c < 0xdc00 && next >= 0xdc00 && next <= 0xdfff) { i++; continue; }
      out += apply(textSlice, s, [from, i]) + "\ufffd";
      from = i + 1;
    }
    return from ? out + apply(textSlice, s, [from]) : s;
  }
  // Calls made in one task leave together, as one text, when the task's own work is done.
  var outgoing = null;
  // Their text: [[id, name, args], ...], each call's arguments as their own JSON text, not written again.
  function flush() {
    var batch = outgoing;
    outgoing = null;
    var text = "[";
    for (var i = 0; i < batch.length; i++) {
      var entry = batch[i];
      text += (i ? ",[" : "[") + stringify(entry[0]) + "," + stringify(entry[1]) + "," + entry[2] + "]";
    }
    var init = bare({ detail: text + "]" }, null);
    apply(dispatch, node, [new Message("quillora-page", init)]);
  }
  function invoke(name, args) {
    return new Task(function (resolve, reject) {
      if (!node) return reject("The desktop host bridge is not available");
      var body = stringify(args === undefined || args === null ? {} : args);
      if (typeof body !== "string") body = "{}";
      var id = toText(++seq);
      var call = create(null);
      call.resolve = resolve;
      call.reject = reject;
      calls[id] = call;
      if (!outgoing) {
        outgoing = list();
        micro(flush);
      }
      // Arrays without a prototype: nothing of the page's (a toJSON, say) is looked up while written.
      var entry = list();
      entry[0] = id;
      entry[1] = wellFormed(toText(name));
      entry[2] = body;
      outgoing[outgoing.length] = entry;
    });
  }
  function on(event, handler) {
    var handlers = listeners[event] || (listeners[event] = list());
    apply(push, handlers, [handler]);
    return function () {
      var i = apply(indexOf, handlers, [handler]);
      if (i >= 0) apply(splice, handlers, [i, 1]);
    };
  }
  define(window, "__QUILLORA__", {
    value: freeze({ invoke: invoke, listen: on, host: "quillora-desktop" }),
    writable: false, configurable: false, enumerable: false
  });
  // Links to the outside open in the system's handler.
  apply(listen, doc, ["click", function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    var a = e.target && e.target.closest ? e.target.closest("a[href]") : null;
    if (!a) return;
    if (a.target !== "_blank" && !e.ctrlKey && !e.shiftKey) return;
    var url; try { url = new Address(a.href, location.href); } catch (err) { return; }
    if (apply(indexOf, ["http:", "https:", "mailto:", "tel:"], [url.protocol]) < 0) return;
    apply(preventDefault, e, []);
    invoke("plugin:opener|open_url", { url: url.href }).catch(function () {});
  }]);
})();
)JS";
}

}  // namespace quillora::shell
