// The host's share of a bridge round trip, without the engine: the web channel's handling of one
// message (its JSON read and written as the engine's transport does) for two shapes of host object, and
// the router's work for one call. Prints microseconds per message, best and median of the blocks.
// Usage: ipc_host_bench [blocks]
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebChannel>
#include <QWebChannelAbstractTransport>

#include "ipc_host_bench.hpp"
#include "report.hpp"
#include "shell/bridge.hpp"
#include "shell/ipc_router.hpp"

using quillora::bench::report;
using namespace quillora;

namespace {

// Reads each message from its text and writes each answer to text, as the engine's transport does.
class TextTransport final : public QWebChannelAbstractTransport {
 public:
  void sendMessage(const QJsonObject& message) override {
    written += QJsonDocument(message).toJson(QJsonDocument::Compact).size();
  }
  void receive(const QByteArray& text) { emit messageReceived(QJsonDocument::fromJson(text).object(), this); }
  qsizetype written = 0;
};

shell::IpcRouter make_router() {
  return shell::IpcRouter("key", "0.8.2", {}, {}, [](const std::string&, nlohmann::ordered_json) {});
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int blocks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const int per_block = 20000;
  auto router = make_router();
  const shell::CallSource source{"main", true};

  // The router alone: one "plugin:app|version" answered through a responder that writes its JSON.
  report("router: one call, answered at once", blocks, per_block, [&] {
    router.route(source, "key", "plugin:app|version", "{}", shell::answer_once([](bool, std::string) {}), {});
  });

  // The channel with calls as JSON values: [key, [[id, name, args]]] in, [[ok, json]] out.
  {
    QWebChannel channel;
    bench::ValuesObject object;
    channel.registerObject("quillora", &object);
    TextTransport transport;
    channel.connectTo(&transport);
    const int method = object.metaObject()->indexOfMethod("invokeMany(QString,QJsonArray)");
    const QByteArray text = QJsonDocument(QJsonObject{{"type", 6},
                                                      {"object", "quillora"},
                                                      {"method", method},
                                                      {"args", QJsonArray{"key", QJsonArray{QJsonArray{
                                                                                     "doc:1",
                                                                                     "plugin:app|version",
                                                                                     "{}",
                                                                                 }}}},
                                                      {"id", 7}})
                                .toJson(QJsonDocument::Compact);
    report("channel: calls as values (no router)", blocks, per_block, [&] { transport.receive(text); });
  }

  // The channel with one text each way: [key, document, calls text] in, the answers' text out.
  {
    QWebChannel channel;
    shell::Bridge empty([](const QString&, const QString&, const QString&) { return QString(); }, nullptr);
    channel.registerObject("quillora", &empty);
    TextTransport transport;
    channel.connectTo(&transport);
    const int method = empty.metaObject()->indexOfMethod("send(QString,QString,QString)");
    const QByteArray text =
        QJsonDocument(QJsonObject{{"type", 6},
                                  {"object", "quillora"},
                                  {"method", method},
                                  {"args", QJsonArray{"key", "doc:", R"([["1","plugin:app|version",{}]])"}},
                                  {"id", "doc:7"}})
            .toJson(QJsonDocument::Compact);
    report("channel: one text each way (no router)", blocks, per_block, [&] { transport.receive(text); });
  }

  // The text's own reading and writing around the router, as the shell does it.
  report("texts: calls read, answers written, one call", blocks, per_block, [&] {
    auto calls = shell::read_page_calls(R"([["1","plugin:app|version",{}]])");
    std::vector<shell::PageAnswer> answers;
    for (auto& c : *calls)
      router.route(source, "key", c.name, c.args, shell::answer_once([&](bool ok, std::string json) {
                     answers.push_back({c.id, ok, std::move(json)});
                   }),
                   {});
    (void)QString::fromStdString(shell::page_answers_text(answers));
  });
  return 0;
}
