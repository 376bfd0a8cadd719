#pragma once
// The web profile: named and persistent in the app data folder (0700), so the page's session
// survives; it serves the local scheme, shows web notifications and saves downloads.
#include "config/app_config.hpp"

class QWebEngineProfile;

namespace quillora::shell {

// Deleted by the caller after every page that uses it, before the application object.
QWebEngineProfile* make_profile(const config::AppContext& context);

}  // namespace quillora::shell
