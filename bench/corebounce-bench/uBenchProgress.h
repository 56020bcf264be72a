#pragma once
// The progress line on standard error, shown only when it is a terminal.

#include "report/uReportStatusLine.h"

#include <cstdint>
#include <string>

class TBenchProgress {
public:
  explicit TBenchProgress(bool Wanted);  // shown if Wanted and stderr is a terminal
  // What runs now, e.g. "[3/12] openmp level 10, 8 workers".
  void Start(const std::string& What);
  void Frame(int64_t Done, int64_t Total);  // redraws now and then
  void Clear();

private:
  TStatusLine FLine;
  std::string FWhat;
};
