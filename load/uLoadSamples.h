#pragma once
// The run's samples, one a second, kept in memory that is set aside once at
// the start however long the run: once the record is full, neighbouring
// samples are merged in pairs and later ones cover the longer span too, so
// a run of a week keeps as many samples as one of an hour, at a coarser step.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// What slowed a CPU shows in these: a clock that fell (ClockMhz), another
// task on the CPU (Wait), the host taking the CPU (Steal). Absent readings
// stay absent, never zero.
struct TLoadCpuSample {
  double Mpix = 0;  // sprite pixels added per second, in millions
  double Busy = 0;  // per cent of the span the worker's thread was on a CPU
  std::optional<double> Wait;          // per cent of the span it was runnable but waited for a CPU
  std::optional<double> Steal;         // per cent of the span the host took from its CPU
  std::optional<double> ClockMhz;      // its CPU's clock, measured by the worker
  std::optional<double> CpufreqMhz;    // cpufreq's current clock of its CPU
  std::optional<double> TemperatureC;  // its CPU's core or package
};

// Span-weighted means of two samples' CPU figures (where only one has a
// reading, that one).
TLoadCpuSample MergeCpuSamples(const TLoadCpuSample& A, double SpanA, const TLoadCpuSample& B, double SpanB);

struct TLoadSample {
  double Seconds = 0;  // end of the sample, since the start
  double Span = 1;     // seconds it covers
  double Fps = 0;      // pictures rendered per second
  double Mpix = 0;
  int64_t Errors = 0;  // so far
  std::vector<TLoadCpuSample> Workers;
};

constexpr size_t LoadMaxSamples = 4096;  // more than an hour at one a second

class TLoadSampleLog {
public:
  // Room for Capacity samples (at least 2, even) of Workers workers each.
  explicit TLoadSampleLog(size_t Workers = 0, size_t Capacity = LoadMaxSamples);
  // One sample with Workers workers; merged into the record's current step.
  void Add(const TLoadSample& Sample);
  size_t Count() const { return FCount; }
  const TLoadSample& operator[](size_t i) const { return FSamples[i]; }
  int64_t Step() const { return FStep; }  // samples merged into each kept one

private:
  // Out may be A itself; no allocation, as every sample has Workers entries.
  static void Merge(TLoadSample& Out, const TLoadSample& A, const TLoadSample& B);

  int64_t FStep = 1;
  size_t FCount = 0;
  std::vector<TLoadSample> FSamples;
  TLoadSample FPending;
  int64_t FPendingCount = 0;
};
