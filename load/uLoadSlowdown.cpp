#include "load/uLoadSlowdown.h"

#include <algorithm>
#include <cmath>

namespace {

// A cause must account for this share of the lost throughput to be named.
constexpr double ExplainedShare = 0.5;

// The rise of an optional per-cent figure, in points (0 where unknown).
double Rise(const std::optional<double>& From, const std::optional<double>& To) {
  return From && To ? *To - *From : 0.0;
}

// -log of a ratio of two figures: the losses of factors add up.
double LossOf(double From, double To) { return From > 0 && To > 0 ? std::log(From / To) : 0.0; }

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

// Throughput is busy time x clock x work per cycle, so the loss of each
// factor (as -log of its ratio) adds up to the whole loss. Time lost goes to
// whatever took it: the wait for the CPU (another task) or steal (the host).
TSlowCause ClassifySlowdown(const TLoadCpuSample& First, const TLoadCpuSample& Worst, double Ratio) {
  if (Ratio >= 1.0)
    return TSlowCause::None;
  auto Both = [](const std::optional<double>& A, const std::optional<double>& B) { return A && B; };
  if (!Both(First.ClockMhz, Worst.ClockMhz) && !Both(First.Wait, Worst.Wait) && !Both(First.Steal, Worst.Steal))
    return TSlowCause::Unmeasured;
  const double Lost = Ratio > 0 ? -std::log(Ratio) : INFINITY;
  const double ClockLoss = Both(First.ClockMhz, Worst.ClockMhz) ? LossOf(*First.ClockMhz, *Worst.ClockMhz) : 0.0;
  const double TimeLoss = LossOf(First.Busy, Worst.Busy);
  const double WaitRise = Rise(First.Wait, Worst.Wait), StealRise = Rise(First.Steal, Worst.Steal);
  // The busy time given up must show as wait or steal, at least half of it.
  const double BusyDrop = First.Busy - Worst.Busy;
  const bool TimeTaken = std::max(WaitRise, StealRise) >= BusyDrop * ExplainedShare;
  const double Needed = std::isfinite(Lost) ? Lost * ExplainedShare : 0.0;
  if (TimeTaken && TimeLoss >= ClockLoss && TimeLoss > 0 && TimeLoss >= Needed)
    return StealRise > WaitRise ? TSlowCause::Host : TSlowCause::OtherTask;
  if (ClockLoss > 0 && ClockLoss >= Needed && ClockLoss >= TimeLoss)
    return TSlowCause::Clock;
  return TSlowCause::Unknown;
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
