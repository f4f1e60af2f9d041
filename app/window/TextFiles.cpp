#include "TextFiles.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace quorvel {

TTextFile ReadTextFile(const QString& Path) {
  TTextFile result;
  QFile file(Path);
  if (!file.open(QIODevice::ReadOnly)) {
    result.Error = file.errorString();
    return result;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    result.Error = file.errorString();
    return result;
  }
  const auto marked = QStringConverter::encodingForData(bytes);
  QStringDecoder decoder(marked.value_or(QStringConverter::Utf8));
  QString text = decoder.decode(bytes);
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  result.Ok = true;
  result.Text = std::move(text);
  return result;
}

bool WriteTextFile(const QString& Path, const QString& Text, QString* Error) {
  QString lines = Text;
  lines.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  // Every line, the last one included, ends with a line break.
  if (!lines.isEmpty() && !lines.endsWith(QLatin1String("\r\n"))) lines += QLatin1String("\r\n");

  QSaveFile file(Path);
  if (file.open(QIODevice::WriteOnly)) {
    file.write(lines.toUtf8());
    if (file.commit()) return true;
  }
  if (Error != nullptr) *Error = file.errorString();
  return false;
}

}  // namespace quorvel
