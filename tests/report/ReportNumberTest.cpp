// The one reader of whole numbers on the programs' command lines: which
// texts it takes within a range, and the line it gives for the others.
#include "report/uReportNumber.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

TEST(ReportNumber, ParseBoundedTakesOnlyWholeNumbersInTheRange) {
  struct TCase {
    const char* Text;
    int64_t Min, Max;
    std::optional<int32_t> Value;  // empty: refused
    const char* Why = "";          // the refusal's reason
  };
  constexpr int32_t Big = std::numeric_limits<int32_t>::max();
  constexpr int32_t Small = std::numeric_limits<int32_t>::min();
  constexpr const char* NotANumber = "is not a whole number";
  constexpr const char* Outside = "is outside";
  // The text is judged before the range. 4294967297 is read as a number and found outside, whereas
  // 18446744073709551617, which is 2^64 + 1, fits no 64-bit integer and is refused as no number at
  // all. Leading zeros are taken as decimal, so "007" is 7.
  const TCase Cases[] = {
      {"0", 0, 10, 0},
      {"10", 0, 10, 10},
      {"11", 0, 10, {}, Outside},
      {"-1", 0, 10, {}, Outside},
      {"-3", -5, 5, -3},
      {"007", 0, 10, 7},
      {"-0", 0, 10, 0},
      {"+3", 0, 10, {}, NotANumber},  // no '+'
      {"", 0, 10, {}, NotANumber},
      {" 1", 0, 10, {}, NotANumber},
      {"1 ", 0, 10, {}, NotANumber},
      {"1x", 0, 10, {}, NotANumber},
      {"0x1", 0, 10, {}, NotANumber},
      {"1.0", 0, 10, {}, NotANumber},
      {"1e1", 0, 10, {}, NotANumber},
      {"--1", -5, 5, {}, NotANumber},
      {"2147483647", 0, Big, Big},
      {"2147483648", 0, Big, {}, Outside},
      {"-2147483648", Small, 0, Small},
      {"-2147483649", Small, 0, {}, Outside},
      {"4294967297", 0, Big, {}, Outside},  // 1 once cut to 32 bits
      {"18446744073709551617", 0, Big, {}, NotANumber},
      {"\xef\xbc\x95", 0, 10, {}, NotANumber},  // full-width 5
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string("'") + C.Text + "'");
    // No case expects 42, so any write to Value shows.
    int32_t Value = 42;
    std::string Error;
    const bool Ok = ParseBounded("--level", C.Text, C.Min, C.Max, Value, Error);
    // Comparing optionals catches a wrong value, an unexpected refusal and an unexpected success
    // in one check.
    EXPECT_EQ(Ok ? std::optional<int32_t>(Value) : std::nullopt, C.Value);
    if (C.Value)
      continue;
    EXPECT_EQ(Value, 42) << "a refused value is left as it was";
    // rfind with position 0 matches only at the start, so this tests how the line begins; the
    // range that may follow is left open.
    EXPECT_EQ(Error.rfind(std::string("--level: '") + C.Text + "' " + C.Why, 0), 0u) << Error;
    EXPECT_EQ(Error.find('\n'), std::string::npos) << Error;
  }
}

TEST(ReportNumber, ParseUnsignedTakesEverySeed) {
  struct TCase {
    const char* Text;
    std::optional<uint64_t> Value;
  };
  // The largest accepted text is 2^64 - 1; one more must be refused and not wrap round to 0.
  // Unlike ParseBounded, which calls "-1" outside its range, this reader has a single message for
  // each kind of refusal.
  const TCase Cases[] = {
      {"0", 0u},   {"18446744073709551615", 18446744073709551615u},
      {"18446744073709551616", {}}, {"-1", {}}, {"+1", {}}, {"", {}}, {"1 ", {}}, {"0x10", {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string("'") + C.Text + "'");
    uint64_t Value = 42;
    std::string Error;
    const bool Ok = ParseUnsigned("--seed", C.Text, Value, Error);
    EXPECT_EQ(Ok ? std::optional<uint64_t>(Value) : std::nullopt, C.Value);
    if (!C.Value) {
      EXPECT_EQ(Value, 42u) << "a refused seed is left as it was";
      EXPECT_EQ(Error, std::string("--seed: '") + C.Text + "' is not a whole number from 0 to 18446744073709551615");
    }
  }
}

TEST(ReportNumber, OutsideNamesTheRange) {
  int32_t Value = 0;
  std::string Error;
  // One above the maximum, to pin the whole line and not only its beginning.
  EXPECT_FALSE(ParseBounded("--pace", "10001", 0, 10000, Value, Error));
  EXPECT_EQ(Error, "--pace: '10001' is outside 0 .. 10000");
}

}  // namespace
