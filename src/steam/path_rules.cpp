/*
 * Implements path handling as plain string work for Windows and POSIX, so either set of rules can
 * run on any system. No method touches the disk; only the fall-back candidates depend on outside
 * state, through the environment passed in. The objects hold no data and are handed out as shared
 * constants.
 */
#include "steam/platform.hpp"

namespace quillora::steam {

namespace {

bool is_win_sep(char c) { return c == '\\' || c == '/'; }

class WindowsPathRules final : public PathRules {
 public:
  bool is_absolute(std::string_view p) const override {
    // A drive letter with a root ("C:\", "c:/"), or a prefixed form ("\\server\share", "\\?\", "\\.\").
    if (p.size() >= 3 && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':' &&
        is_win_sep(p[2]))
      return true;
    // Needs two separators and then another character: "\\s" passes, while "\\" and "\\\s" do not.
    // "C:Steam" fails both tests because it depends on the drive's current folder.
    return p.size() >= 3 && is_win_sep(p[0]) && is_win_sep(p[1]) && !is_win_sep(p[2]);
  }
  bool starts_with_two_separators(std::string_view p) const override {
    return p.size() >= 2 && is_win_sep(p[0]) && is_win_sep(p[1]);
  }
  std::string join(std::string_view base, std::string_view name) const override {
    if (base.empty()) return std::string(name);
    std::string out(base);
    // A bare drive gets no separator: "C:" and "Steam" give "C:Steam", still relative to that
    // drive's current folder, whereas "C:\Steam" would start at its root.
    if (!is_win_sep(out.back()) && !(out.size() == 2 && out[1] == ':')) out.push_back('\\');
    out.append(name);
    return out;
  }
  std::optional<std::string> parent(std::string_view p) const override {
    // Strip trailing separators (but not a root), then the last component.
    size_t end = p.size();
    // Neither loop below may cut into the root. "C:\Games\Steam\" gives "C:\Games", that gives
    // "C:\", and "C:\" has no parent.
    const size_t root = root_length(p);
    while (end > root && is_win_sep(p[end - 1])) --end;
    if (end <= root) return std::nullopt;  // only a root, or empty
    size_t cut = end;
    while (cut > root && !is_win_sep(p[cut - 1])) --cut;
    // Remove the separators between the parent and the last component, keeping a root.
    size_t keep = cut;
    while (keep > root && is_win_sep(p[keep - 1])) --keep;
    // A single relative name such as "Steam" yields an empty string here, not none.
    return std::string(p.substr(0, keep));
  }
  std::string launcher_name() const override { return "steam.exe"; }
  std::vector<std::string> fallback_candidates(const Env& env) const override {
    std::vector<std::string> out;
    // The order is the order of preference, and an unset variable adds no entry.
    for (const char* name : {"ProgramFiles(x86)", "ProgramFiles"})
      if (auto value = env.get(name)) out.push_back(join(*value, "Steam"));
    return out;
  }

 private:
  // The length parent() must preserve: 3 for "C:\", 2 for "C:", 1 for a leading separator and 0
  // for a relative path.
  static size_t root_length(std::string_view p) {
    if (p.size() >= 2 && p[1] == ':') return (p.size() >= 3 && is_win_sep(p[2])) ? 3 : 2;
    if (!p.empty() && is_win_sep(p[0])) return 1;
    return 0;
  }
};

class PosixPathRules final : public PathRules {
 public:
  bool is_absolute(std::string_view p) const override { return !p.empty() && p[0] == '/'; }
  bool starts_with_two_separators(std::string_view p) const override {
    // Backslashes count here as well, although "/" is the only separator in the other methods of
    // this class.
    return p.size() >= 2 && is_win_sep(p[0]) && is_win_sep(p[1]);
  }
  std::string join(std::string_view base, std::string_view name) const override {
    if (base.empty()) return std::string(name);
    std::string out(base);
    if (out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
  }
  // "/home/u/" gives "/home", "/home" gives "/", and "/" gives none. As in the Windows rules, a
  // single relative name gives an empty string.
  std::optional<std::string> parent(std::string_view p) const override {
    size_t end = p.size();
    const size_t root = (!p.empty() && p[0] == '/') ? 1 : 0;
    while (end > root && p[end - 1] == '/') --end;
    if (end <= root) return std::nullopt;
    size_t cut = end;
    while (cut > root && p[cut - 1] != '/') --cut;
    size_t keep = cut;
    while (keep > root && p[keep - 1] == '/') --keep;
    return std::string(p.substr(0, keep));
  }
  std::string launcher_name() const override { return "steam.sh"; }
  std::vector<std::string> fallback_candidates(const Env& env) const override {
    std::vector<std::string> out;
    auto home = env.get("HOME");
    // An empty HOME must stop here, because join() with an empty base would return relative
    // candidates.
    if (!home || home->empty()) return out;
    for (const char* rel :
         {".steam/steam", ".local/share/Steam", ".var/app/com.valvesoftware.Steam/.local/share/Steam"})
      out.push_back(join(*home, rel));
    return out;
  }
};

}  // namespace

// The object is built on the first call, which the language makes thread-safe, and the same one is
// returned afterwards.
const PathRules& windows_path_rules() {
  static const WindowsPathRules rules;
  return rules;
}

const PathRules& posix_path_rules() {
  static const PosixPathRules rules;
  return rules;
}

}  // namespace quillora::steam
