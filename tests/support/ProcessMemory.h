#pragma once
// This process's resident memory as the kernel reports it, and resetting its
// peak, for the tests that show memory stays bounded.
#include <cstdint>
#include <fstream>
#include <string>

// A value in kB from /proc/self/status ("VmHWM", "VmRSS"); -1 when missing.
inline int64_t StatusKb(const std::string& Key) {
  std::ifstream Status("/proc/self/status");
  const std::string Prefix = Key + ":";
  for (std::string Line; std::getline(Status, Line);)
    if (Line.rfind(Prefix, 0) == 0)
      return std::stoll(Line.substr(Prefix.size()));
  return -1;
}

// Resets the peak (VmHWM) to the resident size now, so a later VmHWM is the
// peak from now on.
inline void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }
