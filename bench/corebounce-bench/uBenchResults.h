#pragma once
// What one sweep measured: a row per engine and configuration, the speed
// targets judged from them, and what was skipped or only warned about.

#include "uBenchCeiling.h"
#include "uBenchWake.h"
#include "bench/report/uReportStats.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TBenchRun {
  std::string Engine;  // "corebounce", "pixman" or "openmp"
  std::string Mode;    // "banded" (through workers) or "single" (this thread alone)
  int32_t PaceMs = 0;  // frames started at most this often; 0: back to back
  int32_t Level = 0;
  int32_t Objects = 0;
  int32_t Threads = 1;
  bool Pinned = false;      // workers placed on processors (hard or preferred)
  bool HardPinned = false;  // each worker tied to its one processor
  std::vector<int32_t> Processors;  // the planned CPU of each worker, if any
  int64_t Frames = 0;
  TTimeSummary RenderUs;
  double Fps = 0;
  double PixelsPerFrame = 0;  // sprite pixels added, mean over the timed frames
  double MpixPerS = 0;
  std::optional<double> Efficiency;
};

struct TBenchTarget {
  std::string Id;             // "1" .. "6"; "3a", "3b" for the two halves of 3
  std::string Configuration;  // e.g. "level 10, 8 workers"
  std::string Goal;           // e.g. "corebounce <= 0.50 x pixman (banded)"
  double Limit = 0;           // the ratio must be <= Limit (or >= for efficiency)
  bool AtLeast = false;       // efficiency targets are lower bounds
  std::optional<double> Ratio;  // empty: not measured in this run
  std::string Note;             // why it was not measured
  bool Met() const { return Ratio && (AtLeast ? *Ratio >= Limit : *Ratio <= Limit); }
};

struct TBenchResults {
  std::vector<TBenchRun> Runs;
  std::vector<TBenchTarget> Targets;
  std::vector<int32_t> SkippedThreads;  // worker counts this machine cannot run
  std::vector<std::string> Warnings;
  std::vector<TMachineScaling> MachineScaling;  // what the machine itself allows
  TWakeFloor WakeFloor;                         // what waking a sleeping thread costs here
};
