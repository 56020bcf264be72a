#pragma once
// How long corebounce-load runs: "90", "90s", "5m", "1h"; 0 means until
// interrupted.

#include <cstdint>
#include <string>
#include <string_view>

// Far beyond any test of a machine, small enough that the per-second samples
// of a whole run always fit in memory (a few hundred bytes each).
constexpr int64_t LoadMaxDurationSeconds = 7 * 24 * 3600;

// A whole number with an optional unit s, m or h. False with Error set to
// the reason (without the option's name) on anything else.
bool ParseDuration(std::string_view Text, int64_t& Seconds, std::string& Error);
