#pragma once
// The --load duty cycle of one worker: in every period of a grid shared by
// all workers it works until its share of the period is used, then sleeps to
// the period's end. The shared grid makes the workers rest together, so a
// worker waiting for the others at the end of a batch rests in its own off
// time instead of losing busy time.

#include <cstdint>

constexpr int64_t LoadDutyPeriodNs = 100'000'000;  // 100 ms

class TDutyCycle {
public:
  TDutyCycle(int32_t Percent, int64_t PeriodNs, int64_t OriginNs);
  // After work from StartNs to EndNs (one clock): the time to sleep until,
  // or 0 to go on.
  int64_t AfterWork(int64_t StartNs, int64_t EndNs);

private:
  int64_t PeriodStart(int64_t Index) const { return FOrigin + Index * FPeriod; }

  int64_t FPeriod;
  int64_t FOrigin;
  int64_t FBudget;   // busy time allowed per period
  bool FUnlimited;
  int64_t FIndex = -1;  // the period FBusy belongs to
  int64_t FBusy = 0;
};
