#include "shell/plugins/plugins.hpp"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QVariantMap>

#include "shell/plugins/function_plugin.hpp"

namespace quillora::shell {

using nlohmann::json;

std::string escape_markup(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

Result<void> show_desktop_notification(const std::string& app_name, const std::string& title,
                                       const std::string& body) {
  QDBusInterface bus("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                     "org.freedesktop.Notifications", QDBusConnection::sessionBus());
  if (!bus.isValid()) return fail("Notifications are not available on this desktop");
  // Servers may render markup in the body: the text of other members is escaped.
  QDBusReply<uint> r = bus.call("Notify", QString::fromStdString(app_name), 0u, QString("quillora"),
                                QString::fromStdString(title), QString::fromStdString(escape_markup(body)),
                                QStringList(), QVariantMap(), -1);
  if (!r.isValid()) return fail("The notification could not be shown");
  return {};
}

std::unique_ptr<Plugin> make_notification_plugin(std::string app_name) {
  return std::make_unique<FunctionPlugin>("notification", [app_name](PluginCall& c) {
    if (c.command == "is_permission_granted") return c.reply(CommandReply::success(true));
    if (c.command == "request_permission") return c.reply(CommandReply::success("granted"));
    if (c.command != "notify" && c.command != "show") return not_found(c, "notification");
    const json options = c.args.contains("options") && c.args["options"].is_object() ? c.args["options"] : json::object();
    auto text = [&](const char* k) {
      return options.contains(k) && options[k].is_string() ? options[k].get<std::string>() : std::string();
    };
    auto r = show_desktop_notification(app_name, text("title"), text("body"));
    c.reply(r ? CommandReply::success() : CommandReply::failure(r.error()));
  });
}

}  // namespace quillora::shell
