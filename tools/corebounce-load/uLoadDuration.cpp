/*
 * Turns a duration such as 90, 90s, 5m or 1h into seconds. The unit is cut off the end first, the
 * rest must be digits throughout, and the limit is applied in the given unit before the value is
 * scaled.
 */
#include "uLoadDuration.h"

#include "report/uReportText.h"

#include <charconv>

bool ParseDuration(std::string_view Text, int64_t& Seconds, std::string& Error) {
  const std::string Quoted = Cat("'", Text, "'");
  // Tested first to give a minus sign its own message; the unsigned parse below would call it
  // malformed.
  if (!Text.empty() && Text.front() == '-') {
    Error = Cat(Quoted, " is negative");
    return false;
  }
  int64_t Scale = 1;
  std::string_view Digits = Text;
  // back() needs at least one character. Only one unit is cut off: "5ms" leaves "5m", which is not
  // all digits and is refused, as is a lone "s".
  if (!Digits.empty()) {
    switch (Digits.back()) {
      case 's': Scale = 1; Digits.remove_suffix(1); break;
      case 'm': Scale = 60; Digits.remove_suffix(1); break;
      case 'h': Scale = 3600; Digits.remove_suffix(1); break;
      default: break;
    }
  }
  uint64_t Value = 0;
  const char* End = Digits.data() + Digits.size();
  const auto [Ptr, Ec] = std::from_chars(Digits.data(), End, Value);
  // An overflow is let through here because from_chars still moves Ptr past all the digits; a huge
  // number is thus called too long, not malformed.
  if (Digits.empty() || Ptr != End || (Ec != std::errc() && Ec != std::errc::result_out_of_range)) {
    Error = Cat(Quoted, " is not a duration such as 90, 90s, 5m or 1h");
    return false;
  }
  // Compared before multiplying, so no value can wrap.
  if (Ec == std::errc::result_out_of_range || Value > uint64_t(LoadMaxDurationSeconds / Scale)) {
    Error = Cat(Quoted, " is longer than the limit of ", std::to_string(LoadMaxDurationSeconds / 3600), "h");
    return false;
  }
  // Written only on success. "5m" gives 5 * 60 = 300; the longest in hours is 604800 / 3600 = 168,
  // so "168h" passes and "169h" does not.
  Seconds = int64_t(Value) * Scale;
  return true;
}
