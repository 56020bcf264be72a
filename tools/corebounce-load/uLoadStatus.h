#pragma once
// The status line on a terminal (TStatusLine), redrawn once a second: elapsed and
// remaining time, pictures and sprite pixels per second, the slowest and
// fastest CPU, errors so far.

#include "load/uLoadResults.h"

#include <cstdint>
#include <string>

std::string StatusLine(const TLoadResults& Results, int64_t DurationSeconds);
