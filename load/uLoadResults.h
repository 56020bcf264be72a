#pragma once
// What a run measured: per-second samples, per-worker totals, mismatches.
// Filled by the load loop on the manager's thread, read by the reports.

#include "load/uLoadOutliers.h"
#include "load/uLoadSamples.h"
#include "load/uLoadSlowdown.h"
#include "load/uLoadThrottle.h"
#include "load/uLoadVerify.h"

#include "report/uReportText.h"

#include <cstdint>
#include <string>
#include <vector>

struct TLoadWorkerTotal {
  int32_t Cpu = -1;        // the CPU it is pinned to, else the last one it ran on
  bool Pinned = false;
  int64_t Bands = 0;       // band renders counted as throughput
  int64_t Pixels = 0;      // sprite pixels those added
  int64_t Checks = 0;      // bands of other workers it rendered again
  int64_t Checked = 0;     // of its own bands, how many were compared
  double CpuSeconds = 0;   // the thread's CPU time
  int64_t Errors = 0;      // mismatches that name it (or could not clear it)

  // What the kernel and the worker's own clock measurement told (absent: not known).
  std::optional<double> ClockMinMhz, ClockMedianMhz;  // over the run's seconds
  std::optional<double> MaxMhz;                       // cpufreq's highest clock of its CPU
  std::optional<double> TemperatureMaxC;
  std::optional<int64_t> ThrottleEvents;              // thermal_throttle counts during the run
  std::optional<double> WaitSeconds;                  // runnable but waiting for its CPU
  std::optional<double> StealSeconds;                 // its CPU's time taken by the host
  std::string Model;                                  // its CPU's model ("" unknown)
  std::optional<double> PixelsPerCycle;               // sprite pixels per clock cycle it ran
  TPerCycleVerdict PerCycle;                          // against the other CPUs of its model
  TCpuSlowWatch Slowdown;                             // its own throughput, window by window
};

struct TLoadResults {
  int32_t Workers = 0;
  int32_t Slots = 0;       // pictures rendered side by side
  double Seconds = 0;      // wall time of the load
  double Frames = 0;       // pictures rendered (counted band by band)
  int64_t Batches = 0;
  int64_t CompletedBatches = 0;  // batches every worker ran to their period's end
  bool Interrupted = false;
  bool PinRefused = false;  // the system refused to pin some worker (it ran unpinned)
  std::vector<TLoadWorkerTotal> Totals;
  TLoadSample Last;           // the latest second, for the status line
  TLoadSampleLog Samples;     // the whole run, for the JSON and the chart
  TThrottleWatch Throughput;  // the total Mpix/s second by second
  std::vector<TLoadMismatch> Mismatches;  // the self-test's own among them
  int64_t Errors = 0;                     // mismatches not injected by the self-test
  double LongestUncheckedSeconds = 0;     // the longest time any worker went without a check
  int64_t ChecksOnOwnCpu = 0;  // comparisons whose two versions were rendered on one CPU
  // The self-test: whether its flipped bit was caught, how fast, and the line said.
  bool SelfTestRun = false;
  bool SelfTestFlipped = false;  // the bit was flipped (a run may end before)
  bool SelfTestCaught = false;
  double SelfTestLatency = 0;
  std::string SelfTestLine;
  int32_t ThreadsLeft = -1;  // worker threads still there once the workers were freed
  // CPU time the telemetry took: the workers' clock chains and the manager's
  // reading of /proc and /sys, the cost against the workers' CPU time.
  double TelemetrySeconds = 0;

  // The figures the table and the JSON both give, over the whole run.
  double Span() const { return Seconds > 0 ? Seconds : 1; }
  double WorkerMpixPerSecond(size_t Worker) const { return double(Totals[Worker].Pixels) / Span() / 1e6; }
  double WorkerBusyPercent(size_t Worker) const { return 100.0 * Totals[Worker].CpuSeconds / Span(); }
  std::optional<double> WorkerPercent(size_t Worker, const std::optional<double> TLoadWorkerTotal::*Seconds) const {
    const std::optional<double>& S = Totals[Worker].*Seconds;
    return S ? std::optional<double>(100.0 * *S / Span()) : std::nullopt;
  }
  double TelemetryPercent() const {
    double Cpu = 0;
    for (const TLoadWorkerTotal& T : Totals)
      Cpu += T.CpuSeconds;
    return Cpu > 0 ? 100.0 * TelemetrySeconds / Cpu : 0;
  }
  bool AnyCpuSlowed() const {
    for (const TLoadWorkerTotal& T : Totals)
      if (T.Slowdown.Result().Slowed)
        return true;
    return false;
  }
};

// "CPU 3" for a pinned worker, else "worker 3".
inline std::string WorkerLabel(const TLoadResults& R, size_t Worker) {
  const TLoadWorkerTotal& T = R.Totals[Worker];
  return T.Pinned ? CpuName(T.Cpu) : Cat("worker ", std::to_string(Worker));
}
