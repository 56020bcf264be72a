#include "uBenchProgress.h"

#include <cstdio>

TBenchProgress::TBenchProgress(bool Wanted) : FLine(Wanted) {}

void TBenchProgress::Start(const std::string& What) {
  FWhat = What;
  Frame(0, 1);
}

void TBenchProgress::Frame(int64_t Done, int64_t Total) {
  // A write to the terminal costs more than a light frame: redraw rarely,
  // and never between a frame's clock readings (callers draw outside them).
  if (!FLine.Enabled() || (Done % 32 != 0 && Done != Total))
    return;
  char Count[64];
  std::snprintf(Count, sizeof Count, "  frame %lld/%lld", static_cast<long long>(Done), static_cast<long long>(Total));
  FLine.Show(FWhat + Count);
}

void TBenchProgress::Clear() { FLine.Clear(); }
