#include "uBenchSettle.h"

#include "uBenchTasks.h"

#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// How many threads of this process other than the caller are running now;
// -1 when the task list cannot be read. A thread that ends while it is
// read is simply not counted.
int OtherThreadsRunning() {
  const std::optional<std::vector<pid_t>> Tasks = ThisProcessThreadIds();
  if (!Tasks)
    return -1;
  const pid_t Self = gettid();
  int Running = 0;
  for (const pid_t Task : *Tasks) {
    if (Task == Self)
      continue;
    std::ifstream Stat("/proc/self/task/" + std::to_string(Task) + "/stat");
    std::string Line;
    if (std::getline(Stat, Line) && TaskStateOf(Line) == 'R')
      ++Running;
  }
  return Running;
}

}  // namespace

char TaskStateOf(std::string_view StatLine) {
  const size_t Close = StatLine.rfind(')');
  if (Close == std::string_view::npos || Close + 2 >= StatLine.size() || StatLine[Close + 1] != ' ')
    return '?';
  return StatLine[Close + 2];
}

bool WaitForOtherThreadsToSleep(std::chrono::milliseconds Limit) {
  using TClock = std::chrono::steady_clock;
  const TClock::time_point Until = TClock::now() + Limit;
  int QuietLooks = 0;
  while (QuietLooks < 2) {
    const int Running = OtherThreadsRunning();
    if (Running < 0 || TClock::now() >= Until)
      return false;
    QuietLooks = Running == 0 ? QuietLooks + 1 : 0;
    // Short naps: a look costs some microseconds a thread, and the block
    // should start soon after the last spinner has gone to sleep.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}
