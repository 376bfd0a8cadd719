/*
 * Builds four small plug-ins as lambdas wrapped in one adapter class, together with the text
 * escaping that two of them need. A call enters through handle, and the lambda compares the
 * command name, checks the arguments it needs and answers through the call's reply. Commands it
 * does not know end in a shared "not found" answer. Notification and autostart calls pass caller
 * or path text through an escaping function before it leaves the process. What a plug-in needs
 * later is captured by value when it is made.
 */
#include "shell/plugins/plugins.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QProcess>
#include <QVariantMap>
#include <fstream>

#include "config/app_config.hpp"
#include "shell/plugins/store.hpp"

namespace quillora::shell {

namespace {

using nlohmann::json;

// Adapts a function to the Plugin interface. handle owns the call and lends it by reference, so
// the function must not keep that reference after it returns.
class FunctionPlugin final : public Plugin {
 public:
  FunctionPlugin(std::string module, std::function<void(PluginCall&)> fn) : module_(std::move(module)), fn_(std::move(fn)) {}
  std::string module() const override { return module_; }
  void handle(PluginCall call) override { fn_(call); }

 private:
  std::string module_;
  std::function<void(PluginCall&)> fn_;
};

// Returns void, like reply, so that a handler can answer and leave in one return statement.
void not_found(PluginCall& c, const std::string& module) {
  c.reply(CommandReply::failure("Command plugin:" + module + "|" + c.command + " not found"));
}

}  // namespace

std::string desktop_exec_quote(const std::string& path) {
  // Inside double quotes: escape ", `, $ and \ with a backslash; then the entry's own escape of
  // backslashes doubles every backslash again.
  std::string quoted = "\"";
  for (char c : path) {
    // First pass: a$b becomes a\$b, and a single backslash becomes two.
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string out;
  // Second pass, over the finished quoted text: a\$b becomes a\\$b, and the two backslashes made
  // from one become four. Swapping the passes would give a different result, because the first
  // also adds backslashes.
  for (char c : quoted) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

// Works in a single pass, so the ampersands it adds are not escaped again: a<b & c becomes a&lt;b
// &amp; c. Text that is already escaped is escaped once more.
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

// The argument types must match the Notify signature, hence the unsigned 0, which means that no
// earlier notification is replaced. The final -1 leaves the display time to the server. Only the
// body is escaped, since the title is sent as plain text.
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

std::unique_ptr<Plugin> make_deep_link_plugin(std::function<std::optional<std::vector<std::string>>()> current) {
  return std::make_unique<FunctionPlugin>("deep-link", [current](PluginCall& c) {
    if (c.command != "get_current") return not_found(c, "deep-link");
    // Asked anew on each call. No value becomes JSON null, while an empty list stays an empty
    // array, so the page can tell them apart.
    auto links = current();
    c.reply(CommandReply::success(links ? nlohmann::ordered_json(*links) : nlohmann::ordered_json(nullptr)));
  });
}

std::unique_ptr<Plugin> make_opener_plugin() {
  return std::make_unique<FunctionPlugin>("opener", [](PluginCall& c) {
    if (c.command != "open_url") return not_found(c, "opener");
    // The type is tested as well as the presence, because get<std::string> throws on a value that
    // is not a string.
    if (!c.args.contains("url") || !c.args["url"].is_string())
      return c.reply(CommandReply::failure(
          "invalid args `url` for command `open_url`: command open_url missing required key url"));
    const std::string url = c.args["url"].get<std::string>();
    // The scope is checked before any process starts. The URL is then passed as one argument
    // without a shell, and success means that xdg-open started, not that it opened the link.
    if (!config::opener_scope_allows(url)) return c.reply(CommandReply::failure("Not allowed to open url " + url));
    if (!QProcess::startDetached("xdg-open", {QString::fromStdString(url)}))
      return c.reply(CommandReply::failure("Failed to open url " + url));
    c.reply(CommandReply::success());
  });
}

std::unique_ptr<Plugin> make_notification_plugin(std::string app_name) {
  return std::make_unique<FunctionPlugin>("notification", [app_name](PluginCall& c) {
    if (c.command == "is_permission_granted") return c.reply(CommandReply::success(true));
    if (c.command == "request_permission") return c.reply(CommandReply::success("granted"));
    if (c.command != "notify" && c.command != "show") return not_found(c, "notification");
    // Options that are absent or not an object count as empty, and a title or body that is not a
    // string becomes empty text.
    const json options = c.args.contains("options") && c.args["options"].is_object() ? c.args["options"] : json::object();
    auto text = [&](const char* k) {
      return options.contains(k) && options[k].is_string() ? options[k].get<std::string>() : std::string();
    };
    auto r = show_desktop_notification(app_name, text("title"), text("body"));
    c.reply(r ? CommandReply::success() : CommandReply::failure(r.error()));
  });
}

std::unique_ptr<Plugin> make_autostart_plugin(std::filesystem::path dir, std::string product, std::string executable) {
  return std::make_unique<FunctionPlugin>("autostart", [dir, product, executable](PluginCall& c) {
    const auto file = dir / (product + ".desktop");
    if (c.command == "is_enabled") return c.reply(CommandReply::success(std::filesystem::exists(file)));
    if (c.command == "disable") {
      std::error_code ec;
      // Removing a file that is not there sets no error, so disabling twice succeeds both times.
      std::filesystem::remove(file, ec);
      if (ec) return c.reply(CommandReply::failure("Could not turn off launch at login"));
      return c.reply(CommandReply::success());
    }
    if (c.command == "enable") {
      std::error_code ec;
      // An error here is not examined: without the folder the write below fails and gives the
      // answer.
      std::filesystem::create_directories(dir, ec);
      const std::string entry = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + product +
                                "\nComment=" + product + " startup script\nExec=" + desktop_exec_quote(executable) +
                                "\nStartupNotify=false\nTerminal=false\n";
      if (!write_file_atomically(file, entry)) return c.reply(CommandReply::failure("Could not turn on launch at login"));
      return c.reply(CommandReply::success());
    }
    not_found(c, "autostart");
  });
}

std::unique_ptr<Plugin> make_process_plugin(std::function<void()> before_restart) {
  return std::make_unique<FunctionPlugin>("process", [before_restart](PluginCall& c) {
    if (c.command != "restart") return not_found(c, "process");
    // The hook runs before the new process starts, so whatever it releases is free by then.
    if (before_restart) before_restart();
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), {}))
      return c.reply(CommandReply::failure("Quillora could not restart"));
    // Only asks the event loop to end; this path sends no reply.
    QCoreApplication::exit(0);
  });
}

}  // namespace quillora::shell
