// Notifications through the real D-Bus client against a recording server (run in a session bus of
// its own, see CMakeLists.txt).
// (Before the toolkit's headers: their `emit` keyword would take the call's member of that name.)
#include "shell/plugins/plugins.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <nlohmann/json.hpp>
#include <optional>

using namespace quillora;
using nlohmann::json;

namespace {

class RecordingServer {
 public:
  // Only standard error is passed through to the test's output. Standard output stays with the
  // process object, because next_line reads the answers from it.
  RecordingServer() {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(QUILLORA_TEST_PYTHON), {QStringLiteral(QUILLORA_NOTIFICATION_SERVER)});
  }
  // Ends the server's input first and then waits, since destroying a QProcess that still runs
  // would kill it.
  ~RecordingServer() {
    process_.closeWriteChannel();
    process_.waitForFinished();
  }
  void set_capabilities(const std::string& words) {
    process_.write(QByteArray::fromStdString(words + "\n"));
    // Reading "ready" here keeps the notification from overtaking the new capabilities, and takes
    // that line out of the stream so the next one read belongs to the notification.
    ASSERT_EQ(next_line(), "ready");
  }
  std::string next_line() {
    // Output may arrive in pieces, so this waits, without a time limit, until a whole line is
    // there. If waiting fails, the text returned matches no expected answer.
    while (!process_.canReadLine())
      if (!process_.waitForReadyRead(-1)) return "(the server ended)";
    return process_.readLine().trimmed().toStdString();
  }

 private:
  QProcess process_;
};

}  // namespace

TEST(Notification, BodyIsEscapedOnlyForAServerThatRendersMarkup) {
  RecordingServer server;
  const std::string body = "Tom & Jerry <3 \"x\" 'y'";
  const std::pair<std::string, std::string> cases[] = {
      {"body actions", body},
      {"", body},
      {"body body-markup", "Tom &amp; Jerry &lt;3 &quot;x&quot; &#39;y&#39;"},
  };
  // One plug-in serves all the cases, so the last passes only if it notices that the capabilities
  // have changed.
  const auto plugin = shell::make_notification_plugin("Quillora", "/opt/quillora/quillora.png");
  for (const auto& [capabilities, shown] : cases) {
    server.set_capabilities(capabilities);
    std::optional<CommandReply> reply;
    plugin->handle(PluginCall{"notify",
                              {{"options", {{"title", "Movie night"}, {"body", body}}}},
                              [&](CommandReply r) { reply = std::move(r); },
                              {}});
    // No event loop runs here, so the reply must come before handle returns.
    ASSERT_TRUE(reply && reply->ok) << (reply ? reply->error : "no answer");
    const json got = json::parse(server.next_line(), nullptr, false);
    EXPECT_EQ(got.value("body", ""), shown) << capabilities;
    EXPECT_EQ(got.value("summary", ""), "Movie night");
    EXPECT_EQ(got.value("app_name", ""), "Quillora");
    EXPECT_EQ(got.value("app_icon", ""), "file:///opt/quillora/quillora.png") << "the desktop entry's icon file";
  }
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
