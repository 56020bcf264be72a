#pragma once
// The command line of corebounce-bench: GNU-style options through
// QCommandLineParser, every value checked strictly. Parsing is a pure
// function of argv (no file system, no CPU queries), so the tests can feed it
// tables of good and bad command lines.

#include "scene/uSettings.h"
#include "render/uKernels.h"

#include <QStringList>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Levels, patterns and worker counts are the window's ranges (uSettings.h),
// so the benchmark measures only scenes the window can show.
// Far beyond any sensible run, small enough that the samples of one run
// (8 bytes a frame) can always be held.
constexpr int64_t BenchMaxFrames = 10'000'000;
constexpr uint64_t BenchDefaultSeed = 20240607;
constexpr int32_t BenchMaxPaceMs = 10'000;
// The hidden option of the child process that times openmp-passive.
constexpr const char* BenchPeerChildOption = "openmp-passive-child";

// Which worker counts to sweep; resolved against the machine later.
struct TThreadsChoice {
  enum TKind { Default, All, List } Kind = Default;
  std::vector<int32_t> Counts;  // for List: ascending, no duplicates
};

struct TBenchOptions {
  std::vector<int32_t> Levels{10};  // ascending, no duplicates
  TThreadsChoice Threads;
  int32_t Pattern = 5;
  int64_t Frames = 300;
  int64_t Warmup = 30;
  uint64_t Seed = BenchDefaultSeed;
  int32_t PaceMs = 0;  // frames start at most this often; 0: back to back
  bool Pin = true;
  std::string ImagesDir;  // empty: the built-in sample sprites
  TKernelKind Kernel = TKernelKind::Auto;
  bool Pixman = true;
  bool OpenMP = true;
  bool OpenMPPassive = true;  // timed in a child process, see uBenchPeer.h
  std::string JsonPath;   // empty: none; "-": standard output
  std::string ChartPath;  // empty: none; "-": standard output
  std::string ChartFrom;  // a saved JSON document to chart instead of measuring
  bool Quiet = false;
  bool Help = false;
  bool Version = false;
  bool PeerChild = false;  // this process is that child
};

// Parses argv into Options. On a bad command line returns false with Error
// set to one line naming the problem (without the program name).
bool ParseBenchOptions(int Argc, char* const* Argv, TBenchOptions& Options, std::string& Error);
// The same from a list of words, the program's name first.
bool ParseBenchArguments(const QStringList& Arguments, TBenchOptions& Options, std::string& Error);

// "1,2,8", "2-4" and mixtures; every value within Min .. Max. Result is
// ascending without duplicates. Error names the bad item.
bool ParseIntList(std::string_view Text, int32_t Min, int32_t Max, std::vector<int32_t>& Values,
                  std::string& Error);

// The worker counts to run and those skipped because the machine has fewer
// usable CPUs than they need.
struct TThreadPlan {
  std::vector<int32_t> Run;
  std::vector<int32_t> Skipped;
};
// Default: 1, 2 and Usable (capped at MaxThreadCount); All: 1 .. Usable.
TThreadPlan ResolveThreads(const TThreadsChoice& Choice, int32_t Usable);

// The command line (without the program) of the child that times
// openmp-passive: the same frames over the worker counts Threads.
std::vector<std::string> PeerChildArguments(const TBenchOptions& Options, const std::vector<int32_t>& Threads);

// The man-page-like text of --help.
std::string BenchHelpText();
std::string BenchUsageHint();  // said after an error, on the same line
