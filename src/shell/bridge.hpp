#pragma once
// The object the page's isolated world talks to over the web channel: one method and one signal, both
// carrying texts of our own (see ipc_router.hpp for their shape), so the channel does nothing per call
// but hand a few strings over.
#include <functional>
#include <utility>

#include <QObject>
#include <QString>

namespace quillora::shell {

class Bridge final : public QObject {
  Q_OBJECT
 public:
  // Handles a message of calls on the UI thread; answers the text of the answers given before it returned.
  using Handler = std::function<QString(const QString& key, const QString& document, const QString& calls)>;
  Bridge(Handler handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {}

  // The calls of one document (the isolated world's own prefix of its message ids), sent together.
  // The answers given at once go back as this message's own result, to the calling page only; later
  // ones come with `post`.
  Q_INVOKABLE QString send(const QString& key, const QString& document, const QString& calls) {
    return handler_ ? handler_(key, document, calls) : QString();
  }

 signals:
  // Later answers, for `document` only, and events, for every document (`document` empty).
  void post(const QString& document, const QString& text);

 private:
  Handler handler_;
};

}  // namespace quillora::shell
