// The bridge's half in the page's own world (see bridge_scripts.hpp). It needs no settings.
(function () {
  if (window.__QUILLORA__) return;
  // Everything the shim calls is taken now, before any page script runs, and called through
  // Reflect.apply: a page that later replaces prototypes' methods or accessors (Function.prototype.call
  // included) runs nothing inside the shim. Its own arrays have no prototype for the same reason.
  var apply = Reflect.apply;
  var own = function (proto, name) {
    return Object.getOwnPropertyDescriptor(proto, name);
  };
  var doc = document;
  var listen = EventTarget.prototype.addEventListener;
  var unlisten = EventTarget.prototype.removeEventListener;
  var preventDefault = Event.prototype.preventDefault;
  var stopImmediate = Event.prototype.stopImmediatePropagation;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var relatedOf = own(MouseEvent.prototype, "relatedTarget").get;
  var detailOf = own(CustomEvent.prototype, "detail").get;
  var Message = CustomEvent;
  var push = Array.prototype.push,
    slice = Array.prototype.slice,
    indexOf = Array.prototype.indexOf;
  var isArray = Array.isArray,
    codeAt = String.prototype.charCodeAt,
    textSlice = String.prototype.slice;
  var splice = Array.prototype.splice;
  var bare = Object.setPrototypeOf,
    define = Object.defineProperty,
    freeze = Object.freeze,
    create = Object.create;
  var hasOwn = Object.prototype.hasOwnProperty;
  var Address = URL;
  var parse = JSON.parse,
    stringify = JSON.stringify;
  var Task = Promise;
  var later = setTimeout;
  var micro = queueMicrotask.bind(window);
  var toText = String;
  var list = function () {
    return bare([], null);
  };
  // A message's own field only: a missing one is not looked up on the page's prototypes.
  var field = function (o, name) {
    return apply(hasOwn, o, [name]) ? o[name] : undefined;
  };
  var node = null;
  var seq = 0;
  var calls = create(null);
  var listeners = create(null);

  function settle(id, ok, value) {
    var call = calls[id];
    if (!call) return;
    delete calls[id];
    if (ok === true) call.resolve(value);
    else call.reject(value);
  }
  // The host's text: answers, [[id, ok, value], ...], or an event, {event, payload}.
  function receive(e) {
    var text = apply(detailOf, e, []);
    if (typeof text !== "string") return;
    var d;
    try {
      d = parse(text);
    } catch {
      return;
    }
    if (isArray(d)) {
      for (var i = 0; i < d.length; i++) {
        var answer = d[i];
        if (isArray(answer) && answer.length === 3 && typeof answer[0] === "string")
          settle(answer[0], answer[1], answer[2]);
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
          try {
            now[i](payload);
          } catch (err) {
            later(function () {
              throw err;
            });
          }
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
    var out = "",
      from = 0;
    for (var i = 0; i < s.length; i++) {
      var c = apply(codeAt, s, [i]);
      if (c < 0xd800 || c > 0xdfff) continue;
      var next = i + 1 < s.length ? apply(codeAt, s, [i + 1]) : 0;
      if (c < 0xdc00 && next >= 0xdc00 && next <= 0xdfff) {
        i++;
        continue;
      }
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
    writable: false,
    configurable: false,
    enumerable: false,
  });
  // Links to the outside open in the system's handler.
  apply(listen, doc, [
    "click",
    function (e) {
      if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
      var a = e.target && e.target.closest ? e.target.closest("a[href]") : null;
      if (!a) return;
      if (a.target !== "_blank" && !e.ctrlKey && !e.shiftKey) return;
      var url;
      try {
        url = new Address(a.href, location.href);
      } catch {
        return;
      }
      if (apply(indexOf, ["http:", "https:", "mailto:", "tel:"], [url.protocol]) < 0) return;
      apply(preventDefault, e, []);
      invoke("plugin:opener|open_url", { url: url.href }).catch(function () {});
    },
  ]);
})();
