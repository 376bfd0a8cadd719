#pragma once
// The object the page's isolated world talks to over the web channel.
#include <functional>
#include <optional>
#include <utility>

#include <QJsonArray>
#include <QObject>
#include <QString>

namespace quillora::shell {

// A call's answer: whether it succeeded and the answer's JSON text.
struct BridgeAnswer {
  bool ok = false;
  QString json;
};

class Bridge final : public QObject {
  Q_OBJECT
 public:
  // Handles a call on the UI thread; gives the answer when the call was answered before it returned.
  using Handler = std::function<std::optional<BridgeAnswer>(const QString& key, const QString& id, const QString& name,
                                                            const QString& args)>;
  Bridge(Handler handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {}

  // An answer given at once goes back as this call's own result, [ok, json], to the calling page only;
  // a later one comes with the reply signal. [] for calls not answered at once.
  Q_INVOKABLE QJsonArray invoke(const QString& key, const QString& id, const QString& name, const QString& args) {
    auto answer = handler_ ? handler_(key, id, name, args) : std::nullopt;
    if (!answer) return {};
    return QJsonArray{answer->ok, answer->json};
  }

  // Calls sent together, [id, name, args] each, handled in order: one answer per call, as `invoke`
  // gives it. An entry that is not three texts is dropped unanswered.
  Q_INVOKABLE QJsonArray invokeMany(const QString& key, const QJsonArray& calls) {
    QJsonArray answers;
    for (const auto& entry : calls) {
      const QJsonArray call = entry.toArray();
      const bool texts = call.size() == 3 && call[0].isString() && call[1].isString() && call[2].isString();
      answers.append(texts ? invoke(key, call[0].toString(), call[1].toString(), call[2].toString()) : QJsonArray());
    }
    return answers;
  }

 signals:
  void reply(const QString& id, bool ok, const QString& json);
  void event(const QString& name, const QString& json);

 private:
  Handler handler_;
};

}  // namespace quillora::shell
