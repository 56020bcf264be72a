#pragma once
// Many runs side by side (--merge): what each run's JSON document says of
// its machine, read field by field, the table of all of them with a verdict
// per host, and the slowest CPUs of each CPU model across the fleet.

#include <QJsonObject>
#include <cstdint>
#include <string>
#include <vector>

struct TMergeCpu {
  int32_t Cpu = -1;        // -1: unpinned worker, CPU unknown
  double MpixPerSecond = 0;
  double ClockMhz = 0;     // the median clock; 0: not measured (older document, or not known)
  std::string Model;       // the CPU's model (the run's when the document has none per CPU)
};

struct TMergeRun {
  std::string File;
  std::string Host;
  std::string Model;           // the machine's CPU model
  double Minutes = 0;
  std::vector<TMergeCpu> Cpus;
  int64_t Mismatches = 0;      // not counting the self-test's own
  std::vector<int32_t> WrongCpus;  // the CPUs the mismatches named (-1: not settled)
  bool Interrupted = false;
  bool Throttled = false;
  bool SelfTestRun = false, SelfTestCaught = false;

  double MedianMpix() const;
  const TMergeCpu* Slowest() const;  // null without CPUs
  double MedianClock() const;        // 0 when no CPU has a clock
  std::string Verdict() const;       // "ok", "MISMATCH: CPU 5 computed wrong", ...
};

// What one run's document says; false with Error (one line, no file name)
// when it is not a sound run's document.
bool ReadMergeRun(const QJsonObject& Document, TMergeRun& Run, std::string& Error);

struct TMergeSlowCpu {
  std::string Host;
  int32_t Cpu = -1;
  double MpixPerSecond = 0;
  double Ratio = 0;  // to the model's median over the fleet
};

struct TMergeModel {
  std::string Model;
  int64_t Cpus = 0;
  double MedianMpix = 0;
  std::vector<TMergeSlowCpu> Slowest;  // the slowest few, slowest first
};

// Per CPU model over all runs: its median and its slowest CPUs (up to Count).
std::vector<TMergeModel> MergeModels(const std::vector<TMergeRun>& Runs, size_t Count);

// The table: one row per run, then the slowest CPUs of each model.
std::string MergeTable(const std::vector<TMergeRun>& Runs, const std::vector<TMergeModel>& Models);

// The merged document, refused documents included with their reasons.
struct TMergeRefusal {
  std::string File, Problem;
};
QJsonObject MergeJson(const std::vector<TMergeRun>& Runs, const std::vector<TMergeModel>& Models,
                      const std::vector<TMergeRefusal>& Refused);
