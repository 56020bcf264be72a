#include "uBenchProgress.h"

#include <unistd.h>

#include <cstdio>

TBenchProgress::TBenchProgress(bool Wanted) : FEnabled(Wanted && isatty(STDERR_FILENO) == 1) {}

TBenchProgress::~TBenchProgress() { Clear(); }

void TBenchProgress::Start(const std::string& What) {
  FWhat = What;
  Frame(0, 1);
}

void TBenchProgress::Frame(int64_t Done, int64_t Total) {
  // A write to the terminal costs more than a light frame: redraw rarely,
  // and never between a frame's clock readings (callers draw outside them).
  if (!FEnabled || (Done % 32 != 0 && Done != Total))
    return;
  std::fprintf(stderr, "\r\033[K%s  frame %lld/%lld", FWhat.c_str(), static_cast<long long>(Done),
               static_cast<long long>(Total));
  std::fflush(stderr);
  FShown = true;
}

void TBenchProgress::Clear() {
  if (!FShown)
    return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  FShown = false;
}
