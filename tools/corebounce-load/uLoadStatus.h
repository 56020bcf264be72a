#pragma once
// The status line on a terminal, redrawn once a second: elapsed and
// remaining time, pictures and sprite pixels per second, the slowest and
// fastest CPU, errors so far.

#include "uLoadResults.h"

#include <cstdint>
#include <string>

std::string StatusLine(const TLoadResults& Results, int64_t DurationSeconds);

class TLoadStatus {
public:
  explicit TLoadStatus(bool Wanted);  // shown only when standard error is a terminal
  ~TLoadStatus();
  void Show(const std::string& Line);
  void Clear();  // before any other output to the terminal

private:
  bool FEnabled;
  bool FShown = false;
};
