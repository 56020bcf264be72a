#pragma once
// Why a CPU slowed down. Each CPU's throughput is watched in windows of
// whole seconds against its own first window, as the run's total is
// (uLoadThrottle.h); for its slowest window the figures that tell the
// causes apart are set against the first window's:
//   the clock fell          - the measured clock is lower (heat, power limits);
//   another task took it    - the worker waited for its CPU while runnable;
//   the host took it        - the CPU's steal time rose (a virtual machine's
//                             host ran something else on the real core).
// Throughput is busy time x clock x work per cycle: whichever of the first
// two lost most is the cause, if it accounts for at least half of the loss
// (busy time lost counts only as far as wait or steal rose to take it). Else
// the cause is not one of these (the worker slept, or the work itself went
// slower per cycle: memory, caches, a sibling hardware thread).

#include "load/uLoadSamples.h"
#include "load/uLoadThrottle.h"

#include <cstdint>
#include <vector>

enum class TSlowCause { None, Clock, OtherTask, Host, Unknown, Unmeasured };

// "clock", "other_task", "host", "unknown", "unmeasured" ("" for None), as the JSON has them.
const char* SlowCauseKey(TSlowCause Cause);
// "the clock fell", "another task took the CPU", "the host took the CPU", ...
const char* SlowCauseText(TSlowCause Cause);

// The cause of a fall from First to Worst (window means), Ratio being
// Worst's throughput against First's.
TSlowCause ClassifySlowdown(const TLoadCpuSample& First, const TLoadCpuSample& Worst, double Ratio);

struct TCpuSlowdown {
  bool Slowed = false;      // the throughput of some window fell more than the drop
  int32_t WorstStart = -1;  // first second of the slowest window; -1: too short a run
  double Ratio = 1.0;       // its throughput against the first window's
  TLoadCpuSample First, Worst;  // the two windows' means
  TSlowCause Cause = TSlowCause::None;
};

// One CPU's windows, in constant memory.
class TCpuSlowWatch {
public:
  TCpuSlowWatch() : TCpuSlowWatch(1) {}
  explicit TCpuSlowWatch(int32_t Skip, int32_t Window = LoadThrottleWindow, double Drop = LoadThrottleDrop);
  void Add(const TLoadCpuSample& Second);
  TCpuSlowdown Result() const;

private:
  TLoadCpuSample WindowMean() const;

  int32_t FSkip, FWindow;
  TThrottleWatch FThroughput;
  int64_t FSeen = 0;
  std::vector<TLoadCpuSample> FRecent;  // the last FWindow seconds, as a ring
  TLoadCpuSample FFirst, FWorst;
};
