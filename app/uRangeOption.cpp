/*
 * Hands ParseBounded the name with its dashes and returns an empty string or the error it wrote.
 */
#include "app/uRangeOption.h"

#include "report/uReportNumber.h"

#include <string>

QString ReadBoundedValue(const QString& Name, const QString& Text, int32_t Min, int32_t Max, int32_t& Value) {
  std::string Error;
  if (ParseBounded(QStringLiteral("--%1").arg(Name).toStdString(), Text.toStdString(), Min, Max, Value, Error))
    return {};
  return QString::fromStdString(Error);
}
