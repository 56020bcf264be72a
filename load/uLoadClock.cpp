#include "load/uLoadClock.h"

#include <time.h>

#include <algorithm>

namespace {

constexpr int64_t OperationsPerBlock = 100;
constexpr int64_t Blocks = 1000;

int64_t NowNs() {
  timespec Now{};
  clock_gettime(CLOCK_MONOTONIC, &Now);
  return int64_t(Now.tv_sec) * 1'000'000'000 + Now.tv_nsec;
}

// Each block is 100 operations, each needing the result of the one before;
// the loop's own counter and branch run beside the chain, not in it. The
// asm keeps the compiler from folding the chain into one operation.
#if defined(__x86_64__)
constexpr bool HaveAdd = true, HaveMultiply = true;
uint64_t RunChain(TClockChain Chain) {
  uint64_t X = 1;
  const uint64_t One = 1;
  if (Chain == TClockChain::Add)
    for (int64_t b = 0; b < Blocks; ++b)
      asm volatile(".rept 100\n\taddq %1, %0\n\t.endr" : "+r"(X) : "r"(One));
  else
    for (int64_t b = 0; b < Blocks; ++b)
      asm volatile(".rept 100\n\timulq %1, %0\n\t.endr" : "+r"(X) : "r"(One));
  return X;
}
#elif defined(__aarch64__)
constexpr bool HaveAdd = true, HaveMultiply = false;  // multiply latency differs between Arm cores
uint64_t RunChain(TClockChain) {
  uint64_t X = 1;
  const uint64_t One = 1;
  for (int64_t b = 0; b < Blocks; ++b)
    asm volatile(".rept 100\n\tadd %0, %0, %1\n\t.endr" : "+r"(X) : "r"(One));
  return X;
}
#else
constexpr bool HaveAdd = false, HaveMultiply = false;
uint64_t RunChain(TClockChain) { return 0; }
#endif

}  // namespace

int32_t ChainLatency(TClockChain Chain) { return Chain == TClockChain::Add ? 1 : 3; }

bool ChainMeasurable(TClockChain Chain) { return Chain == TClockChain::Add ? HaveAdd : HaveMultiply; }

double MeasureClockHz(TClockChain Chain, int32_t Repetitions) {
  if (!ChainMeasurable(Chain))
    return 0;
  int64_t Best = INT64_MAX;
  for (int32_t r = 0; r < std::max(Repetitions, 1); ++r) {
    const int64_t Start = NowNs();
    RunChain(Chain);
    Best = std::min(Best, NowNs() - Start);
  }
  const double Cycles = double(Blocks * OperationsPerBlock * ChainLatency(Chain));
  return Best > 0 ? Cycles / (double(Best) * 1e-9) : 0;
}
