/*
 * Reads the thread ids from the entry names under /proc/self/task.
 */
#include "uBenchTasks.h"

#include <charconv>
#include <filesystem>
#include <string>

std::optional<std::vector<pid_t>> ThisProcessThreadIds() {
  std::error_code Error;
  std::filesystem::directory_iterator Tasks("/proc/self/task", Error);
  if (Error)
    return std::nullopt;
  std::vector<pid_t> Ids;
  for (const std::filesystem::directory_entry& Task : Tasks) {
    const std::string Name = Task.path().filename().string();
    pid_t Id = 0;
    // from_chars stops at the first non-digit, so "12a" would yield 12; requiring End at the
    // name's end rejects it.
    const auto [End, Failed] = std::from_chars(Name.data(), Name.data() + Name.size(), Id);
    if (Failed == std::errc() && End == Name.data() + Name.size() && Id > 0)
      Ids.push_back(Id);
  }
  return Ids;
}
