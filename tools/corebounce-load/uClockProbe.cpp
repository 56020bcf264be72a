// corebounce-clock-probe: the cross-check of the clock the load program's
// workers measure, for scripts/load-check. On each CPU given (default: every
// CPU this process may use) it measures the clock with the chain of additions
// the workers use and with a chain of multiplies (three cycles each), in
// turn, and prints "CPU ADD-MHZ MULTIPLY-MHZ", one line per CPU. Not installed.

#include "load/uLoadClock.h"
#include "multicore/uProcessorPlan.h"

#include <pthread.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  std::vector<int32_t> Cpus;
  for (int i = 1; i < argc; ++i) {
    int32_t Cpu = -1;
    const char* End = argv[i] + std::strlen(argv[i]);
    if (std::from_chars(argv[i], End, Cpu).ptr != End || Cpu < 0 || Cpu >= int32_t(CPU_SETSIZE)) {
      std::fprintf(stderr, "corebounce-clock-probe: '%s' is not a CPU number\n", argv[i]);
      return 2;
    }
    Cpus.push_back(Cpu);
  }
  const TProcessorMask Allowed = ProcessAffinity();
  if (Cpus.empty())
    for (size_t Cpu = 0; Cpu < Allowed.size(); ++Cpu)
      if (Allowed.test(Cpu))
        Cpus.push_back(int32_t(Cpu));
  if (!ChainMeasurable(TClockChain::Add) || !ChainMeasurable(TClockChain::Multiply)) {
    std::fprintf(stderr, "corebounce-clock-probe: the chains are not written out for this processor\n");
    return 3;
  }
  for (const int32_t Cpu : Cpus) {
    TProcessorMask One;
    One.set(size_t(Cpu));
    if (!SetAffinity(pthread_self(), One)) {
      std::fprintf(stderr, "corebounce-clock-probe: cannot run on CPU %d\n", Cpu);
      return 3;
    }
    // Alternating, so both chains see the same moments of the CPU.
    double Add = 0, Multiply = 0;
    for (int Round = 0; Round < 5; ++Round) {
      Add = std::max(Add, MeasureClockHz(TClockChain::Add));
      Multiply = std::max(Multiply, MeasureClockHz(TClockChain::Multiply));
    }
    std::printf("%d %.1f %.1f\n", Cpu, Add / 1e6, Multiply / 1e6);
  }
  return 0;
}
