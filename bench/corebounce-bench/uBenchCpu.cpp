#include "uBenchCpu.h"

#include "uBenchTasks.h"

#include <ctime>

namespace {

// The clock of thread Tid of this process, as the kernel numbers it and as
// pthread_getcpuclockid makes it from a thread's id: the id inverted, then
// "per thread" and "scheduler time" in the low three bits.
clockid_t ThreadCpuClock(pid_t Tid) {
  constexpr clockid_t PerThread = 4, SchedulerTime = 2;
  return clockid_t((~static_cast<unsigned long>(Tid)) << 3) | PerThread | SchedulerTime;
}

}  // namespace

int64_t ProcessThreadsCpuNs() {
  int64_t Sum = 0;
  for (const pid_t Tid : ThisProcessThreadIds().value_or(std::vector<pid_t>{})) {
    timespec Used{};
    // A thread that ended after the listing has no clock any more.
    if (clock_gettime(ThreadCpuClock(Tid), &Used) == 0)
      Sum += int64_t(Used.tv_sec) * 1'000'000'000 + Used.tv_nsec;
  }
  return Sum;
}
