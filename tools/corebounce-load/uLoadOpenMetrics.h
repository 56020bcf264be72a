#pragma once
// The run in the Prometheus text format (version 0.0.4, which node_exporter's
// textfile collector reads), so a fleet's monitoring sees every machine's
// burn-in as it goes: the run's state and times, its checks and mismatches,
// and per CPU the last second's throughput, busy, wait and steal shares,
// clock and, where the kernel has them, cpufreq's clock and temperature.
// Names follow Prometheus' rules: base units in the name (seconds, hertz,
// celsius, ratio), counters ending in _total.

#include "load/uLoadResults.h"

#include <string>

enum class TLoadRunState { Running, Passed, Failed, Interrupted };

struct TLoadMetricsRun {
  std::string Version;
  std::string Kernel;         // the row kernels in use
  double StartTime = 0;       // Unix time the run started
  double LastSuccess = 0;     // Unix time of the latest moment every result so far was right; 0: none yet
  TLoadRunState State = TLoadRunState::Running;
};

std::string LoadOpenMetrics(const TLoadMetricsRun& Run, const TLoadResults& Results);
