#pragma once
// A whole number given as an option's value, read as every program reads
// one (report/uReportNumber.h): either one of the numbers the option allows
// or refused with one line naming the option, never clamped.

#include <QString>

#include <cstdint>

// Option --Name's value Text within Min .. Max. Sets Value and returns an
// empty string when it is one; otherwise returns the line saying why not
// and leaves Value as it was.
QString ReadBoundedValue(const QString& Name, const QString& Text, int32_t Min, int32_t Max, int32_t& Value);
