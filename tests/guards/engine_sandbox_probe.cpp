// Starts the engine as the host does (its environment prepared by the shell), shows a page and reports
// each renderer's seccomp mode. Exit status: 0 when every renderer is sandboxed, 1 when one is not or the
// flags the host gives the engine turn the sandbox off, 77 when this process cannot run the sandbox (it
// runs as root, or the sandbox is turned off from outside), 2 when no renderer started.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "shell/shell.hpp"

namespace {

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int parent_of(int pid) {
  const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 2));
  std::string state;
  int parent = 0;
  rest >> state >> parent;
  return parent;
}

bool descends_from(int pid, int ancestor) {
  for (int p = pid; p > 1; p = parent_of(p))
    if (p == ancestor) return true;
  return false;
}

// The seccomp mode ("Seccomp:" of /proc/<pid>/status) of this process's renderers.
std::vector<std::pair<int, std::string>> renderer_modes() {
  std::vector<std::pair<int, std::string>> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const int pid = std::stoi(name);
    const std::string command = read_text(entry.path() / "cmdline");
    const bool renderer = command.find("--type=renderer") != std::string::npos;
    if (!renderer && command.find("--type=zygote") == std::string::npos) continue;
    if (!descends_from(pid, ::getpid())) continue;
    std::istringstream status(read_text(entry.path() / "status"));
    std::string mode = "?", threads;
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("Seccomp:")) mode = line.substr(line.find_first_not_of(" \t", 8));
      if (line.starts_with("Threads:")) threads = line.substr(line.find_first_not_of(" \t", 8));
    }
    // A renderer forked from the zygote keeps the zygote's command line; the zygote itself has one thread.
    if (renderer || threads != "1") found.emplace_back(pid, mode);
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  quillora::shell::Shell::prepare_environment();
  const std::string flags = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").toStdString();
  for (const char* off : {"--no-sandbox", "--disable-seccomp-filter-sandbox", "--disable-namespace-sandbox",
                          "--disable-setuid-sandbox", "--single-process", "--no-zygote"}) {
    if ((" " + flags + " ").find(std::string(" ") + off) != std::string::npos) {
      std::printf("The engine's flags turn the renderers' sandbox off (%s in \"%s\").\n", off, flags.c_str());
      return 1;
    }
  }
  if (::geteuid() == 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
    std::printf("The engine's flags keep the sandbox; renderers not checked: the engine runs no sandbox %s.\n",
                ::geteuid() == 0 ? "as root" : "with QTWEBENGINE_DISABLE_SANDBOX set");
    return 77;
  }
  QApplication app(argc, argv);
  QWebEngineProfile profile;
  QWebEnginePage page(&profile);
  int status = 2;
  QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool ok) {
    if (!ok) std::printf("The page did not load.\n");
    const auto modes = renderer_modes();
    status = modes.empty() ? 2 : 0;
    for (const auto& [pid, mode] : modes) {
      std::printf("renderer %d: Seccomp %s\n", pid, mode.c_str());
      if (mode != "2") status = 1;
    }
    if (status == 1)
      std::printf("A renderer runs without its seccomp filter: the engine or its flags no longer sandbox renderers.\n");
    if (status == 2) std::printf("No renderer process of this program was found after the page loaded.\n");
    app.quit();
  });
  QTimer::singleShot(60000, &app, [&] {
    std::printf("The page did not load within 60 s.\n");
    app.quit();
  });
  page.setHtml(QStringLiteral("<p>sandboxed</p>"));
  app.exec();
  return status;
}
