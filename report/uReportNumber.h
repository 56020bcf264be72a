#pragma once
// Whole numbers given on a command line: decimal digits with an optional '-'
// (as std::from_chars reads them: no '+', no spaces, no other base), the
// whole text used. The window, corebounce-bench and corebounce-load all read
// theirs here, so they take the same numbers and refuse the others with the
// same words.

#include "report/uReportText.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

// False when Text is not such a number or does not fit T; Value is then not
// to be used (a number followed by other text has already been written to it).
template <typename T>
bool ParseNumber(std::string_view Text, T& Value) {
  if (Text.empty())
    return false;
  const char* End = Text.data() + Text.size();
  const auto [Ptr, Ec] = std::from_chars(Text.data(), End, Value);
  return Ec == std::errc() && Ptr == End;
}

// Option Name's value Text as a whole number within Min .. Max. False, with
// Error naming the option and the text, when it is not one or lies outside;
// Value is set only on success.
template <typename T>
bool ParseBounded(std::string_view Name, std::string_view Text, int64_t Min, int64_t Max, T& Value,
                  std::string& Error) {
  int64_t Parsed = 0;
  if (!ParseNumber(Text, Parsed)) {
    Error = Cat(Name, ": '", Text, "' is not a whole number");
    return false;
  }
  if (Parsed < Min || Parsed > Max) {
    Error = Cat(Name, ": '", Text, "' is outside ", std::to_string(Min), " .. ", std::to_string(Max));
    return false;
  }
  Value = T(Parsed);
  return true;
}

// Option Name's value Text as a whole number from 0 to 2^64 - 1 (a seed),
// with the same kind of line as ParseBounded when it is not one.
inline bool ParseUnsigned(std::string_view Name, std::string_view Text, uint64_t& Value, std::string& Error) {
  uint64_t Parsed = 0;
  if (!ParseNumber(Text, Parsed)) {
    Error = Cat(Name, ": '", Text, "' is not a whole number from 0 to 18446744073709551615");
    return false;
  }
  Value = Parsed;
  return true;
}
