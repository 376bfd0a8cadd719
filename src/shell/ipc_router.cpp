#include "shell/ipc_router.hpp"

#include <atomic>

#include <QApplication>
#include <QPointer>
#include <QUrl>

#include "config/app_config.hpp"
#include "shell/bridge.hpp"
#include "shell/local_scheme.hpp"
#include "shell/plugins/window.hpp"
#include "shell/window.hpp"

namespace quillora::shell {

namespace {

// Answers exactly once, on the UI thread, whatever thread the answer comes from.
Responder make_responder(QPointer<Bridge> bridge, QString id) {
  auto answered = std::make_shared<std::atomic<bool>>(false);
  return [bridge, id, answered](CommandReply r) {
    if (answered->exchange(true) || !qApp) return;
    const bool ok = r.ok;
    const QString json = QString::fromStdString(ok ? r.value.dump() : nlohmann::json(r.error).dump());
    QMetaObject::invokeMethod(
        qApp,
        [bridge, id, ok, json] {
          if (bridge) emit bridge->reply(id, ok, json);
        },
        Qt::QueuedConnection);
  };
}

CommandReply not_found(const std::string& name) { return CommandReply::failure("Command " + name + " not found"); }

}  // namespace

IpcRouter::IpcRouter(std::string invoke_key, std::string app_version, std::vector<std::unique_ptr<Plugin>> plugins,
                     OwnCommands own, EventEmitter emitter)
    : invoke_key_(std::move(invoke_key)), app_version_(std::move(app_version)), own_(std::move(own)), emitter_(std::move(emitter)) {
  for (auto& p : plugins) {
    const std::string m = p->module();
    plugins_[m] = std::move(p);
  }
}

void IpcRouter::route(ShellWindow& w, const QString& key, const QString& id, const QString& qname,
                      const QString& args_text) {
  // Calls without this run's key are dropped unanswered.
  if (key.toStdString() != invoke_key_) return;
  Responder reply = make_responder(QPointer<Bridge>(w.bridge), id);
  const std::string name = qname.toStdString();
  nlohmann::json args = nlohmann::json::parse(args_text.toStdString(), nullptr, false);
  if (args.is_discarded() || args.is_null()) args = nlohmann::json::object();

  if (name.starts_with("plugin:")) return route_plugin(w, name, std::move(args), reply);
  if (!is_local_page(w.page->url().toString(QUrl::FullyEncoded).toStdString())) {
    // The program's own commands exist only for its own pages.
    const bool own = own_.is_own && own_.is_own(name);
    return reply(own ? CommandReply::failure("Command " + name + " not allowed by ACL") : not_found(name));
  }
  if (!own_.invoke || !own_.invoke(IpcCall{name, std::move(args), w.label, reply})) reply(not_found(name));
}

// "plugin:<module>|<command>"
void IpcRouter::route_plugin(ShellWindow& w, const std::string& name, nlohmann::json args, const Responder& reply) {
  const bool local = is_local_page(w.page->url().toString(QUrl::FullyEncoded).toStdString());
  if (!config::is_granted(w.label, local, name)) return reply(CommandReply::failure("Command " + name + " not allowed by ACL"));
  const auto bar = name.find('|');
  const std::string module = name.substr(7, bar == std::string::npos ? 0 : bar - 7);
  const std::string command = bar == std::string::npos ? "" : name.substr(bar + 1);
  if (module == "window") return handle_window_plugin(w, command, reply);
  if (module == "app" && command == "version") return reply(CommandReply::success(app_version_));
  auto it = plugins_.find(module);
  if (it == plugins_.end()) return reply(not_found(name));
  try {
    it->second->handle(PluginCall{command, std::move(args), reply, emitter_});
  } catch (const std::exception& e) {
    reply(CommandReply::failure(e.what()));
  }
}

}  // namespace quillora::shell
