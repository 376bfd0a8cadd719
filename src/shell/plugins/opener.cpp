/*
 * Opens links in the desktop's own handler after checking them. opener_refusal applies the
 * configured scope first and then, for mail links, a list of permitted header fields; a link that
 * passes is opened on a separate thread, which also sends the reply.
 */
#include <algorithm>
#include <cctype>

#include "config/app_config.hpp"
#include "platform/detached_thread.hpp"
#include "shell/plugins/function_plugin.hpp"
#include "shell/plugins/plugins.hpp"

namespace quillora::shell {

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Gives 0 to 15 for a hex digit of either case, and -1 for anything else.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// A percent sign without two hex digits after it is kept as it stands: "%41" gives "A", while "%4"
// and "%zz" stay unchanged.
std::string percent_decoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// A mail link that only addresses a message: its header fields are recipients, subject and text.
// Mail programs take others (attach, attachment, ...) as orders, such as attaching a local file.
bool plain_mail_link(std::string_view url) {
  const auto query = url.find('?');
  if (query == std::string_view::npos) return true;
  std::string_view fields = url.substr(query + 1);
  // What follows a # is the fragment and not part of the header fields.
  if (const auto hash = fields.find('#'); hash != std::string_view::npos) fields = fields.substr(0, hash);
  while (!fields.empty()) {
    const auto amp = fields.find('&');
    const std::string_view field = fields.substr(0, amp);
    // The name is decoded before it is compared, so "%41ttach=x" is seen as attach and refused.
    // Empty names, as between two ampersands, are let through.
    const std::string name = lower(percent_decoded(field.substr(0, field.find('='))));
    if (!name.empty() && name != "to" && name != "cc" && name != "bcc" && name != "subject" && name != "body")
      return false;
    if (amp == std::string_view::npos) break;
    fields.remove_prefix(amp + 1);
  }
  return true;
}

}  // namespace

// nullopt means that the link may be opened; otherwise the text is the error for the caller. The
// scheme is compared in lower case, so "MAILTO:" gets the field check too.
std::optional<std::string> opener_refusal(const std::string& url) {
  if (!config::opener_scope_allows(url)) return std::string(kLinkNotOpened);
  if (lower(url.substr(0, 7)) == "mailto:" && !plain_mail_link(url)) return std::string(kMailLinkNotOpened);
  return std::nullopt;
}

std::unique_ptr<Plugin> make_opener_plugin(platform::UrlOpener& opener) {
  return std::make_unique<FunctionPlugin>("opener", [&opener](PluginCall& c) {
    if (c.command != "open_url") return not_found(c, "opener");
    if (!c.args.contains("url") || !c.args["url"].is_string())
      return c.reply(CommandReply::failure(
          "invalid args `url` for command `open_url`: command open_url missing required key url"));
    std::string url = c.args["url"].get<std::string>();
    if (auto refused = opener_refusal(url)) return c.reply(CommandReply::failure(*refused));
    // The opener waits until the desktop's handler has the link: not on the UI thread.
    const bool started = platform::start_detached([&opener, url = std::move(url), reply = c.reply] {
      reply(platform::url_opened(opener.open(url)) ? CommandReply::success()
                                                   : CommandReply::failure(std::string(kLinkFailed)));
    });
    // The caller is answered here only when no thread started; otherwise the thread replies, so
    // there is one answer either way.
    if (!started) c.reply(CommandReply::failure(std::string(kLinkFailed)));
  });
}

}  // namespace quillora::shell
