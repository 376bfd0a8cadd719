#pragma once
// A host object with calls as JSON values, for comparison with the bridge's texts.
#include <QJsonArray>
#include <QObject>
#include <QString>

namespace quillora::bench {

class ValuesObject final : public QObject {
  Q_OBJECT
 public:
  // [[ok, json]] per call, as an object handling calls as values answers them.
  Q_INVOKABLE QJsonArray invokeMany(const QString& key, const QJsonArray& calls) {
    QJsonArray answers;
    for (const auto& entry : calls) {
      const QJsonArray call = entry.toArray();
      if (key.isEmpty() || call.size() != 3) continue;
      answers.append(QJsonArray{true, QStringLiteral("\"0.8.2\"")});
    }
    return answers;
  }
};

}  // namespace quillora::bench
