#include "shell/plugins/plugins.hpp"

#include <filesystem>

#include "shell/plugins/function_plugin.hpp"
#include "shell/plugins/store.hpp"

namespace quillora::shell {

std::string desktop_exec_quote(const std::string& path) {
  std::string value;
  for (char c : path) {
    if (c == '%') value += '%';  // a literal percent sign, not a field code
    value += c;
  }
  // Launchers that split the line at blanks (xdg-open without a desktop environment) keep quotes as
  // part of the path: quote only a path that needs it.
  if (value.find_first_of(" \t\n\"'\\><~|&;$*?#()`") == std::string::npos) return value;
  // Inside double quotes: escape ", `, $ and \ with a backslash; then the entry's own escape of
  // backslashes doubles every backslash again.
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string out;
  for (char c : quoted) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

std::unique_ptr<Plugin> make_autostart_plugin(std::filesystem::path dir, std::string product, std::string executable) {
  return std::make_unique<FunctionPlugin>("autostart", [dir, product, executable](PluginCall& c) {
    const auto file = dir / (product + ".desktop");
    if (c.command == "is_enabled") return c.reply(CommandReply::success(std::filesystem::exists(file)));
    if (c.command == "disable") {
      std::error_code ec;
      std::filesystem::remove(file, ec);
      if (ec) return c.reply(CommandReply::failure("Could not turn off launch at login"));
      return c.reply(CommandReply::success());
    }
    if (c.command == "enable") {
      std::error_code ec;
      std::filesystem::create_directories(dir, ec);
      const std::string entry = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + product +
                                "\nComment=" + product + " startup script\nExec=" + desktop_exec_quote(executable) +
                                "\nStartupNotify=false\nTerminal=false\n";
      if (!write_file_atomically(file, entry))
        return c.reply(CommandReply::failure("Could not turn on launch at login"));
      return c.reply(CommandReply::success());
    }
    not_found(c, "autostart");
  });
}

}  // namespace quillora::shell
