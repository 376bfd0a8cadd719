#pragma once
// The object the page's isolated world talks to over the web channel.
#include <QObject>
#include <QString>

namespace quillora::shell {

class Bridge final : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  Q_INVOKABLE void invoke(const QString& key, const QString& id, const QString& name, const QString& args) {
    emit invoked(key, id, name, args);
  }

 signals:
  void reply(const QString& id, bool ok, const QString& json);
  void event(const QString& name, const QString& json);
  void invoked(const QString& key, const QString& id, const QString& name, const QString& args);
};

}  // namespace quillora::shell
