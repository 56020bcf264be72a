// The process's CPU time as the bench takes it over a block of frames:
// threads that are running when it is read count up to that moment.

#include "uBenchCpu.h"

#include "tests/support/SpinningThreads.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

namespace {

int64_t ClockNs(clockid_t Clock) {
  timespec T{};
  clock_gettime(Clock, &T);
  return int64_t(T.tv_sec) * 1'000'000'000 + T.tv_nsec;
}

}  // namespace

// Two threads spin the whole time. Over each millisecond the sum must hold
// at least what the spinners' own clocks gained: a thread left out of the
// listing, or a clock made wrongly for its id (whose reading then fails),
// shows as a millisecond short of their time.
TEST(BenchCpu, CountsEveryRunningThreadUpToTheReading) {
  TSpinningThreads Spinners(2);
  std::vector<clockid_t> Clocks;
  for (const pthread_t Spinner : Spinners.Handles()) {
    clockid_t Clock{};
    ASSERT_EQ(pthread_getcpuclockid(Spinner, &Clock), 0);
    Clocks.push_back(Clock);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  int Short = 0;
  for (int Sample = 0; Sample < 20; ++Sample) {
    // The sum's interval holds the spinners' one.
    int64_t SpinnersBefore = 0, SpinnersAfter = 0;
    const int64_t Before = ProcessThreadsCpuNs();
    for (const clockid_t C : Clocks)
      SpinnersBefore += ClockNs(C);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (const clockid_t C : Clocks)
      SpinnersAfter += ClockNs(C);
    const int64_t After = ProcessThreadsCpuNs();
    if (After - Before < SpinnersAfter - SpinnersBefore)
      ++Short;
  }
  EXPECT_EQ(Short, 0) << "intervals in which the sum missed time the spinners had run";
}

TEST(BenchCpu, IncludesThisThreadsOwnWork) {
  const int64_t Before = ProcessThreadsCpuNs();
  const int64_t MineBefore = ClockNs(CLOCK_THREAD_CPUTIME_ID);
  volatile uint64_t Sink = 0;
  for (uint64_t i = 0; i < 20'000'000; ++i)
    Sink = Sink + i;
  const int64_t Mine = ClockNs(CLOCK_THREAD_CPUTIME_ID) - MineBefore;
  EXPECT_GE(ProcessThreadsCpuNs() - Before, Mine);
}
