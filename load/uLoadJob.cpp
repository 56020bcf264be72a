#include "load/uLoadJob.h"

#include "load/uLoadClock.h"
#include "load/uLoadVerify.h"

#include "render/uBandReplay.h"

#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

int32_t WorkerOfThisThread(const TLoadShared& Shared) {
  const pthread_t Self = pthread_self();
  for (size_t i = 0; i < Shared.Threads.size(); ++i)
    if (pthread_equal(Self, Shared.Threads[i]))
      return int32_t(i);
  return -1;
}

int64_t ThreadCpuNs() {
  timespec Used{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Used);
  return int64_t(Used.tv_sec) * 1'000'000'000 + Used.tv_nsec;
}

// Under --load the share is counted in the thread's own CPU time since
// JobCpuNs, so time taken by other programs on the CPU does not count as
// work done, and the job's recording and checking count too.
void RenderRounds(TLoadTicket& T, TLoadSlot& Slot, const TLoadRole& Role, int64_t JobCpuNs) {
  TLoadShared& S = *T.Shared;
  const int32_t First = Slot.FirstRow(Role.Band), End = Slot.EndRow(Role.Band);
  const THogeRenderLog& Log = Slot.Log();
  bool Arrived = false;
  for (;; ++T.RoundsDone) {
    // The run ends at the next picture once asked to.
    if (S.Stop->load(std::memory_order_relaxed))
      return;
    const int64_t Busy = S.Duty.Limited ? ThreadCpuNs() - JobCpuNs : 0;
    if (!S.Duty.MoreWork(T.RoundsDone, Busy, MonotonicNs())) {
      if (S.Duty.Limited)
        break;
      if (!Arrived) {
        Arrived = true;
        S.Arrived.fetch_add(1, std::memory_order_relaxed);
      }
      if (S.Arrived.load(std::memory_order_relaxed) >= S.Jobs)
        break;
    }
    const int64_t RoundStartNs = MonotonicNs();
    ReplayBand(Log, Slot.Picture, First, End);
    T.LongestRoundNs = std::max(T.LongestRoundNs, MonotonicNs() - RoundStartNs);
  }
  T.Completed = true;
}

void Check(TLoadTicket& T) {
  const TLoadShared& S = *T.Shared;
  if (T.CheckOwner < 0 || S.Stop->load(std::memory_order_relaxed))
    return;
  const int64_t StartNs = MonotonicNs();
  T.CheckHash = CheckBand(*S.Scene, S.Layout->Roles[size_t(T.CheckOwner)]);
  T.LongestRoundNs = std::max(T.LongestRoundNs, MonotonicNs() - StartNs);
  T.CheckCpu = sched_getcpu();
  T.CheckDone = true;
}

}  // namespace

void TLoadTicket::ResetResults() {
  Worker = -1;
  Cpu = -1;
  RoundsDone = 0;
  Completed = false;
  Hash = 0;
  FlipNs = 0;
  CheckDone = false;
  CheckCpu = -1;
  CheckHash = 0;
  LongestRoundNs = 0;
  ClockHz = 0;
  ClockCpu = -1;
  ClockCostNs = 0;
  Tid = -1;
}

void SleepUntilNs(int64_t Ns) {
  const timespec Until{time_t(Ns / 1'000'000'000), long(Ns % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &Until, nullptr) == EINTR) {
  }
}

int64_t MonotonicNs() {
  timespec Now{};
  clock_gettime(CLOCK_MONOTONIC, &Now);
  return int64_t(Now.tv_sec) * 1'000'000'000 + Now.tv_nsec;
}

uint64_t CheckBand(TLoadScene& Scene, const TLoadRole& Role) {
  TLoadSlot& Slot = Scene.Slot(Role.Slot);
  const int32_t First = Slot.FirstRow(Role.Band), End = Slot.EndRow(Role.Band);
  ReplayBand(Slot.Log(), Slot.Check, First, End);
  return BandHash(Slot.Check, First, End);
}

void LoadJob(void* Data) {
  TLoadTicket& T = *static_cast<TLoadTicket*>(Data);
  const TLoadShared& S = *T.Shared;
  T.Worker = WorkerOfThisThread(S);
  const TLoadRole& Role = S.Layout->Roles[size_t(T.Role)];
  TLoadSlot& Slot = S.Scene->Slot(Role.Slot);
  const int64_t JobCpuNs = S.Duty.Limited ? ThreadCpuNs() : 0;
  if (S.Layout->Recorder[size_t(Role.Slot)] == T.Role)
    Slot.RecordNext();
  // The check first: then the own rounds run right up to the period's end.
  if (S.Verify)
    Check(T);
  RenderRounds(T, Slot, Role, JobCpuNs);
  // After the rounds, on a CPU that has been busy for the whole period: just
  // after the wake-up a virtual CPU can still be coming back to speed.
  if (T.MeasureClock) {
    T.Tid = gettid();
    T.ClockCpu = sched_getcpu();
    const int64_t Before = ThreadCpuNs();
    T.ClockHz = MeasureClockHz();
    T.ClockCostNs = ThreadCpuNs() - Before;
  }
  T.Cpu = sched_getcpu();
  if (S.Verify && T.Completed) {
    if (T.Flip) {
      const int32_t Row = (Slot.FirstRow(Role.Band) + Slot.EndRow(Role.Band)) / 2;
      Slot.Picture.Rows()[Row][Slot.Picture.Width() / 2] ^= 1u << 4;
      T.FlipNs = MonotonicNs();
    }
    T.Hash = BandHash(Slot.Picture, Slot.FirstRow(Role.Band), Slot.EndRow(Role.Band));
  }
  // The rest of the duty period, so every job of the batch ends together.
  if (S.Duty.Limited && !S.Stop->load(std::memory_order_relaxed))
    SleepUntilNs(S.Duty.EndNs);
}
