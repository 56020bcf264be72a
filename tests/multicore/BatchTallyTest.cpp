// The batch tally lets the manager sleep until the last worker is done. A
// wake-up lost between the manager's look and its sleep would leave it
// asleep for its whole timeout; these tests give it one far longer than any
// run, so a lost wake-up shows as a wait that ran out.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ProcessThreads.h"
#include "tests/support/SpinningThreads.h"
#include "multicore/uBatchTally.h"
#include "multicore/uMultiCore.h"

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

constexpr int64_t LongNs = 60'000'000'000;  // far beyond any run of these tests
constexpr auto RanOut = 30s;                // a wait this long was not woken

// Waits as the manager does: until nobody is left, sleeping on the tally.
// False when a wait ran out instead of being woken.
bool WaitAsTheManager(TMultiCoreBatchTally& Tally) {
  while (Tally.Left() > 0) {
    const TClock::time_point Start = TClock::now();
    Tally.WaitUntilDone(LongNs);
    if (TClock::now() - Start >= RanOut) return false;
  }
  return true;
}

struct TTallyCase {
  const char* Name;
  int32_t Workers;
  int32_t Rounds;
  bool Staggered;  // the workers finish one after another rather than at once
};

class BatchTallyTest : public testing::TestWithParam<TTallyCase> {};

TEST_P(BatchTallyTest, TheLastWorkerWakesTheManagerEveryRound) {
  const TTallyCase& Case = GetParam();
  TMultiCoreBatchTally Tally;
  for (int32_t Round = 0; Round < Case.Rounds; ++Round) {
    Tally.Start(Case.Workers);
    std::vector<std::thread> Workers;
    for (int32_t i = 0; i < Case.Workers; ++i)
      Workers.emplace_back([&Tally, &Case, i] {
        if (Case.Staggered) std::this_thread::sleep_for(std::chrono::microseconds(50 * (i + 1)));
        Tally.WorkerDone();
      });
    EXPECT_TRUE(WaitAsTheManager(Tally)) << "round " << Round << ": the manager slept through the last worker";
    for (std::thread& Worker : Workers) Worker.join();
    EXPECT_EQ(Tally.Left(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchTallyTest,
    testing::Values(TTallyCase{"OneWorker", 1, 300, false}, TTallyCase{"EightAtOnce", 8, 200, false},
                    TTallyCase{"EightOneAfterAnother", 8, 50, true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(BatchTally, AWaitWithNobodyLeftReturnsAndOneNobodyEndsRunsOut) {
  TMultiCoreBatchTally Tally;
  Tally.Start(0);
  EXPECT_TRUE(WaitAsTheManager(Tally));
  Tally.Start(2);
  Tally.WaitUntilDone(5'000'000);  // nobody counts down: the timeout ends it
  EXPECT_EQ(Tally.Left(), 2);
}

std::atomic<bool> GRelease{false};

void HoldUntilReleased(void*) {
  while (!GRelease.load()) std::this_thread::sleep_for(1ms);
}

void Nothing(void*) {}

TEST(BatchTally, OnACrowdedMachineTheWaitingManagerSleepsInTheKernel) {
  // Polling with a yield there gives the manager's CPU away for a whole
  // time slice at each look, and the batch's end is seen that late.
  TMultiCoreThreadManager Manager(1, 256, false);
  const pid_t ManagerTid = pid_t(syscall(SYS_gettid));
  // More spinners than CPUs: the machine counts as crowded.
  TSpinningThreads Crowd(std::thread::hardware_concurrency() + 2);
  // The crowding is looked at again at most every few milliseconds, by a
  // wake-ahead among others.
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(5ms);
    Manager.WakeAhead(StandbyClockNs() + 1'000'000);
    Manager.AddJob(Nothing, nullptr, 0, 1);
    Manager.Dispatch(false);
    Manager.WaitAll(0);
  }
  GRelease.store(false);
  std::atomic<int> Blocked{0};
  std::thread Watcher([&] {
    for (int Look = 0; Look < 200; ++Look) {
      if (BlockedInKernel(ManagerTid)) Blocked.fetch_add(1);
      std::this_thread::sleep_for(1ms);
    }
    GRelease.store(true);
  });
  Manager.AddJob(HoldUntilReleased, nullptr, 0, 1);
  Manager.Dispatch(false);
  Manager.WaitAll(0);
  Watcher.join();
  EXPECT_GT(Blocked.load(), 0) << "the manager was never seen asleep while its batch ran on a crowded machine";
}

}  // namespace
