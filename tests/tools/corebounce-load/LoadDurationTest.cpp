// Durations: the accepted forms, and a clear refusal of everything else,
// including values whose seconds would overflow.
#include "uLoadDuration.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The limit itself is accepted: 168 h * 3600 = 604800 s, so both spellings of it must give
// LoadMaxDurationSeconds.
TEST(LoadDuration, AcceptsSecondsMinutesHours) {
  const struct {
    const char* Text;
    int64_t Seconds;
  } Cases[] = {
      {"0", 0}, {"90", 90}, {"90s", 90}, {"5m", 300}, {"1h", 3600}, {"0h", 0}, {"007", 7},
      {"168h", LoadMaxDurationSeconds}, {"604800", LoadMaxDurationSeconds},
  };
  for (const auto& C : Cases) {
    // No row expects -1, so a parse that reports success without storing a result fails even for
    // "0".
    int64_t Seconds = -1;
    std::string Error;
    EXPECT_TRUE(ParseDuration(C.Text, Seconds, Error)) << C.Text << ": " << Error;
    EXPECT_EQ(Seconds, C.Seconds) << C.Text;
  }
}

// The minutes row is the smallest count whose product passes the signed 64-bit maximum:
// 153722867280912931 * 60 = 9223372036854775860, which is 53 too many. Wrapped, it would be
// negative and slip under a check made only against the upper limit.
TEST(LoadDuration, RefusesWithTheReason) {
  const struct {
    const char* Text;
    // A fragment looked for anywhere in the message, so the wording around it may change.
    const char* Reason;
  } Cases[] = {
      {"", "not a duration"},        {"s", "not a duration"},      {"-5", "negative"},
      {"-0", "negative"},            {"+5", "not a duration"},     {"1.5m", "not a duration"},
      {"5 m", "not a duration"},     {"5ms", "not a duration"},    {"5d", "not a duration"},
      {"m5", "not a duration"},      {"1h30m", "not a duration"},  {"0x10", "not a duration"},
      {"169h", "longer than"},       {"604801", "longer than"},    {"99999999999999999999", "longer than"},
      {"153722867280912931m", "longer than"},  // times 60 wraps a signed 64-bit number
  };
  for (const auto& C : Cases) {
    // No row's text contains 42, so a partly parsed number stored before the refusal shows up.
    int64_t Seconds = 42;
    std::string Error;
    EXPECT_FALSE(ParseDuration(C.Text, Seconds, Error)) << C.Text;
    EXPECT_NE(Error.find(C.Reason), std::string::npos) << C.Text << ": " << Error;
    EXPECT_NE(Error.find(std::string("'") + C.Text + "'"), std::string::npos) << "names the value: " << Error;
    EXPECT_EQ(Seconds, 42) << "left alone on failure: " << C.Text;
  }
}

}  // namespace
