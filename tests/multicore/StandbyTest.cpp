// Workers that stay up for a while before they sleep: roused ahead of a
// batch, or standing by after back-to-back batches. Whatever the caller
// does, every job runs once, a parked worker runs nothing, and a worker
// that is not given a batch ends up asleep in the kernel again on its own.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ProcessThreads.h"
#include "multicore/uMultiCore.h"

namespace {

using namespace std::chrono_literals;

struct alignas(64) TTidSlot {
  std::atomic<pid_t> Tid{0};
  int Runs = 0;
};

void NoteTid(void* Data) {
  auto* Slot = static_cast<TTidSlot*>(Data);
  Slot->Tid.store(pid_t(syscall(SYS_gettid)));
  ++Slot->Runs;
}

// One job on each worker, by index.
void RunOnEveryWorker(TMultiCoreThreadManager& Manager, std::vector<TTidSlot>& Slots) {
  for (int32_t i = 0; i < Manager.ThreadCount(); ++i) Manager.AddJob(NoteTid, &Slots[size_t(i)], i, 1);
  Manager.Dispatch(false);
  Manager.WaitAll(0);
}

// True once every worker has been seen blocked in the kernel on several
// looks in a row (a spinning or yielding worker reads as running), within
// a limit far beyond any stand-by time.
bool AllAsleepSoon(const std::vector<TTidSlot>& Slots) {
  const auto Limit = std::chrono::steady_clock::now() + 10s;
  int Streak = 0;
  while (std::chrono::steady_clock::now() < Limit) {
    bool All = true;
    for (const TTidSlot& Slot : Slots) All = All && BlockedInKernel(Slot.Tid.load());
    Streak = All ? Streak + 1 : 0;
    if (Streak >= 5) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

struct TAheadCase {
  const char* Name;
  int32_t Workers;
  int64_t DueInNs;  // the batch the caller announces, from now (negative: overdue)
};

class WakeAheadTest : public testing::TestWithParam<TAheadCase> {};

TEST_P(WakeAheadTest, ABatchThatNeverComesLeavesEveryWorkerAsleepHavingRunNothing) {
  const TAheadCase& Case = GetParam();
  TMultiCoreThreadManager Manager(Case.Workers, 256, false);
  std::vector<TTidSlot> Slots(size_t(Manager.ThreadCount()));
  RunOnEveryWorker(Manager, Slots);
  ASSERT_TRUE(AllAsleepSoon(Slots));
  for (int Round = 0; Round < 3; ++Round) {
    Manager.WakeAhead(StandbyClockNs() + Case.DueInNs);
    for (int32_t i = 0; i < Manager.ThreadCount(); ++i) {
      EXPECT_TRUE(Manager.Thread(i).Suspended()) << "worker " << i;
      EXPECT_FALSE(Manager.Thread(i).IsBusy()) << "worker " << i;
    }
    EXPECT_TRUE(AllAsleepSoon(Slots)) << "round " << Round;
  }
  for (const TTidSlot& Slot : Slots) EXPECT_EQ(Slot.Runs, 1);
  // And the pool still runs what it is given.
  RunOnEveryWorker(Manager, Slots);
  for (const TTidSlot& Slot : Slots) EXPECT_EQ(Slot.Runs, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Announced, WakeAheadTest,
    testing::Values(TAheadCase{"OneWorkerDueNow", 1, 0}, TAheadCase{"FourWorkersDueSoon", 4, 200'000},
                    TAheadCase{"SixteenWorkersOverdue", 16, -5'000'000},
                    TAheadCase{"FourWorkersDueInASecond", 4, 1'000'000'000}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(StandbyTest, BackToBackBatchesThenStandingStillEndWithEveryWorkerAsleep) {
  TMultiCoreThreadManager Manager(8, 256, false);
  std::vector<TTidSlot> Slots(size_t(Manager.ThreadCount()));
  for (int b = 0; b < 200; ++b) RunOnEveryWorker(Manager, Slots);
  EXPECT_TRUE(AllAsleepSoon(Slots));
  for (const TTidSlot& Slot : Slots) EXPECT_EQ(Slot.Runs, 200);
}

TEST(StandbyTest, TheLeadIsPositiveAndBelowTheLongestStandBy) {
  TMultiCoreThreadManager Manager(4, 256, false);
  std::vector<TTidSlot> Slots(size_t(Manager.ThreadCount()));
  for (int b = 0; b < 4; ++b) {
    RunOnEveryWorker(Manager, Slots);
    const int64_t Lead = Manager.WakeAheadLeadNs();
    EXPECT_GT(Lead, 0);
    EXPECT_LT(Lead, TMultiCoreStandby::MaxStandbyNs);
    std::this_thread::sleep_for(2ms);
  }
}

// How a caller may mix wake-aheads with its batches; each is run many
// times, so that under the thread sanitizer a race between a roused worker
// (which reads as suspended while it helps wake the others) and the
// manager's next step shows.
enum class TMix {
  AheadThenBatch,         // the paced frame loop
  AheadTwiceThenBatch,    // a pacer that announced the frame twice
  AheadDuringABatch,      // ignored: the workers are running
  AheadThenFree,          // the window closed after the pace
  AheadThenBatchNotWaited // the manager is freed with the batch out
};

struct TMixCase {
  const char* Name;
  TMix Mix;
  int32_t Workers;
};

class WakeAheadMixTest : public testing::TestWithParam<TMixCase> {};

struct alignas(64) TCount {
  int Runs = 0;
};

void Bump(void* Data) { ++static_cast<TCount*>(Data)->Runs; }

TEST_P(WakeAheadMixTest, EveryJobRunsOnceAndNothingOutlivesTheManager) {
  const TMixCase& Case = GetParam();
  constexpr int Cycles = 60;
  for (int Cycle = 0; Cycle < Cycles; ++Cycle) {
    std::vector<TCount> Counts(size_t(Case.Workers * 2));
    int Batches = 0;
    {
      TMultiCoreThreadManager Manager(Case.Workers, 256, Cycle % 2 == 0);
      auto Batch = [&](bool Wait) {
        for (TCount& C : Counts) Manager.AddJob(Bump, &C, -1, 1);
        Manager.Dispatch(false);
        ++Batches;
        if (Wait) Manager.WaitAll(0);
      };
      Batch(true);  // the workers have run once and are parked
      // Some cycles let the workers fall asleep first, others rouse them
      // while they still stand by or are on their way into the kernel.
      if (Cycle % 3 == 0) std::this_thread::sleep_for(1ms);
      const int64_t Due = StandbyClockNs() + (Cycle % 4) * 50'000;
      switch (Case.Mix) {
        case TMix::AheadThenBatch:
          Manager.WakeAhead(Due);
          Batch(true);
          break;
        case TMix::AheadTwiceThenBatch:
          Manager.WakeAhead(Due);
          Manager.WakeAhead(Due + 100'000);
          Batch(true);
          break;
        case TMix::AheadDuringABatch:
          Batch(false);
          Manager.WakeAhead(Due);
          Manager.WaitAll(0);
          break;
        case TMix::AheadThenFree:
          Manager.WakeAhead(Due);
          break;
        case TMix::AheadThenBatchNotWaited:
          Manager.WakeAhead(Due);
          Batch(false);
          break;
      }
    }
    for (size_t j = 0; j < Counts.size(); ++j)
      ASSERT_EQ(Counts[j].Runs, Batches) << "cycle " << Cycle << " job " << j;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Mixes, WakeAheadMixTest,
    testing::Values(TMixCase{"AheadThenBatch", TMix::AheadThenBatch, 8},
                    TMixCase{"AheadTwiceThenBatch", TMix::AheadTwiceThenBatch, 5},
                    TMixCase{"AheadDuringABatch", TMix::AheadDuringABatch, 4},
                    TMixCase{"AheadThenFree", TMix::AheadThenFree, 16},
                    TMixCase{"AheadThenBatchNotWaited", TMix::AheadThenBatchNotWaited, 3}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace

namespace {

// How late a caller's batches come after the time its wake-ahead announced:
// folded from the batches that followed an announcement only, within
// [0, MaxStandbyNs].
struct TLatenessCase {
  const char* Name;
  int64_t LateNs;     // each batch after the announced time (negative: early)
  bool Announced;     // whether a wake-ahead preceded each batch
  int64_t AtLeastNs;  // after many batches
  int64_t AtMostNs;
};

class LatenessTest : public testing::TestWithParam<TLatenessCase> {};

TEST_P(LatenessTest, FollowsTheBatchesThatCameAfterAnAnnouncement) {
  const TLatenessCase& Case = GetParam();
  TMultiCoreStandby Standby;
  int64_t Now = 1'000'000'000;
  for (int Batch = 0; Batch < 200; ++Batch) {
    Now += 16'000'000;
    if (Case.Announced) Standby.NoteAnnounced(Now, Now - 100'000);
    Standby.NoteBatchAfterAnnounced(Now + Case.LateNs);
  }
  EXPECT_GE(Standby.LatenessNs(), Case.AtLeastNs);
  EXPECT_LE(Standby.LatenessNs(), Case.AtMostNs);
}

INSTANTIATE_TEST_SUITE_P(
    Callers, LatenessTest,
    testing::Values(TLatenessCase{"OnTime", 0, true, 0, 0},
                    TLatenessCase{"AFrameLoopThatPresentsFirst", 300'000, true, 290'000, 300'000},
                    TLatenessCase{"EarlyCountsAsOnTime", -50'000, true, 0, 0},
                    TLatenessCase{"FarTooLateIsBounded", 50'000'000, true, TMultiCoreStandby::MaxStandbyNs - 10'000,
                                  TMultiCoreStandby::MaxStandbyNs},
                    TLatenessCase{"NeverAnnouncedSaysNothing", 300'000, false, 0, 0}),
    [](const auto& Info) { return std::string(Info.param.Name); });


// The lead a pacing caller is given, measured on a simulated clock from the
// frames themselves. Each frame the caller sleeps until its lead before the
// due time, overrunning each sleep by OverrunNs, rouses the sleepers (or,
// with a lead of 0 or an overrun past the due time, asks at the end of its
// wait), and dispatches RecordNs after its last sleep; the sleepers take
// LatencyNs to come up. After the caller changes its RecordNs halfway, the
// rouse must again come early enough for the workers to be up at the batch
// and not much earlier: a lead that once fell to 0 is not stuck there.
struct TLeadCase {
  const char* Name;
  int64_t LatencyNs, OverrunNs;
  int64_t RecordFirstNs, RecordThenNs;
  bool Rouses;               // whether the last frames still rouse anyone
  int64_t AheadAtMostNs;     // how long before the batch the rouse may come
};

struct TLeadFrame {
  bool Roused = false;
  int64_t AheadNs = 0;  // from the rouse to the batch
};

TLeadFrame SimulateFrame(TMultiCoreStandby& Standby, int64_t DueNs, const TLeadCase& Case, int64_t RecordNs) {
  TLeadFrame Frame;
  // As TWakeAheadWait does: a sleep to the rouse time, which rouses if it
  // ends before the due time and then sleeps on to it; one that ends past
  // the due time ends the wait, and the runner weighs whether a rouse then
  // still pays.
  const int64_t AskedAt = DueNs - Standby.LeadNs() + Case.OverrunNs;
  const bool InTime = AskedAt < DueNs;
  const int64_t WaitEnd = InTime ? DueNs + Case.OverrunNs : AskedAt;
  Standby.NoteAnnounced(DueNs, AskedAt);
  if (InTime || Standby.RouseStillPays(AskedAt, DueNs)) {
    Standby.StartWakeRound(AskedAt);
    Standby.NoteAsleep();
    Standby.NoteAwake(AskedAt + Case.LatencyNs);
    Frame.Roused = true;
  }
  const int64_t BatchAt = WaitEnd + RecordNs;
  Frame.AheadNs = BatchAt - AskedAt;
  Standby.NoteBatchAfterAnnounced(BatchAt);
  return Frame;
}

class WakeLeadTest : public testing::TestWithParam<TLeadCase> {};

TEST_P(WakeLeadTest, TheRouseComesJustBeforeTheBatch) {
  const TLeadCase& Case = GetParam();
  TMultiCoreStandby Standby;
  int64_t Due = 1'000'000'000;
  TLeadFrame Last;
  for (int FrameIndex = 0; FrameIndex < 400; ++FrameIndex) {
    Due += 16'000'000;
    Last = SimulateFrame(Standby, Due, Case, FrameIndex < 200 ? Case.RecordFirstNs : Case.RecordThenNs);
  }
  EXPECT_GE(Standby.LeadNs(), 0);
  ASSERT_EQ(Last.Roused, Case.Rouses) << "lead " << Standby.LeadNs() << " ns";
  if (!Case.Rouses) return;
  EXPECT_GE(Last.AheadNs, Case.LatencyNs) << "the batch came before its workers were up; lead " << Standby.LeadNs();
  EXPECT_LE(Last.AheadNs, Case.AheadAtMostNs) << "the workers polled too long; lead " << Standby.LeadNs();
}

INSTANTIATE_TEST_SUITE_P(
    Callers, WakeLeadTest,
    testing::Values(
        TLeadCase{"OnTime", 60'000, 0, 0, 0, true, 80'000},
        // The rouse must fall inside the wait, so the lead is at least the
        // sleeps' overrun and a margin, a little more than wanted.
        TLeadCase{"SleepsOverrunAndTheSceneIsRecordedAfter", 60'000, 50'000, 20'000, 20'000, true, 100'000},
        TLeadCase{"ASlowWakeUp", 400'000, 50'000, 20'000, 20'000, true, 480'000},
        // Recording outlasts a wake-up: rousing at the wait's end is the
        // earliest the caller can, and the workers poll the difference.
        TLeadCase{"RecordsLongerThanAWakeUp", 60'000, 50'000, 150'000, 150'000, true, 150'000},
        TLeadCase{"RecordedLateThenOnTime", 60'000, 50'000, 600'000, 10'000, true, 100'000},
        TLeadCase{"OnTimeThenRecordedLate", 60'000, 50'000, 10'000, 600'000, false, 0}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
