/*
 * Parses text strictly and in 64 bits, so the range test sees the number before it is narrowed.
 */
#include "app/uRangeOption.h"

std::optional<int32_t> IntInRange(const QString& Text, int32_t Min, int32_t Max) {
  // toLongLong alone would accept surrounding spaces.
  if (Text.isEmpty() || Text.trimmed().size() != Text.size())
    return std::nullopt;
  bool Ok = false;
  const qlonglong Value = Text.toLongLong(&Ok, 10);
  if (!Ok || Value < Min || Value > Max)
    return std::nullopt;
  return int32_t(Value);
}
