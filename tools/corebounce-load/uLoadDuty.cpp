#include "uLoadDuty.h"

#include <algorithm>

TDutyCycle::TDutyCycle(int32_t Percent, int64_t PeriodNs, int64_t OriginNs)
    : FPeriod(std::max<int64_t>(PeriodNs, 1)),
      FOrigin(OriginNs),
      FBudget(FPeriod * std::clamp(Percent, 1, 100) / 100),
      FUnlimited(Percent >= 100) {}

int64_t TDutyCycle::AfterWork(int64_t StartNs, int64_t EndNs) {
  if (FUnlimited || EndNs < FOrigin)
    return 0;
  const int64_t Index = (EndNs - FOrigin) / FPeriod;
  if (Index != FIndex) {
    // Only the part of the work inside the new period counts against it.
    FIndex = Index;
    FBusy = EndNs - std::max(StartNs, PeriodStart(Index));
  } else {
    FBusy += EndNs - StartNs;
  }
  return FBusy >= FBudget ? PeriodStart(Index + 1) : 0;
}
