#include "shell/bridge_scripts.hpp"

namespace quillora::shell {

std::string isolated_world_script(const std::string& qwebchannel_js) {
  return qwebchannel_js + R"JS(
;(function () {
  var bridge = null;
  var queued = [];
  function toPage(type, detail) {
    document.dispatchEvent(new CustomEvent(type, { detail: JSON.stringify(detail) }));
  }
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.quillora;
    bridge.reply.connect(function (id, ok, json) { toPage("quillora-ipc-reply", { id: id, ok: ok, json: json }); });
    bridge.event.connect(function (name, json) { toPage("quillora-ipc-event", { name: name, json: json }); });
    var pending = queued; queued = null;
    pending.forEach(function (send) { send(); });
  });
  document.addEventListener("quillora-ipc-call", function (e) {
    var d;
    try { d = JSON.parse(e.detail); } catch (err) { return; }
    if (!d || typeof d !== "object") return;
    var send = function () { bridge.invoke(String(d.key), String(d.id), String(d.cmd), String(d.args)); };
    if (bridge) send(); else queued.push(send);
  });
})();
)JS";
}

std::string page_world_script(const std::string& invoke_key) {
  return R"JS(
;(function () {
  if (window.__QUILLORA__) return;
  var KEY = ")JS" + invoke_key + R"JS(";
  var dispatch = EventTarget.prototype.dispatchEvent;
  var listen = EventTarget.prototype.addEventListener;
  var Custom = CustomEvent;
  var parse = JSON.parse, stringify = JSON.stringify;
  var doc = document;
  var seq = 0;
  var calls = Object.create(null);
  var listeners = Object.create(null);
  listen.call(doc, "quillora-ipc-reply", function (e) {
    var d; try { d = parse(e.detail); } catch (err) { return; }
    var call = calls[d.id];
    if (!call) return;
    delete calls[d.id];
    var value; try { value = parse(d.json); } catch (err) { value = d.json; }
    if (d.ok) call.resolve(value); else call.reject(value);
  });
  listen.call(doc, "quillora-ipc-event", function (e) {
    var d; try { d = parse(e.detail); } catch (err) { return; }
    var list = listeners[d.name];
    if (!list) return;
    var payload; try { payload = parse(d.json); } catch (err) { payload = null; }
    list.slice().forEach(function (h) { try { h(payload); } catch (err) { setTimeout(function () { throw err; }); } });
  });
  function invoke(name, args) {
    return new Promise(function (resolve, reject) {
      var id = String(++seq) + "-" + Math.random().toString(36).slice(2);
      calls[id] = { resolve: resolve, reject: reject };
      var body = stringify(args === undefined || args === null ? {} : args);
      dispatch.call(doc, new Custom("quillora-ipc-call", { detail: stringify({ key: KEY, id: id, cmd: String(name), args: body }) }));
    });
  }
  function on(event, handler) {
    var list = listeners[event] || (listeners[event] = []);
    list.push(handler);
    return function () {
      var i = list.indexOf(handler);
      if (i >= 0) list.splice(i, 1);
    };
  }
  Object.defineProperty(window, "__QUILLORA__", {
    value: Object.freeze({ invoke: invoke, listen: on, host: "quillora-desktop" }),
    writable: false, configurable: false, enumerable: false
  });
  // Links to the outside open in the system's handler.
  listen.call(doc, "click", function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    var a = e.target && e.target.closest ? e.target.closest("a[href]") : null;
    if (!a) return;
    if (a.target !== "_blank" && !e.ctrlKey && !e.shiftKey) return;
    var url; try { url = new URL(a.href, location.href); } catch (err) { return; }
    if (["http:", "https:", "mailto:", "tel:"].indexOf(url.protocol) < 0) return;
    e.preventDefault();
    invoke("plugin:opener|open_url", { url: url.href }).catch(function () {});
  });
})();
)JS";
}

}  // namespace quillora::shell
