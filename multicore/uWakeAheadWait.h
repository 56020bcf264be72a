#pragma once
// One wait of a pacing loop for its next batch, with the runner's sleeping
// workers roused ahead of it (TMultiCoreThreadManager::WakeAhead): the loop
// sleeps in the steps Step gives, which end at the rouse time and at the
// batch's, and calls Finish once its wait is over.

#include <cstdint>

class TMultiCoreThreadManager;

class TWakeAheadWait {
public:
  // Runner null: a plain wait, nobody to rouse. DueNs: when the batch will
  // be dispatched (StandbyClockNs).
  TWakeAheadWait(TMultiCoreThreadManager* Runner, int64_t DueNs);

  // At NowNs: rouses the workers once their lead before DueNs is reached,
  // and says how long the caller may sleep before it looks again: at most
  // MaxStepNs, never past the rouse time or DueNs, at least 1 µs.
  int64_t Step(int64_t NowNs, int64_t MaxStepNs);
  // The wait is over: a wait that ended without a rouse (a lead of 0, or a
  // sleep that overran the rouse time) tells the runner now.
  void Finish();
  // The whole wait for a caller with no loop of its own: sleeps in Step's
  // steps until DueNs, then Finish.
  void SleepUntilDue(int64_t MaxStepNs);

private:
  TMultiCoreThreadManager* FRunner;
  int64_t FDue;
  int64_t FRouseAt;
  bool FRoused;
};
