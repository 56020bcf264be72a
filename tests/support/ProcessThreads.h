#pragma once
// Counting this process's threads, to show that none is left behind.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <sys/types.h>

inline int32_t ProcessThreadCount() {
  int32_t Count = 0;
  for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator("/proc/self/task"))
    ++Count;
  return Count;
}

// A joined thread leaves /proc a moment after its join returns (the kernel
// wakes the joiner before it reaps the task), so settle before comparing.
inline int32_t SettledThreadCount(int32_t Expected) {
  int32_t Count = ProcessThreadCount();
  for (int i = 0; i < 500 && Count != Expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Count = ProcessThreadCount();
  }
  return Count;
}

// Whether kernel thread Tid of this process is blocked in a system call
// (state S in its stat line, after the parenthesised name).
inline bool BlockedInKernel(pid_t Tid) {
  std::ifstream Stat("/proc/self/task/" + std::to_string(Tid) + "/stat");
  std::string Line;
  std::getline(Stat, Line);
  const size_t Close = Line.rfind(')');
  return Close != std::string::npos && Close + 2 < Line.size() && Line[Close + 2] == 'S';
}
