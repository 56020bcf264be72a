#include "uBenchCpu.h"

#include <dirent.h>

#include <cstdlib>
#include <ctime>

namespace {

// The clock of thread Tid of this process, as the kernel numbers it and as
// pthread_getcpuclockid makes it from a thread's id: the id inverted, then
// "per thread" and "scheduler time" in the low three bits.
clockid_t ThreadCpuClock(long Tid) {
  constexpr clockid_t PerThread = 4, SchedulerTime = 2;
  return clockid_t((~static_cast<unsigned long>(Tid)) << 3) | PerThread | SchedulerTime;
}

}  // namespace

int64_t ProcessThreadsCpuNs() {
  DIR* Tasks = opendir("/proc/self/task");
  if (Tasks == nullptr)
    return 0;
  int64_t Sum = 0;
  while (const dirent* Entry = readdir(Tasks)) {
    char* End = nullptr;
    const long Tid = std::strtol(Entry->d_name, &End, 10);
    if (End == Entry->d_name || *End != '\0' || Tid <= 0)
      continue;
    timespec Used{};
    // A thread that ended after the listing has no clock any more.
    if (clock_gettime(ThreadCpuClock(Tid), &Used) == 0)
      Sum += int64_t(Used.tv_sec) * 1'000'000'000 + Used.tv_nsec;
  }
  closedir(Tasks);
  return Sum;
}
