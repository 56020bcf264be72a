#include "report/uReportFiles.h"

#include <QFile>
#include <QJsonParseError>

bool ReadJsonFile(const std::string& Path, QJsonDocument& Document, std::string& Error) {
  QFile File(QString::fromStdString(Path));
  // Qt reads file names as UTF-8: a name that is not came in with U+FFFD for
  // its bytes and names another file, so "no such file" would mislead.
  if (File.fileName().contains(QChar::ReplacementCharacter)) {
    Error = "cannot read " + Path + ": the name is not valid UTF-8 (use a UTF-8 name)";
    return false;
  }
  if (Path == "-" ? !File.open(stdin, QIODevice::ReadOnly) : !File.open(QIODevice::ReadOnly)) {
    Error = "cannot read " + Path + ": " + File.errorString().toStdString();
    return false;
  }
  // Far more than any report; a stray huge file is refused rather than read.
  constexpr qint64 Limit = 64 << 20;
  const QByteArray Bytes = File.read(Limit + 1);
  if (Bytes.size() > Limit) {
    Error = Path + " is larger than 64 MiB; not a JSON report";
    return false;
  }
  QJsonParseError Parse{};
  Document = QJsonDocument::fromJson(Bytes, &Parse);
  if (Document.isNull() || !Document.isObject()) {
    Error = Path + " is not a JSON report";
    if (Parse.error != QJsonParseError::NoError)
      Error += " (" + Parse.errorString().toStdString() + ")";
    return false;
  }
  return true;
}
