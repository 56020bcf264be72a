/*
 * Exercises TMultiCoreThreadManager through the steps a caller takes: AddJob puts a job on a
 * worker's share and adds to that worker's load, Dispatch hands the batch to the workers or runs
 * it inline, and WaitAll blocks until the workers are parked, empties the batch and rethrows a
 * job's failure. Jobs leave their traces in records owned by the test, so the checks compare run
 * counts and thread ids after the batch is done. Placement tests read the job list and loads
 * without dispatching, since WaitAll clears both. Parameterized suites carry the boundary values,
 * and the last tests cover the process-wide MultiCore instance.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <ostream>
#include <vector>

#include "multicore/uMultiCore.h"
#include "multicore/uProcessorPlan.h"
#include "tests/multicore/TestJobs.h"

namespace {

constexpr int32_t Capacity = 256;
// Taken from the manager so that the boundary cases below move with it if the limit changes.
constexpr int32_t Ceiling = TMultiCoreThreadManager::LoadCeiling;

// Used where only placement and load sums matter; those tests never dispatch, so the body has
// nothing to do.
void NoJob(void*) {}

// ---- Choosing a worker ------------------------------------------------------

struct TLeastLoadedCase {
  // Becomes part of the generated test name, so it must be unique within the suite and made of
  // characters GoogleTest accepts there.
  const char* Name;
  std::vector<int32_t> Loads;  // preset per worker through explicit indices
  int32_t Expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name in place of the
// raw bytes of the struct.
void PrintTo(const TLeastLoadedCase& Case, std::ostream* Out) { *Out << Case.Name; }

class LeastLoadedTest : public testing::TestWithParam<TLeastLoadedCase> {};

// Presets each worker's load through explicit indices, then lets one automatic job choose. With
// loads {4, 2, 2, 3} the four preset jobs take slots 0 to 3, the automatic job lands in slot 4 on
// worker 1, and that worker's load goes from 2 to 3.
TEST_P(LeastLoadedTest, PicksTheLowestLoadBelowTheCeilingFirstIndexOnTies) {
  const TLeastLoadedCase& Case = GetParam();
  TMultiCoreThreadManager Manager(static_cast<int32_t>(Case.Loads.size()), Capacity, false);
  for (int32_t i = 0; i < Manager.ThreadCount(); ++i)
    if (Case.Loads[i] != 0) Manager.AddJob(NoJob, nullptr, i, Case.Loads[i]);
  // Index -1 asks the manager to choose the worker, where the presets above named theirs.
  Manager.AddJob(NoJob, nullptr, -1, 1);
  // The automatic job was added last, so it is found from the end; zero loads add no preset job
  // and the count therefore varies by case.
  EXPECT_EQ(Manager.Job(Manager.JobCount() - 1).ThreadIndex, Case.Expected);
  EXPECT_EQ(Manager.Load(Case.Expected), Case.Loads[Case.Expected] + 1);
}

// A worker at the ceiling is passed over while another is below it: {Ceiling, Ceiling - 1} gives
// worker 1. When nobody is below it the job still has to go somewhere, and index 0 takes it.
INSTANTIATE_TEST_SUITE_P(
    Loads, LeastLoadedTest,
    testing::Values(TLeastLoadedCase{"AllZeroTakesFirst", {0, 0, 0, 0}, 0},
                    TLeastLoadedCase{"FirstLoaded", {1, 0, 0, 0}, 1},
                    TLeastLoadedCase{"LowestWins", {3, 2, 5, 1}, 3},
                    TLeastLoadedCase{"TieGoesToLowestIndex", {4, 2, 2, 3}, 1},
                    TLeastLoadedCase{"AllEqual", {7, 7, 7}, 0},
                    TLeastLoadedCase{"AllAtCeilingFallsBackToFirst", {Ceiling, Ceiling, Ceiling}, 0},
                    TLeastLoadedCase{"JustBelowCeilingIsTaken", {Ceiling, Ceiling - 1}, 1},
                    TLeastLoadedCase{"AboveCeilingNeverTaken", {Ceiling + 1, INT32_MAX}, 0},
                    TLeastLoadedCase{"NegativeLoadIsLowest", {0, -5, 0}, 1},
                    TLeastLoadedCase{"OneWorker", {9}, 0}),
    [](const auto& Info) { return Info.param.Name; });

struct TIndexCase {
  int32_t Requested;
  int32_t Expected;
};

void PrintTo(const TIndexCase& Case, std::ostream* Out) {
  *Out << "index " << Case.Requested << " -> " << Case.Expected;
}

class IndexClampTest : public testing::TestWithParam<TIndexCase> {};

// Indices past the end are lowered, so 4 and 7 both mean worker 3 of four. The negative ones
// expect worker 0, which on an unused manager is also where the lowest-load rule leads, as all
// loads are 0 and the first index wins ties.
TEST_P(IndexClampTest, ExplicitIndexIsLoweredToTheLastWorker) {
  TMultiCoreThreadManager Manager(4, Capacity, false);
  Manager.AddJob(NoJob, nullptr, GetParam().Requested, 3);
  EXPECT_EQ(Manager.Job(0).ThreadIndex, GetParam().Expected);
  EXPECT_EQ(Manager.Load(GetParam().Expected), 3);
}

INSTANTIATE_TEST_SUITE_P(Indices, IndexClampTest,
                         testing::Values(TIndexCase{0, 0}, TIndexCase{3, 3}, TIndexCase{4, 3},
                                         TIndexCase{7, 3}, TIndexCase{INT32_MAX, 3},
                                         TIndexCase{-1, 0}, TIndexCase{INT32_MIN, 0}));

TEST(TMultiCoreThreadManagerTest, LoadsSaturateInsteadOfWrapping) {
  TMultiCoreThreadManager Manager(2, Capacity, false);
  // The second INT32_MAX would overflow the sum for worker 0, and the -1 below would take worker 1
  // under INT32_MIN. Both sums must stay at their limit, because a wrapped one would turn the
  // busiest worker into the least loaded or the reverse.
  Manager.AddJob(NoJob, nullptr, 0, INT32_MAX);
  Manager.AddJob(NoJob, nullptr, 0, INT32_MAX);
  Manager.AddJob(NoJob, nullptr, 1, INT32_MIN);
  Manager.AddJob(NoJob, nullptr, 1, -1);
  EXPECT_EQ(Manager.Load(0), INT32_MAX);
  EXPECT_EQ(Manager.Load(1), INT32_MIN);
}

TEST(TMultiCoreThreadManagerTest, JobBeyondCapacityIsDroppedAndChangesNoLoad) {
  TMultiCoreThreadManager Manager(4, Capacity, false);
  for (int i = 0; i < Capacity; ++i) Manager.AddJob(NoJob, nullptr, 2, 1);
  ASSERT_EQ(Manager.JobCount(), Capacity);
  // Tries both ways in, explicit and automatic, on a full list. The load of 1000 makes a leak
  // visible: worker 2 must stay at 256 jobs of load 1, and worker 0, which the automatic choice
  // would have picked, must stay at 0.
  Manager.AddJob(NoJob, nullptr, 2, 1000);
  Manager.AddJob(NoJob, nullptr, -1, 1000);
  EXPECT_EQ(Manager.JobCount(), Capacity);
  EXPECT_EQ(Manager.Load(2), Capacity);
  EXPECT_EQ(Manager.Load(0), 0);
}

TEST(TMultiCoreThreadManagerTest, BandKGoesToWorkerKAndTheNextToWorker0) {
  TMultiCoreThreadManager Manager(4, Capacity, false);
  std::vector<TRunRecord> Bands(5);
  // Equal loads of 1 make the lowest-load rule deal the bands out in order: each job raises its
  // worker to 1, so the next goes one further, and the fifth finds a four-way tie at 1 and returns
  // to worker 0.
  for (auto& Band : Bands) Manager.AddJob(RecordRun, &Band, -1, 1);
  // Placement has to be read before WaitAll, which empties the job list.
  for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(Manager.Job(k).ThreadIndex, k);
  EXPECT_EQ(Manager.Job(4).ThreadIndex, 0);
  // This is the manager's first dispatch, so the rotation offset is still 0 and the index stored
  // in a job is also the worker that runs it.
  Manager.Dispatch(false);
  Manager.WaitAll(0);
  for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(Bands[k].Id, Manager.Thread(k).ThreadID()) << k;
  EXPECT_EQ(Bands[4].Id, Manager.Thread(0).ThreadID());
}

// The job's load of 5 and its place in worker 1's queue both have to be gone afterwards, or the
// next batch would be balanced against old work or run it again.
TEST(TMultiCoreThreadManagerTest, WaitAllResetsTheBatchAndParksEveryWorker) {
  TMultiCoreThreadManager Manager(3, Capacity, false);
  TRunRecord Record;
  Manager.AddJob(RecordRun, &Record, 1, 5);
  Manager.Dispatch(false);
  Manager.WaitAll(1);
  EXPECT_EQ(Record.Runs, 1);
  EXPECT_EQ(Manager.JobCount(), 0);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Manager.Load(i), 0);
    EXPECT_TRUE(Manager.Thread(i).Suspended());
    EXPECT_EQ(Manager.Thread(i).JobCount(), 0);
  }
}

// ---- Rotation ---------------------------------------------------------------

struct TRotationCase {
  int32_t Threads;
  uint32_t Dispatch;  // counted from 1 after creation
  // Equals (Dispatch / 32) % Threads in integer arithmetic. Dispatch 31 gives 0 and 32 gives 1;
  // with 3 workers dispatch 64 gives 2 and 96 gives 3 % 3 = 0; a single worker stays at 0.
  int32_t Offset;
};

void PrintTo(const TRotationCase& Case, std::ostream* Out) {
  *Out << Case.Threads << " workers, dispatch " << Case.Dispatch << " -> offset " << Case.Offset;
}

class RotationTest : public testing::TestWithParam<TRotationCase> {};

TEST_P(RotationTest, JobsMoveOnByOneWorkerEvery32Dispatches) {
  const TRotationCase& Case = GetParam();
  TMultiCoreThreadManager Manager(Case.Threads, Capacity, false);
  std::vector<TRunRecord> Bands(static_cast<size_t>(Case.Threads));
  for (uint32_t d = 1; d <= Case.Dispatch; ++d) {
    // The bands are added anew each round because WaitAll empties the batch. Each run overwrites
    // the record's Id, so after the loop it names the worker of the last dispatch only.
    for (auto& Band : Bands) Manager.AddJob(RecordRun, &Band, -1, 1);
    Manager.Dispatch(false);
    Manager.WaitAll(0);
  }
  ASSERT_EQ(Manager.DispatchCount(), Case.Dispatch);
  for (int32_t k = 0; k < Case.Threads; ++k) {
    // Band k is placed on index k by the equal loads, and the rotation then shifts it. With 4
    // workers at dispatch 96, band 2 runs on worker (2 + 3) % 4 = 1.
    const int32_t Worker = (k + Case.Offset) % Case.Threads;
    EXPECT_EQ(Bands[k].Id, Manager.Thread(Worker).ThreadID()) << "band " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Dispatches, RotationTest,
    testing::Values(TRotationCase{2, 1, 0}, TRotationCase{2, 31, 0}, TRotationCase{2, 32, 1},
                    TRotationCase{2, 63, 1}, TRotationCase{2, 64, 0}, TRotationCase{3, 64, 2},
                    TRotationCase{3, 96, 0}, TRotationCase{4, 96, 3}, TRotationCase{1, 1, 0},
                    TRotationCase{1, 32, 0}, TRotationCase{1, 64, 0}));

TEST(TMultiCoreThreadManagerTest, DispatchCountWrapsToZeroAfter2To20Minus1) {
  TMultiCoreThreadManager Manager(1, Capacity, false);
  // Empty inline batches on one worker keep about a million rounds cheap, and they still count as
  // dispatches. The loop ends with the counter at its mask, so the one after it shows the wrap.
  for (uint32_t d = 0; d < TMultiCoreThreadManager::DispatchCountMask; ++d) {
    Manager.Dispatch(true);
    Manager.WaitAll(0);
  }
  EXPECT_EQ(Manager.DispatchCount(), 0xFFFFFu);
  Manager.Dispatch(true);
  Manager.WaitAll(0);
  EXPECT_EQ(Manager.DispatchCount(), 0u);
}

// ---- Dispatch ---------------------------------------------------------------

TEST(TMultiCoreThreadManagerTest, EmptyBatchWakesNobodyAndWaitAllReturns) {
  TMultiCoreThreadManager Manager(4, Capacity, false);
  Manager.Dispatch(false);
  // Looked at before WaitAll, so that a worker woken by the empty dispatch isn't hidden by being
  // parked again. The dispatch counter moves on all the same.
  for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(Manager.Thread(i).Suspended());
  Manager.WaitAll(0);
  EXPECT_EQ(Manager.DispatchCount(), 1u);
}

TEST(TMultiCoreThreadManagerTest, InlineDispatchRunsTheBatchOnTheCallerBeforeReturning) {
  TMultiCoreThreadManager Manager(3, Capacity, false);
  std::vector<TRunRecord> Bands(5);
  for (auto& Band : Bands) Manager.AddJob(RecordRun, &Band, -1, 1);
  // A null proc in the middle of an inline batch must be passed over just as a worker passes over
  // it.
  Manager.AddJob(nullptr, nullptr, 1, 1);
  Manager.Dispatch(true);
  // These checks come before WaitAll on purpose: inline work must be complete when Dispatch
  // returns, on the calling thread and with the workers still parked.
  for (const auto& Band : Bands) {
    EXPECT_EQ(Band.Runs, 1);
    EXPECT_EQ(Band.Id, std::this_thread::get_id());
  }
  for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(Manager.Thread(i).Suspended());
  Manager.WaitAll(0);
  EXPECT_EQ(Manager.Thread(0).JobCount(), 0);
  EXPECT_EQ(Manager.JobCount(), 0);
  // The next batch goes to the workers again.
  Manager.AddJob(RecordRun, &Bands[0], 2, 1);
  Manager.Dispatch(false);
  Manager.WaitAll(0);
  EXPECT_EQ(Bands[0].Runs, 2);
  EXPECT_EQ(Bands[0].Id, Manager.Thread(2).ThreadID());
}

TEST(TMultiCoreThreadManagerTest, NilProcIsSkippedAndTheJobsAfterItRun) {
  TMultiCoreThreadManager Manager(2, Capacity, false);
  TRunRecord Before, After;
  Manager.AddJob(RecordRun, &Before, 1, 1);
  // Shares Before's record, so running anything for this entry could show up as a second run
  // there. All three jobs sit in worker 1's queue, which makes After prove that the null entry
  // doesn't end the queue.
  Manager.AddJob(nullptr, &Before, 1, 1);
  Manager.AddJob(RecordRun, &After, 1, 1);
  Manager.Dispatch(false);
  Manager.WaitAll(0);
  EXPECT_EQ(Before.Runs, 1);
  EXPECT_EQ(After.Runs, 1);
}

TEST(TMultiCoreThreadManagerTest, DestroyingWithABatchStillOutWaitsForIt) {
  // Declared outside the inner scope so that the records outlive the manager; its destructor may
  // still be waiting for workers that write to them.
  std::vector<TRunRecord> Bands(4);
  {
    TMultiCoreThreadManager Manager(4, Capacity, false);
    for (auto& Band : Bands) Manager.AddJob(RecordRun, &Band, -1, 1);
    Manager.Dispatch(false);
  }
  for (const auto& Band : Bands) EXPECT_EQ(Band.Runs, 1);
}

TEST(TMultiCoreThreadManagerTest, DispatchingAgainWithoutWaitAllFinishesTheEarlierBatchFirst) {
  TMultiCoreThreadManager Manager(2, Capacity, false);
  TRunRecord First, Second;
  Manager.AddJob(RecordRun, &First, 1, 1);
  Manager.Dispatch(false);
  // Takes First off the manager's own list, so the next Dispatch sends out Second alone, although
  // worker 1 may still be busy with First.
  Manager.Reset();  // only the workers' queues are still in use
  Manager.AddJob(RecordRun, &Second, 1, 1);
  // Even an inline dispatch has to let the outstanding threaded batch finish before it goes on,
  // which is why First can be read below without a WaitAll.
  Manager.Dispatch(true);
  EXPECT_EQ(First.Runs, 1);
  EXPECT_EQ(Second.Runs, 1);
  Manager.WaitAll(0);
}

// An inline batch has run once Dispatch returns; whatever the caller does
// next, nothing may run it again (its data may be gone by then).
struct TAfterInlineCase {
  const char* Name;
  // The calls made after the inline dispatch. Next is a fresh record for cases that add another
  // job; the lambdas capture nothing and so convert to this plain function pointer.
  void (*Then)(TMultiCoreThreadManager& Manager, TRunRecord& Next);
  int NextRuns;
};

void PrintTo(const TAfterInlineCase& Case, std::ostream* Out) { *Out << Case.Name; }

class AfterInlineTest : public testing::TestWithParam<TAfterInlineCase> {};

TEST_P(AfterInlineTest, TheInlineBatchNeverRunsAgain) {
  TMultiCoreThreadManager Manager(3, Capacity, false);
  // Four jobs on three workers give worker 0 two of them. The vector is declared after the manager
  // and so is destroyed before it: a destructor that ran these jobs again would write to freed
  // records.
  std::vector<TRunRecord> Inline(4);
  for (auto& Record : Inline) Manager.AddJob(RecordRun, &Record, -1, 1);
  Manager.Dispatch(true);
  TRunRecord Next;
  GetParam().Then(Manager, Next);
  for (const auto& Record : Inline) EXPECT_EQ(Record.Runs, 1);
  EXPECT_EQ(Next.Runs, GetParam().NextRuns);
  // Holds even for the case whose Then does nothing, so the inline dispatch itself must leave the
  // workers' queues empty rather than rely on a later WaitAll or Reset.
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Manager.Thread(i).JobCount(), 0) << i;
}

INSTANTIATE_TEST_SUITE_P(
    CallingOrders, AfterInlineTest,
    testing::Values(
        // How Render starts a frame.
        TAfterInlineCase{"ResetThenAnEmptyThreadedBatch",
                         [](TMultiCoreThreadManager& M, TRunRecord&) {
                           M.Reset();
                           M.Dispatch(false);
                           M.WaitAll(0);
                         },
                         0},
        TAfterInlineCase{"ResetThenAThreadedBatchOnWorker0",
                         [](TMultiCoreThreadManager& M, TRunRecord& Next) {
                           M.Reset();
                           M.AddJob(RecordRun, &Next, 0, 1);
                           M.Dispatch(false);
                           M.WaitAll(0);
                         },
                         1},
        TAfterInlineCase{"ResetThenAnotherInlineBatch",
                         [](TMultiCoreThreadManager& M, TRunRecord& Next) {
                           M.Reset();
                           M.AddJob(RecordRun, &Next, 0, 1);
                           M.Dispatch(true);
                           M.WaitAll(0);
                         },
                         1},
        TAfterInlineCase{"WaitAllThenAThreadedBatch",
                         [](TMultiCoreThreadManager& M, TRunRecord& Next) {
                           M.WaitAll(0);
                           M.AddJob(RecordRun, &Next, 0, 1);
                           M.Dispatch(false);
                           M.WaitAll(0);
                         },
                         1},
        TAfterInlineCase{"ManagerFreedWithoutWaitAll", [](TMultiCoreThreadManager&, TRunRecord&) {}, 0}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---- A job that raises ------------------------------------------------------

struct TRaiseCase {
  const char* Name;
  int32_t Workers;
  int32_t Raiser;         // the worker whose queue holds the raising job
  int32_t Before, After;  // its other jobs, ahead of and behind the raising one
  bool AssignProcessors;
};

void PrintTo(const TRaiseCase& Case, std::ostream* Out) { *Out << Case.Name; }

class RaisingJobTest : public testing::TestWithParam<TRaiseCase> {};

// Fills one worker's queue around a throwing job and gives each other worker one job. In the case
// InTheMiddle, worker 0's two jobs ahead run, its two behind do not, and workers 1 and 2 finish
// theirs.
TEST_P(RaisingJobTest, WaitAllRethrowsItAndLaterBatchesRunEveryJobOnceOnAReplacedWorker) {
  const TRaiseCase& Case = GetParam();
  TMultiCoreThreadManager Manager(Case.Workers, Capacity, Case.AssignProcessors);
  // Recorded before the failure, because the worker that takes this index afterwards must have the
  // same planned processor, pinning and affinity as the one that ended.
  const int32_t Planned = Manager.Thread(Case.Raiser).PlannedProcessor();
  const bool Pinned = Manager.Thread(Case.Raiser).Pinned();
  const TProcessorMask Affinity = ThreadAffinity(Manager.Thread(Case.Raiser).Handle());
  const std::thread::id Ended = Manager.Thread(Case.Raiser).ThreadID();

  // Others has a slot for each worker so that it can be indexed directly; the raiser's own slot
  // stays unused.
  std::vector<TRunRecord> Ahead(size_t(Case.Before)), Behind(size_t(Case.After)), Others(size_t(Case.Workers));
  for (auto& Record : Ahead) Manager.AddJob(RecordRun, &Record, Case.Raiser, 1);
  Manager.AddJob(ThrowJob, nullptr, Case.Raiser, 1);
  for (auto& Record : Behind) Manager.AddJob(RecordRun, &Record, Case.Raiser, 1);
  for (int32_t k = 0; k < Case.Workers; ++k)
    if (k != Case.Raiser) Manager.AddJob(RecordRun, &Others[size_t(k)], k, 1);
  Manager.Dispatch(false);
  EXPECT_THROW(Manager.WaitAll(0), std::runtime_error);
  // The batch is cleared even though WaitAll left by an exception, so the caller can add new jobs
  // at once.
  EXPECT_EQ(Manager.JobCount(), 0);
  for (const auto& Record : Ahead) EXPECT_EQ(Record.Runs, 1);
  for (const auto& Record : Behind) EXPECT_EQ(Record.Runs, 0);  // its worker ended at the raise
  for (int32_t k = 0; k < Case.Workers; ++k) {
    if (k != Case.Raiser) {
      EXPECT_EQ(Others[size_t(k)].Runs, 1) << "worker " << k;
    }
  }

  // Every later batch loses nothing and reports nothing.
  std::vector<TRunRecord> Bands(size_t(Case.Workers) * 3);
  for (int Batch = 1; Batch <= 3; ++Batch) {
    for (auto& Band : Bands) Manager.AddJob(RecordRun, &Band, -1, 1);
    Manager.Dispatch(false);
    EXPECT_NO_THROW(Manager.WaitAll(0)) << "batch " << Batch;
    // Runs add up over the batches, so a lost job leaves the count below Batch and a repeated one
    // takes it above.
    for (const auto& Band : Bands) ASSERT_EQ(Band.Runs, Batch) << "batch " << Batch;
  }
  ASSERT_EQ(Manager.ThreadCount(), Case.Workers);
  const TMultiCoreThread& Fresh = Manager.Thread(Case.Raiser);
  EXPECT_FALSE(Fresh.Finished());
  EXPECT_NE(Fresh.ThreadID(), Ended);
  EXPECT_EQ(Fresh.PlannedProcessor(), Planned);
  EXPECT_EQ(Fresh.Pinned(), Pinned);
  EXPECT_EQ(ThreadAffinity(Fresh.Handle()), Affinity);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, RaisingJobTest,
    testing::Values(TRaiseCase{"AloneOnItsWorker", 4, 2, 0, 0, false},
                    TRaiseCase{"FirstOfItsQueue", 4, 2, 0, 3, false},
                    TRaiseCase{"InTheMiddle", 3, 0, 2, 2, false},
                    TRaiseCase{"LastOfItsQueue", 2, 1, 3, 0, false},
                    TRaiseCase{"OnTheOnlyWorker", 1, 0, 1, 1, false},
                    TRaiseCase{"OnATiedWorker", 4, 3, 1, 1, true},
                    TRaiseCase{"OnATiedWorkerOfAFullPool", 16, 5, 1, 1, true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Several failures in one batch: the caller hears of the batch once, with
// the failure of the lowest worker index, however often it waits after that.

struct TNamedRaise {
  int32_t Worker;
};

// Puts the worker index into the message, which lets the test tell whose failure was rethrown.
void ThrowNamedJob(void* Data) {
  throw std::runtime_error("worker " + std::to_string(static_cast<TNamedRaise*>(Data)->Worker));
}

struct TManyRaisesCase {
  const char* Name;
  int32_t Workers;
  std::vector<int32_t> Raisers;  // one raising job per entry, on that worker
  int32_t Waits;                 // WaitAll calls after the batch
  bool DispatchAgainFirst;       // a second batch goes out before the first is waited for
};

void PrintTo(const TManyRaisesCase& Case, std::ostream* Out) { *Out << Case.Name; }

class ManyRaisesTest : public testing::TestWithParam<TManyRaisesCase> {};

TEST_P(ManyRaisesTest, OneBatchIsReportedOnceWithItsLowestWorkersFailure) {
  const TManyRaisesCase& Case = GetParam();
  TMultiCoreThreadManager Manager(Case.Workers, Capacity, false);
  std::vector<TNamedRaise> Raises;
  // The vector is filled completely before addresses are taken in the next loop, since push_back
  // may move its elements.
  for (const int32_t W : Case.Raisers) Raises.push_back(TNamedRaise{W});
  for (auto& Raise : Raises) Manager.AddJob(ThrowNamedJob, &Raise, Raise.Worker, 1);
  Manager.Dispatch(false);
  TRunRecord Second;
  if (Case.DispatchAgainFirst) {
    // Clears the manager's list so that the raising jobs aren't sent out twice. Their failure must
    // survive both this and the second dispatch until WaitAll reports it.
    Manager.Reset();
    Manager.AddJob(RecordRun, &Second, -1, 1);
    Manager.Dispatch(false);  // finishes the raising batch first
  }
  // The reported failure depends on the worker index, not on the order of adding: raisers {7, 5,
  // 3, 1} must give "worker 1". A second raiser on the same worker, as in {2, 2, 1}, doesn't
  // change the choice.
  const int32_t Lowest = *std::min_element(Case.Raisers.begin(), Case.Raisers.end());
  int Throws = 0;
  for (int32_t Call = 1; Call <= Case.Waits; ++Call) {
    try {
      Manager.WaitAll(0);
    } catch (const std::runtime_error& Failure) {
      ++Throws;
      EXPECT_EQ(Call, 1) << "a later WaitAll threw again";
      EXPECT_EQ(std::string(Failure.what()), "worker " + std::to_string(Lowest));
    }
  }
  // Needed beside the checks in the catch block, which would pass unnoticed if no call threw at
  // all.
  EXPECT_EQ(Throws, 1);
  if (Case.DispatchAgainFirst) {
    EXPECT_EQ(Second.Runs, 1);
  }

  // The next batch, on the replaced workers, reports nothing.
  std::vector<TRunRecord> Bands(size_t(Case.Workers));
  for (auto& Band : Bands) Manager.AddJob(RecordRun, &Band, -1, 1);
  Manager.Dispatch(false);
  EXPECT_NO_THROW(Manager.WaitAll(0));
  for (const auto& Band : Bands) EXPECT_EQ(Band.Runs, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ManyRaisesTest,
    testing::Values(TManyRaisesCase{"FourOfFourThenFiveWaits", 4, {0, 1, 2, 3}, 5, false},
                    TManyRaisesCase{"FourOfEightOddWorkers", 8, {7, 5, 3, 1}, 3, false},
                    TManyRaisesCase{"TwoOnOneWorkerOneOnAnother", 3, {2, 2, 1}, 4, false},
                    TManyRaisesCase{"OneOnTheLastWorker", 3, {2}, 3, false},
                    TManyRaisesCase{"EveryWorkerOfSixteen", 16, {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
                                    2, false},
                    TManyRaisesCase{"FourThenABatchBeforeTheWait", 4, {3, 1, 2, 0}, 3, true},
                    TManyRaisesCase{"OnTheOnlyWorkerTwice", 1, {0, 0}, 3, false}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(TMultiCoreThreadManagerTest, WaitAllRethrowsOnlyOnceEveryOtherWorkerIsParked) {
  TMultiCoreThreadManager Manager(3, Capacity, false);
  TGate Gate;
  std::atomic<bool> GateLeft{false};
  // A job gets a single pointer, so the gate and the flag travel together.
  struct TGated {
    TGate* Gate;
    std::atomic<bool>* Left;
  } Gated{&Gate, &GateLeft};
  Manager.AddJob(ThrowJob, nullptr, 0, 1);
  Manager.AddJob([](void* Data) {
        auto* G = static_cast<TGated*>(Data);
        GateJob(G->Gate);
        G->Left->store(true);
      }, &Gated, 1, 1);
  Manager.Dispatch(false);
  // Held open well after the raise, so a WaitAll that threw at the first
  // failure would be caught with the gate still shut.
  std::thread Opener([&] {
    // The opener waits until worker 1 is inside the gate and worker 0 has ended, so the failure
    // exists while another job is still running.
    Gate.WaitEntered();
    while (!Manager.Thread(0).Finished()) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Gate.Release();
  });
  EXPECT_THROW(Manager.WaitAll(0), std::runtime_error);
  // The flag is set after the gate opens, so it is true here only if WaitAll held the exception
  // back until worker 1 had finished its job.
  EXPECT_TRUE(GateLeft.load());
  EXPECT_TRUE(Manager.Thread(1).Suspended());
  EXPECT_TRUE(Manager.Thread(2).Suspended());
  // Must come before the end of the test: the thread uses locals by reference, and destroying a
  // joinable std::thread terminates the program.
  Opener.join();
}

TEST(TMultiCoreThreadManagerTest, AFailureOfABatchNotWaitedForComesFromTheNextWaitAll) {
  TMultiCoreThreadManager Manager(2, Capacity, false);
  TRunRecord Next;
  Manager.AddJob(ThrowJob, nullptr, 1, 1);
  Manager.Dispatch(false);
  Manager.Reset();
  Manager.AddJob(RecordRun, &Next, 1, 1);
  Manager.Dispatch(false);  // finishes the first batch, replaces worker 1
  // The second batch went well, so what is thrown here is the first batch's failure, kept across
  // Reset and the second Dispatch.
  EXPECT_THROW(Manager.WaitAll(0), std::runtime_error);
  EXPECT_EQ(Next.Runs, 1);
  // The second batch ran on the worker now at index 1, so the replacement was in place before its
  // jobs were handed out.
  EXPECT_EQ(Next.Id, Manager.Thread(1).ThreadID());
  Manager.AddJob(RecordRun, &Next, 1, 1);
  Manager.Dispatch(false);
  EXPECT_NO_THROW(Manager.WaitAll(0));  // reported once
  EXPECT_EQ(Next.Runs, 2);
}

TEST(TMultiCoreThreadManagerTest, AThrowingInlineJobLeavesTheManagerClean) {
  TMultiCoreThreadManager Manager(2, Capacity, false);
  TRunRecord Record;
  Manager.AddJob(ThrowJob, nullptr, 0, 1);
  // An inline job throws on the calling thread, so the exception leaves through Dispatch itself
  // and not through WaitAll. The list and worker 0's queue must already be empty then, or the
  // throwing job would go out again with the next batch.
  EXPECT_THROW(Manager.Dispatch(true), std::runtime_error);
  EXPECT_EQ(Manager.JobCount(), 0);
  EXPECT_EQ(Manager.Thread(0).JobCount(), 0);
  Manager.AddJob(RecordRun, &Record, 0, 1);
  Manager.Dispatch(false);
  Manager.WaitAll(0);
  EXPECT_EQ(Record.Runs, 1);
  EXPECT_EQ(Record.Id, Manager.Thread(0).ThreadID());
}

// ---- Bad arguments ----------------------------------------------------------

TEST(TMultiCoreThreadManagerTest, AbsurdSizesAreClampedAndAccessorsRefuseBadIndices) {
  // Zero workers becomes one and a negative capacity becomes 0, so each job is dropped as beyond
  // capacity, while Dispatch and WaitAll still work on the empty batch.
  TMultiCoreThreadManager Manager(0, -5, false);
  EXPECT_EQ(Manager.ThreadCount(), 1);
  EXPECT_EQ(Manager.JobCapacity(), 0);
  Manager.AddJob(NoJob, nullptr, -1, 1);
  EXPECT_EQ(Manager.JobCount(), 0);
  Manager.Dispatch(false);
  Manager.WaitAll(0);
  // With one worker, 1 is the first index past the end. Unlike AddJob, which lowers a large index,
  // the accessors throw.
  EXPECT_THROW(Manager.Thread(1), std::out_of_range);
  EXPECT_THROW(Manager.Thread(-1), std::out_of_range);
  EXPECT_THROW(Manager.Load(1), std::out_of_range);
  EXPECT_THROW(Manager.Job(0), std::out_of_range);
}

// ---- Globals ----------------------------------------------------------------

int32_t AffinityCpus() { return static_cast<int32_t>(ProcessAffinity().count()); }

TEST(UsableThreadCountTest, IsTheRequestCappedByTheAffinitySet) {
  // Mirrors the bounds on the result, at least 1 and at most 256. With 8 processors in the
  // affinity set, requests of 16 and INT32_MAX both give 8; requests of 0 and below give 1.
  const int32_t Cpus = std::min(std::max(AffinityCpus(), 1), 256);
  EXPECT_EQ(UsableThreadCount(1), 1);
  EXPECT_EQ(UsableThreadCount(16), std::min(16, Cpus));
  EXPECT_EQ(UsableThreadCount(INT32_MAX), Cpus);
  EXPECT_EQ(UsableThreadCount(0), 1);
  EXPECT_EQ(UsableThreadCount(-3), 1);
}

TEST(MultiCoreGlobalTest, CreateReplaceAndFree) {
  FreeMultiCore();  // harmless when there is none
  EXPECT_EQ(MultiCore, nullptr);
  CreateMultiCore(16, false);
  ASSERT_NE(MultiCore, nullptr);
  // Compared with UsableThreadCount rather than 16, as the machine running the test may allow
  // fewer workers.
  EXPECT_EQ(MultiCore->ThreadCount(), UsableThreadCount(16));
  EXPECT_EQ(MultiCore->JobCapacity(), 256);
  CreateMultiCore(2, true);  // replaces (and frees) the first
  ASSERT_NE(MultiCore, nullptr);
  EXPECT_EQ(MultiCore->ThreadCount(), UsableThreadCount(2));
  EXPECT_TRUE(MultiCore->AssignsProcessors());
  // Leaves the global null again, since it is shared by the tests of this process; the second call
  // below repeats the free with nothing left.
  FreeMultiCore();
  EXPECT_EQ(MultiCore, nullptr);
  FreeMultiCore();
  EXPECT_EQ(ReservedProcessors, 1);
}

}  // namespace
