// A system that refuses threads (a pids cgroup, RLIMIT_NPROC) must never end
// the process from inside the runner: the refusal comes out as a catchable
// std::system_error and leaves no thread running or waiting to be joined.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "multicore/uMultiCore.h"
#include "tests/multicore/TestJobs.h"
#include "tests/support/ProcessThreads.h"

namespace {

constexpr int32_t Capacity = 256;

// Refuses the FailAt-th thread started while it is installed (1 = the first).
std::atomic<int> Started{0};
std::atomic<int> FailAt{0};

void RefuseTheNth() {
  if (++Started == FailAt.load()) throw std::system_error(EAGAIN, std::generic_category(), "refused by the test");
}

class TRefusal {
public:
  explicit TRefusal(int Nth) {
    Started = 0;
    FailAt = Nth;
    SetThreadStartCheck(RefuseTheNth);
  }
  ~TRefusal() { SetThreadStartCheck(nullptr); }
  TRefusal(const TRefusal&) = delete;
  TRefusal& operator=(const TRefusal&) = delete;
};

bool MessageHas(const std::system_error& Error, const std::string& Part) {
  return std::string(Error.what()).find(Part) != std::string::npos;
}

// ---- Building the pool --------------------------------------------------------

struct TBuildCase {
  const char* Name;
  int32_t Workers;
  int FailAt;  // which creation is refused
  bool AssignProcessors;
  const char* Said;  // in the message
};

void PrintTo(const TBuildCase& Case, std::ostream* Out) { *Out << Case.Name; }

class RefusedBuildTest : public testing::TestWithParam<TBuildCase> {};

TEST_P(RefusedBuildTest, TheConstructorThrowsAndLeavesNoThread) {
  const TBuildCase& Case = GetParam();
  // Sanitizer runtimes start a helper thread with the first thread; count after it.
  std::thread([] {}).join();
  const int32_t Before = ProcessThreadCount();
  {
    TRefusal Refusal(Case.FailAt);
    try {
      TMultiCoreThreadManager Manager(Case.Workers, Capacity, Case.AssignProcessors);
      ADD_FAILURE() << "a refused thread went unnoticed";
    } catch (const std::system_error& Error) {
      EXPECT_EQ(Error.code(), std::errc::resource_unavailable_try_again);
      EXPECT_TRUE(MessageHas(Error, Case.Said)) << Error.what();
    }
  }
  EXPECT_EQ(SettledThreadCount(Before), Before);
  // Nothing of the refusal is left behind: the next pool is whole.
  TMultiCoreThreadManager Manager(Case.Workers, Capacity, Case.AssignProcessors);
  std::vector<TRunRecord> Bands(size_t(Case.Workers));
  for (auto& Band : Bands) Manager.AddJob(RecordRun, &Band, -1, 1);
  Manager.Dispatch(false);
  Manager.WaitAll(0);
  for (const auto& Band : Bands) EXPECT_EQ(Band.Runs, 1);
}

INSTANTIATE_TEST_SUITE_P(
    WhereItFails, RefusedBuildTest,
    testing::Values(TBuildCase{"TheFirstOfOne", 1, 1, false, "worker thread 1 of 1"},
                    TBuildCase{"TheFirstOfEight", 8, 1, false, "worker thread 1 of 8"},
                    TBuildCase{"TheSecondOfEight", 8, 2, false, "worker thread 2 of 8"},
                    TBuildCase{"TheSeventhOfEight", 8, 7, true, "worker thread 7 of 8"},
                    TBuildCase{"TheLastOfEight", 8, 8, false, "worker thread 8 of 8"},
                    TBuildCase{"TheLastOfSixteenTied", 16, 16, true, "worker thread 16 of 16"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(RefusedThreadTest, CreateMultiCoreThrowsAndLeavesNoManager) {
  CreateMultiCore(2, false);
  const int32_t WithTwo = ProcessThreadCount();
  {
    TRefusal Refusal(2);
    EXPECT_THROW(CreateMultiCore(4, false), std::system_error);
  }
  EXPECT_EQ(MultiCore, nullptr);  // the old one was freed, the new one never made
  EXPECT_EQ(SettledThreadCount(WithTwo - 2), WithTwo - 2);  // the old pool is gone, no new one
  FreeMultiCore();
}

// ---- Replacing a worker a job ended ------------------------------------------

struct TReplaceCase {
  const char* Name;
  int32_t Workers;
  std::vector<int32_t> Raisers;  // workers ended by a raising job
  int FailAt;                    // which of the replacements is refused
  bool WaitedFirst;              // WaitAll took the failure before the refused Dispatch
};

void PrintTo(const TReplaceCase& Case, std::ostream* Out) { *Out << Case.Name; }

class RefusedReplacementTest : public testing::TestWithParam<TReplaceCase> {};

TEST_P(RefusedReplacementTest, DispatchThrowsRunsNothingAndTheManagerRecovers) {
  const TReplaceCase& Case = GetParam();
  // Sanitizer runtimes start a helper thread with the first thread; count after it.
  std::thread([] {}).join();
  const int32_t Before = ProcessThreadCount();
  {
    TMultiCoreThreadManager Manager(Case.Workers, Capacity, false);
    for (const int32_t W : Case.Raisers) Manager.AddJob(ThrowJob, nullptr, W, 1);
    Manager.Dispatch(false);
    if (Case.WaitedFirst) {
      EXPECT_THROW(Manager.WaitAll(0), std::runtime_error);
    }
    Manager.Reset();

    std::vector<TRunRecord> Bands(size_t(Case.Workers));
    for (auto& Band : Bands) Manager.AddJob(RecordRun, &Band, -1, 1);
    {
      TRefusal Refusal(Case.FailAt);
      try {
        Manager.Dispatch(false);
        ADD_FAILURE() << "a refused replacement went unnoticed";
      } catch (const std::system_error& Error) {
        EXPECT_TRUE(MessageHas(Error, "in place of worker")) << Error.what();
      }
    }
    for (const auto& Band : Bands) EXPECT_EQ(Band.Runs, 0);
    EXPECT_EQ(Manager.JobCount(), Case.Workers);  // the batch is kept
    // The earlier batch's failure is reported once, by the next WaitAll.
    if (Case.WaitedFirst) {
      EXPECT_NO_THROW(Manager.WaitAll(0));
    } else {
      EXPECT_THROW(Manager.WaitAll(0), std::runtime_error);
    }

    for (auto& Band : Bands) Manager.AddJob(RecordRun, &Band, -1, 1);
    Manager.Dispatch(false);  // the replacement is tried again, and now granted
    EXPECT_NO_THROW(Manager.WaitAll(0));
    for (const auto& Band : Bands) EXPECT_EQ(Band.Runs, 1);
    for (int32_t i = 0; i < Case.Workers; ++i) EXPECT_FALSE(Manager.Thread(i).Finished()) << i;
  }
  EXPECT_EQ(SettledThreadCount(Before), Before);
}

INSTANTIATE_TEST_SUITE_P(
    WhereItFails, RefusedReplacementTest,
    testing::Values(TReplaceCase{"OneEndedWaited", 3, {1}, 1, true},
                    TReplaceCase{"OneEndedNotWaited", 3, {1}, 1, false},
                    TReplaceCase{"SecondOfThreeReplacements", 4, {0, 2, 3}, 2, true},
                    TReplaceCase{"LastOfThreeReplacementsNotWaited", 4, {0, 2, 3}, 3, false},
                    TReplaceCase{"TheOnlyWorker", 1, {0}, 1, true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
