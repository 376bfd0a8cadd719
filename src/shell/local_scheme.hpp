#pragma once
// The local scheme `quillora://app/`: the program's own pages, served from the embedded table.
#include <optional>
#include <string>

class QObject;
class QWebEngineUrlSchemeHandler;

namespace quillora::shell {

inline constexpr const char* kScheme = "quillora";
inline constexpr const char* kHost = "app";

// The host's own page shown after the page's renderer ended abnormally several times in a short time.
inline constexpr const char* kRecoveryPath = "/quillora-recovery.html";
std::string recovery_page_html();

// Registers the local scheme; must run before the application object exists.
void register_scheme();

// Whether `url` is one of the program's own local pages.
bool is_local_page(const std::string& url);

// Maps a request path to an embedded file path: "/" -> "/index.html"; nullopt for paths that try
// to leave the root.
std::optional<std::string> normalize_request_path(const std::string& path);

// Serves the embedded files by GET with their exact types; 404 for anything else. From Qt 6.6 the
// content-security policy also travels as a header.
QWebEngineUrlSchemeHandler* make_scheme_handler(std::string csp, QObject* parent);

}  // namespace quillora::shell
