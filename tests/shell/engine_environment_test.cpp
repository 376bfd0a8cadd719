#include <gtest/gtest.h>

#include <unistd.h>

#include <set>
#include <string>

#include <QApplication>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "shell/shell.hpp"

namespace {

std::set<std::string> variable_names() {
  std::set<std::string> names;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    names.insert(text.substr(0, text.find('=')));
  }
  return names;
}

// Other threads read the environment while the engine starts on the UI thread. The C library reads it
// without a lock, so the engine's start must not add a variable: that may move the environment's array,
// and a reader still walking the old one crashes.
TEST(EngineEnvironment, StartingTheEngineAddsNoEnvironmentVariable) {
  quillora::shell::Shell::prepare_environment();
  int argc = 1;
  char name[] = "engine_environment_tests";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  const auto before = variable_names();
  {
    QWebEngineProfile profile;
    QWebEnginePage page(&profile);
    page.setHtml(QStringLiteral("<p>started</p>"));
  }
  std::string added;
  for (const auto& name : variable_names())
    if (!before.contains(name)) added += name + " ";
  EXPECT_EQ(added, "");
}

}  // namespace
