#pragma once
// What one sweep measured: a row per engine and configuration, what the
// machine allows, and what was skipped or only warned about. (The speed
// targets are judged from the JSON document by scripts/speed-check.)

#include "uBenchCeiling.h"
#include "uBenchWake.h"
#include "report/uReportStats.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TBenchRun {
  // "corebounce", "pixman", "openmp"; from the child process started with
  // OMP_WAIT_POLICY=passive, "openmp-passive" and "corebounce-child"
  std::string Engine;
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
  // Engines drawn through corebounce's renderer on workers: per frame, from
  // the dispatch to the start of the band that started last, and the
  // longest band's own time.
  std::optional<TTimeSummary> BandStartUs;
  std::optional<TTimeSummary> LongestBandUs;
  // The process's CPU time per frame of its blocks (the untimed ones too),
  // the wait before each included: what all the engine's threads spent on
  // it, spinning or polling as well.
  std::optional<double> CpuUsPerFrame;
  double Fps = 0;
  double PixelsPerFrame = 0;  // sprite pixels added, mean over the timed frames
  double MpixPerS = 0;
  std::optional<double> Efficiency;
};

// The last picture of a level, as a digest, for comparing across processes.
struct TBenchPicture {
  int32_t Level = 0;
  std::string Checksum;
};

struct TBenchResults {
  std::vector<TBenchRun> Runs;
  std::vector<int32_t> SkippedThreads;  // worker counts this machine cannot run
  std::vector<std::string> Warnings;
  std::vector<TMachineScaling> MachineScaling;  // what the machine itself allows
  TWakeFloor WakeFloor;                         // what waking a sleeping thread costs here
  std::vector<TBenchPicture> Pictures;          // corebounce's last picture of each level
};
