#include "shell/bridge_scripts.hpp"

namespace quillora::shell {

std::string isolated_world_script(const std::string& qwebchannel_js, const std::string& invoke_key) {
  return qwebchannel_js + R"JS(
;(function () {
  var KEY = ")JS" +
         invoke_key + R"JS(";
  // Ctrl + wheel must not zoom the page; the page's own handlers still get the event.
  window.addEventListener("wheel", function (e) { if (e.ctrlKey) e.preventDefault(); }, { passive: false, capture: true });

  // The private channel: a node in no document, offered once to the shim that is already listening. No
  // page script has run yet, and no page script can reach the node: what the two send each other passes
  // by no listener of the page's, at once, with no task in between.
  var node = document.createElement("span");
  var offer = new MouseEvent("quillora-bridge-port", { relatedTarget: node, cancelable: true });
  if (document.dispatchEvent(offer)) return;
  var toPage = function (message) {
    node.dispatchEvent(new CustomEvent("quillora-host", { detail: message }));
  };
  // Calls of this document carry its own prefix, so a late reply to the previous document's call is dropped.
  var words = new Uint32Array(2);
  crypto.getRandomValues(words);
  var doc = words[0].toString(36) + words[1].toString(36) + ":";

  var transport = qt.webChannelTransport;
  var bridge = null;
  var queued = [];
  var channel = new QWebChannel(transport, function (ch) {
    bridge = ch.objects.quillora;
    bridge.reply.connect(function (id, ok, json) {
      id = String(id);
      if (id.lastIndexOf(doc, 0) !== 0) return;
      toPage({ reply: id.slice(doc.length), ok: !!ok, json: String(json) });
    });
    bridge.event.connect(function (name, json) { toPage({ event: String(name), json: String(json) }); });
    var pending = queued;
    queued = null;
    pending.forEach(function (send) { send(); });
  });
  // After a reload the host may still answer the previous document's calls, or signal before this
  // document's channel is set up: drop what this document did not ask for.
  var deliver = transport.onmessage;
  transport.onmessage = function (message) {
    var data = message.data;
    if (typeof data === "string") { try { data = JSON.parse(data); } catch (err) { return; } }
    if (!data || typeof data !== "object") return;
    if (data.type === 10 && typeof channel.execCallbacks[data.id] !== "function") return;
    if ((data.type === 1 || data.type === 2) && !channel.objects[data.object]) return;
    deliver.call(transport, { data: data });
  };
  // The shim sends the calls of one task together: they go to the host as one message.
  node.addEventListener("quillora-page", function (e) {
    var list = e.detail && e.detail.calls;
    if (!Array.isArray(list)) return;
    var calls = list.filter(function (d) {
      return d && typeof d.id === "string" && typeof d.cmd === "string" && typeof d.args === "string";
    });
    if (!calls.length) return;
    var send = function () {
      bridge.invokeMany(KEY, calls.map(function (d) { return [doc + d.id, d.cmd, d.args]; }), function (answers) {
        // Answered at once: [ok, json]; otherwise the answer comes with the reply signal.
        if (!Array.isArray(answers)) return;
        answers.forEach(function (answer, i) {
          if (calls[i] && Array.isArray(answer) && answer.length === 2)
            toPage({ reply: calls[i].id, ok: !!answer[0], json: String(answer[1]) });
        });
      });
    };
    if (bridge) send(); else queued.push(send);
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

  function receive(e) {
    var d = apply(detailOf, e, []);
    if (!d || typeof d !== "object") return;
    var json = field(d, "json"), reply = field(d, "reply"), event = field(d, "event");
    if (typeof json !== "string") return;
    if (typeof reply === "string") {
      var call = calls[reply];
      if (!call) return;
      delete calls[reply];
      var value; try { value = parse(json); } catch (err) { value = json; }
      if (field(d, "ok")) call.resolve(value); else call.reject(value);
    } else if (typeof event === "string") {
      var handlers = listeners[event];
      if (!handlers) return;
      var payload; try { payload = parse(json); } catch (err) { payload = null; }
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

  // Calls made in one task leave together, when the task's own work is done.
  var outgoing = null;
  function flush() {
    var batch = outgoing;
    outgoing = null;
    var init = bare({ detail: { calls: batch } }, null);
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
      apply(push, outgoing, [{ id: id, cmd: toText(name), args: body }]);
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
