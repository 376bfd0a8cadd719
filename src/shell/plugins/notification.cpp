/*
 * Shows desktop notifications through the freedesktop service on the session D-Bus. The plug-in
 * takes title and body from the command's options, adds the application name and icon fixed at its
 * creation, and turns the outcome of show_desktop_notification into the reply. The body is escaped
 * only for servers that say they read markup.
 */
#include "shell/plugins/plugins.hpp"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include "shell/plugins/function_plugin.hpp"

namespace quillora::shell {

using nlohmann::json;

// Works in one pass over the input, so the ampersands it adds are not escaped again: "R&D" becomes
// "R&amp;D".
std::string escape_markup(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

Result<void> show_desktop_notification(const Notification& n) {
  QDBusInterface bus("org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                     QDBusConnection::sessionBus());
  if (!bus.isValid()) return fail("Notifications are not available on this desktop");
  // Only a server that renders markup in the body reads entities: elsewhere the text goes as written.
  const QDBusReply<QStringList> capabilities = bus.call("GetCapabilities");
  // If the capabilities call fails, the server counts as one without markup and the body goes out
  // unescaped.
  const bool markup = capabilities.isValid() && capabilities.value().contains(QStringLiteral("body-markup"));
  const QString icon = n.icon.empty() ? QString() : QUrl::fromLocalFile(QString::fromStdString(n.icon)).toString();
  // The 0 asks for a new notification instead of replacing one, and -1 leaves the display time to
  // the server. The title is sent as written in both cases.
  QDBusReply<uint> r =
      bus.call("Notify", QString::fromStdString(n.app_name), 0u, icon, QString::fromStdString(n.title),
               QString::fromStdString(markup ? escape_markup(n.body) : n.body), QStringList(), QVariantMap(), -1);
  if (!r.isValid()) return fail("The notification could not be shown");
  return {};
}

std::unique_ptr<Plugin> make_notification_plugin(std::string app_name, std::string icon) {
  return std::make_unique<FunctionPlugin>("notification", [app_name, icon](PluginCall& c) {
    // There is no permission prompt here: both questions get a fixed yes.
    if (c.command == "is_permission_granted") return c.reply(CommandReply::success(true));
    if (c.command == "request_permission") return c.reply(CommandReply::success("granted"));
    if (c.command != "notify" && c.command != "show") return not_found(c, "notification");
    const json options =
        c.args.contains("options") && c.args["options"].is_object() ? c.args["options"] : json::object();
    // A missing option, or one that is not a string, becomes empty text, so the notification is
    // still sent.
    auto text = [&](const char* k) {
      return options.contains(k) && options[k].is_string() ? options[k].get<std::string>() : std::string();
    };
    auto r = show_desktop_notification({app_name, icon, text("title"), text("body")});
    c.reply(r ? CommandReply::success() : CommandReply::failure(r.error()));
  });
}

}  // namespace quillora::shell
