#include "load/uLoadSlowdown.h"

#include <algorithm>

namespace {

// A cause must account for this share of the lost throughput to be named,
// and for at least MinShare of the time (or of the clock).
constexpr double ExplainedShare = 0.5;
constexpr double MinShare = 0.02;

// The fall of an optional per-cent figure, as a share (0.3 for 30 points).
double Rise(const std::optional<double>& From, const std::optional<double>& To) {
  return From && To ? (*To - *From) / 100.0 : 0.0;
}

}  // namespace

const char* SlowCauseKey(TSlowCause Cause) {
  switch (Cause) {
    case TSlowCause::Clock: return "clock";
    case TSlowCause::OtherTask: return "other_task";
    case TSlowCause::Host: return "host";
    case TSlowCause::Unknown: return "unknown";
    case TSlowCause::Unmeasured: return "unmeasured";
    case TSlowCause::None: break;
  }
  return "";
}

const char* SlowCauseText(TSlowCause Cause) {
  switch (Cause) {
    case TSlowCause::Clock: return "the clock fell";
    case TSlowCause::OtherTask: return "another task took the CPU";
    case TSlowCause::Host: return "the host took the CPU";
    case TSlowCause::Unknown: return "not the clock, another task or the host";
    case TSlowCause::Unmeasured: return "cause not measured";
    case TSlowCause::None: break;
  }
  return "";
}

TSlowCause ClassifySlowdown(const TLoadCpuSample& First, const TLoadCpuSample& Worst, double Ratio) {
  const double Lost = 1.0 - Ratio;
  if (Lost <= 0)
    return TSlowCause::None;
  auto Both = [](const std::optional<double>& A, const std::optional<double>& B) { return A && B; };
  if (!Both(First.ClockMhz, Worst.ClockMhz) && !Both(First.Wait, Worst.Wait) && !Both(First.Steal, Worst.Steal))
    return TSlowCause::Unmeasured;
  const double ClockShare =
      First.ClockMhz && Worst.ClockMhz && *First.ClockMhz > 0 ? 1.0 - *Worst.ClockMhz / *First.ClockMhz : 0.0;
  const double TaskShare = Rise(First.Wait, Worst.Wait);
  const double HostShare = Rise(First.Steal, Worst.Steal);
  const double Most = std::max({ClockShare, TaskShare, HostShare});
  if (Most < std::max(Lost * ExplainedShare, MinShare))
    return TSlowCause::Unknown;
  if (Most == HostShare)
    return TSlowCause::Host;
  return Most == TaskShare ? TSlowCause::OtherTask : TSlowCause::Clock;
}

TCpuSlowWatch::TCpuSlowWatch(int32_t Skip, int32_t Window, double Drop)
    : FSkip(std::max(Skip, 0)), FWindow(std::max(Window, 1)), FThroughput(Skip, Window, Drop),
      FRecent(size_t(FWindow)) {}

TLoadCpuSample TCpuSlowWatch::WindowMean() const {
  TLoadCpuSample Mean = FRecent[0];
  for (size_t i = 1; i < FRecent.size(); ++i)
    Mean = MergeCpuSamples(Mean, double(i), FRecent[i], 1.0);
  return Mean;
}

void TCpuSlowWatch::Add(const TLoadCpuSample& Second) {
  const int32_t WorstBefore = FThroughput.Result().WorstStart;
  const double RatioBefore = FThroughput.Result().WorstRatio;
  FThroughput.Add(Second.Mpix);
  const int64_t Index = FSeen++ - FSkip;
  if (Index < 0)
    return;
  FRecent[size_t(Index % FWindow)] = Second;
  if (Index == FWindow - 1)
    FFirst = WindowMean();
  const TThrottle& Now = FThroughput.Result();
  if (Now.WorstStart != WorstBefore || Now.WorstRatio != RatioBefore)
    FWorst = WindowMean();
}

TCpuSlowdown TCpuSlowWatch::Result() const {
  const TThrottle& T = FThroughput.Result();
  TCpuSlowdown R;
  R.Slowed = T.Throttled;
  R.WorstStart = T.WorstStart;
  R.Ratio = T.WorstRatio;
  R.First = FFirst;
  R.Worst = FWorst;
  if (R.Slowed)
    R.Cause = ClassifySlowdown(FFirst, FWorst, R.Ratio);
  return R;
}
