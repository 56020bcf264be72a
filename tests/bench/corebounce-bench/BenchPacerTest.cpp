// Paced frames start no sooner than the pace allows (a lower bound only:
// sleeping guarantees it, so the test does not depend on the machine's speed).
#include "uBenchPacer.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(BenchPacer, FramesStartAtMostEveryPace) {
  struct TCase {
    int32_t PaceMs;
    int Frames;
  };
  for (const TCase C : {TCase{3, 4}, TCase{1, 6}}) {
    TBenchPacer Pacer(C.PaceMs);
    const auto Start = std::chrono::steady_clock::now();
    for (int f = 0; f < C.Frames; ++f)
      Pacer.Wait();  // the first frame starts at once
    const auto Elapsed = std::chrono::steady_clock::now() - Start;
    EXPECT_GE(Elapsed, std::chrono::milliseconds(C.PaceMs * (C.Frames - 1))) << C.PaceMs << " ms";
  }
}

TEST(BenchPacer, TheCadenceCountsFromTheLastFrameStart) {
  // Each frame's start is the mark for the next, also after a frame that
  // took longer than the pace.
  TBenchPacer Pacer(2);
  Pacer.Wait();
  const auto Busy = std::chrono::steady_clock::now() + std::chrono::milliseconds(3);
  while (std::chrono::steady_clock::now() < Busy) {
  }
  const auto Before = std::chrono::steady_clock::now();
  Pacer.Wait();
  Pacer.Wait();
  EXPECT_GE(std::chrono::steady_clock::now() - Before, std::chrono::milliseconds(2));
}

}  // namespace
