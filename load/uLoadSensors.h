#pragma once
// What the kernel tells about each CPU while a run goes on: cpufreq's
// current and highest clock, the temperature of its core (or package) from
// hwmon or a thermal zone, the thermal_throttle counters, its steal time
// (/proc/stat) and a thread's wait for a CPU (schedstat). Every reading is
// optional: where the kernel does not have it (virtual machines hide most of
// it), the reading is absent, never a guess.
//
// Every reader takes Root, the folder that stands for "/": "" reads this
// machine; tests lay out a fake tree.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct TCpuReadings {
  std::optional<double> CurrentMhz;    // cpufreq's scaling_cur_freq
  std::optional<double> MaxMhz;        // cpufreq's cpuinfo_max_freq
  std::optional<double> TemperatureC;  // its core's, else its package's
  std::optional<int64_t> CoreThrottles;     // thermal_throttle/core_throttle_count
  std::optional<int64_t> PackageThrottles;  // thermal_throttle/package_throttle_count
};

class TCpuSensors {
public:
  // Finds, once, which temperature file stands for each of Cpus.
  TCpuSensors(std::string Root, const std::vector<int32_t>& Cpus);
  // A few small files: cheap enough for once a second per CPU.
  TCpuReadings Read(int32_t Cpu) const;
  bool HasTemperature(int32_t Cpu) const { return FTemperatureFile.count(Cpu) != 0; }

private:
  std::string FRoot;
  std::map<int32_t, std::string> FTemperatureFile;
};

// The steal time of every CPU in /proc/stat, in seconds, indexed by CPU
// number; a CPU not listed, or a kernel without the steal column, has none.
std::vector<std::optional<double>> ReadStealSeconds(const std::string& Root);

struct TSchedStat {
  double RunSeconds = 0;   // on a CPU
  double WaitSeconds = 0;  // runnable, waiting for a CPU
};
// /proc/self/task/Tid/schedstat.
std::optional<TSchedStat> ReadSchedStat(const std::string& Root, int64_t Tid);

// Each CPU's model as /proc/cpuinfo names it, indexed by CPU number ("" where
// it does not), with the core type of hybrid processors appended.
std::vector<std::string> ReadCpuModels(const std::string& Root);
