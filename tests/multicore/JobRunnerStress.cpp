// Stress of the job runner: many create / dispatch / wait / free cycles with
// random pool sizes, batch sizes past the capacity, inline and threaded
// dispatch, processor ties on and off, and now and then a job that raises,
// anywhere in its batch, with more batches after it. Every job the manager
// accepted runs exactly once unless a raise cut it off, the raise reaches
// the caller once, dropped and nil jobs never run, nothing hangs (a
// watchdog aborts a cycle that stops making progress) and no thread
// outlives its manager.
//
// COREBOUNCE_STRESS_CYCLES sets the number of cycles (default below),
// COREBOUNCE_STRESS_SEED the random seed, COREBOUNCE_WATCHDOG_SECONDS the
// hang limit.
#include "multicore/uMultiCore.h"
#include "tests/support/ProcessThreads.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

constexpr int32_t MaxJobs = 300;

struct TJobRecord {
  std::atomic<int32_t> Runs{0};
};

void CountRun(void* Data) { static_cast<TJobRecord*>(Data)->Runs.fetch_add(1, std::memory_order_relaxed); }

struct TRaised : std::runtime_error {
  TRaised() : std::runtime_error("job raised on purpose") {}
};

void CountRunThenRaise(void* Data) {
  CountRun(Data);
  throw TRaised();
}

uint64_t FromEnvironment(const char* Name, uint64_t Default) {
  const char* Value = std::getenv(Name);
  return Value != nullptr && *Value != '\0' ? std::strtoull(Value, nullptr, 10) : Default;
}

// One cycle's choices, for the watchdog's report and failure messages.
struct TCycle {
  uint64_t Number = 0;
  int32_t Workers = 1;
  int32_t Capacity = MultiCoreJobCapacity;
  bool Pinned = false;
  bool Global = false;  // through CreateMultiCore / FreeMultiCore
  std::string Describe(int32_t Batch, int32_t Jobs, bool Inline, bool Raise) const {
    return "cycle " + std::to_string(Number) + ": " + std::to_string(Workers) + " workers, capacity " +
           std::to_string(Capacity) + (Pinned ? ", pinned" : "") + (Global ? ", global" : "") + ", batch " +
           std::to_string(Batch) + " of " + std::to_string(Jobs) + " jobs" + (Inline ? ", inline" : ", threaded") +
           (Raise ? ", one raises" : "");
  }
};

class JobRunnerStress : public ::testing::Test {
protected:
  std::mt19937_64 Random{FromEnvironment("COREBOUNCE_STRESS_SEED", 20261222)};
  std::array<TJobRecord, MaxJobs + 1> Records;
  struct {
    unsigned long long Batches = 0, Inline = 0, JobsRun = 0, Dropped = 0, Raised = 0;
  } Totals;

  int32_t Uniform(int32_t Low, int32_t High) { return std::uniform_int_distribution<int32_t>(Low, High)(Random); }
  bool Chance(int32_t OneIn) { return Uniform(1, OneIn) == 1; }

  // One batch. A raising job may sit anywhere in it: inline, the jobs after
  // it in the table do not run; threaded, those after it on its worker do
  // not. Every other accepted job runs exactly once, in this batch and in
  // every later one.
  void RunBatch(TMultiCoreThreadManager& Manager, const TCycle& Cycle, int32_t Batch, TWatchdog& Watchdog) {
    const int32_t Jobs = Uniform(0, MaxJobs);
    const bool Inline = Chance(3);
    const bool Raise = Chance(12);
    const int32_t RaiseAt = Raise ? Uniform(0, Jobs) : -1;  // ahead of job RaiseAt (Jobs: last)
    Watchdog.Beat(Cycle.Describe(Batch, Jobs, Inline, Raise));

    for (auto& Record : Records)
      Record.Runs.store(0, std::memory_order_relaxed);
    std::array<bool, MaxJobs + 1> Accepted{};
    std::array<bool, MaxJobs + 1> Runs{};
    std::array<int32_t, MaxJobs + 1> Position{};  // in the manager's table
    std::array<int32_t, MaxJobs + 1> Worker{};
    auto Add = [&](size_t Record, TMultiCoreProc Proc, int32_t Index, int32_t Weight) {
      const int32_t Before = Manager.JobCount();
      Manager.AddJob(Proc, &Records[Record], Index, Weight);
      Accepted[Record] = Manager.JobCount() == Before + 1;
      if (Accepted[Record]) {
        Position[Record] = Before;
        Worker[Record] = Manager.Job(Before).ThreadIndex;
      }
      Runs[Record] = Accepted[Record] && Proc != nullptr;
    };
    for (int32_t i = 0; i <= Jobs; ++i) {
      if (i == RaiseAt)
        Add(MaxJobs, CountRunThenRaise, Uniform(-1, 20), 1);
      if (i == Jobs)
        break;
      const bool Nil = Chance(50);
      const int32_t Index = Chance(2) ? -1 : Uniform(0, 20);
      const int32_t Weight = Chance(20) ? TMultiCoreThreadManager::LoadCeiling : Uniform(0, 5);
      Add(size_t(i), Nil ? nullptr : CountRun, Index, Weight);
    }
    const bool Raised = Accepted[MaxJobs];
    EXPECT_EQ(Manager.JobCount(), std::min(Jobs + int32_t(Raise), Cycle.Capacity))
        << Cycle.Describe(Batch, Jobs, Inline, Raise);
    for (int32_t i = 0; i < Manager.JobCount(); ++i) {
      const int32_t Chosen = Manager.Job(i).ThreadIndex;
      EXPECT_TRUE(Chosen >= 0 && Chosen < Manager.ThreadCount()) << "job " << i << " went to worker " << Chosen;
    }
    // The jobs the raise cuts off (rotation moves every job of one worker
    // to the same other worker, so equal indices share a queue).
    if (Raised)
      for (int32_t i = 0; i < Jobs; ++i)
        if (Accepted[size_t(i)] && Position[size_t(i)] > Position[MaxJobs] &&
            (Inline || Worker[size_t(i)] == Worker[MaxJobs]))
          Runs[size_t(i)] = false;

    bool DispatchThrew = false, WaitThrew = false;
    try {
      Manager.Dispatch(Inline);
    } catch (const TRaised&) {
      DispatchThrew = true;
    }
    try {
      Manager.WaitAll(Chance(2) ? 0 : 1);
    } catch (const TRaised&) {
      WaitThrew = true;
    }
    EXPECT_EQ(DispatchThrew, Raised && Inline) << Cycle.Describe(Batch, Jobs, Inline, Raise);
    EXPECT_EQ(WaitThrew, Raised && !Inline) << Cycle.Describe(Batch, Jobs, Inline, Raise);

    EXPECT_EQ(Manager.JobCount(), 0);
    for (int32_t w = 0; w < Manager.ThreadCount(); ++w)
      EXPECT_TRUE(Manager.Thread(w).Suspended() || Manager.Thread(w).Finished()) << "worker " << w;
    int32_t Wrong = 0;
    ++Totals.Batches;
    Totals.Inline += Inline;
    Totals.Raised += Raised;
    Totals.Dropped += unsigned(std::max(0, Jobs + int32_t(Raise) - Cycle.Capacity));
    for (size_t i = 0; i < Records.size(); ++i) {
      const int32_t Seen = Records[i].Runs.load(std::memory_order_relaxed);
      Totals.JobsRun += unsigned(Seen);
      if (Seen != (Runs[i] ? 1 : 0)) {
        if (++Wrong <= 5)
          ADD_FAILURE() << Cycle.Describe(Batch, Jobs, Inline, Raise) << ": job " << i << " ran " << Seen
                        << " times, expected " << (Runs[i] ? 1 : 0) << (Accepted[i] ? " (accepted)" : " (dropped)");
      }
    }
  }

  void RunCycle(uint64_t Number, TWatchdog& Watchdog) {
    TCycle Cycle;
    Cycle.Number = Number;
    Cycle.Pinned = Chance(2);
    Cycle.Global = Chance(4);
    const int32_t Requested = Uniform(1, 16);
    std::unique_ptr<TMultiCoreThreadManager> Own;
    TMultiCoreThreadManager* Manager = nullptr;
    if (Cycle.Global) {
      CreateMultiCore(Requested, Cycle.Pinned);
      Manager = MultiCore;
      Cycle.Workers = UsableThreadCount(Requested);
    } else {
      Cycle.Capacity = Chance(3) ? Uniform(0, MaxJobs) : MultiCoreJobCapacity;
      Cycle.Workers = Requested;
      Own = std::make_unique<TMultiCoreThreadManager>(Requested, Cycle.Capacity, Cycle.Pinned);
      Manager = Own.get();
    }
    ASSERT_NE(Manager, nullptr);
    ASSERT_EQ(Manager->ThreadCount(), Cycle.Workers);
    const int32_t Batches = Uniform(0, 4);
    for (int32_t b = 0; b < Batches; ++b)
      RunBatch(*Manager, Cycle, b, Watchdog);
    Watchdog.Beat(Cycle.Describe(Batches, 0, false, false) + ", freeing");
    if (Cycle.Global)
      FreeMultiCore();
    EXPECT_EQ(MultiCore, nullptr);
  }
};

TEST_F(JobRunnerStress, EveryAcceptedJobRunsOnceAndNothingHangsOrOutlivesItsManager) {
  const uint64_t Cycles = FromEnvironment("COREBOUNCE_STRESS_CYCLES", 3000);
  // Sanitizer runtimes start a helper thread with the first thread; count after it.
  std::thread([] {}).join();
  const int32_t ThreadsBefore = ProcessThreadCount();
  {
    TWatchdog Watchdog(TWatchdog::LimitFrom("COREBOUNCE_WATCHDOG_SECONDS", 120));
    for (uint64_t c = 0; c < Cycles && !HasFailure(); ++c)
      RunCycle(c, Watchdog);
  }
  EXPECT_EQ(SettledThreadCount(ThreadsBefore), ThreadsBefore) << "threads left behind";
  std::printf("[ figures ] job-runner stress: %llu cycles, %llu batches (%llu inline), %llu jobs run, %llu dropped, "
              "%llu raised; threads before and after: %d\n",
              static_cast<unsigned long long>(Cycles), Totals.Batches, Totals.Inline, Totals.JobsRun, Totals.Dropped,
              Totals.Raised, ThreadsBefore);
}

}  // namespace
