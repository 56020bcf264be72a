#pragma once
// The command line of corebounce-load (GNU style, through QCommandLineParser).
// Everything is checked here, before any load starts: the machine's part
// (usable CPUs, which kernels the processor runs) comes in as TLoadMachine,
// so the tests can feed tables of command lines without a machine.

#include "load/uLoadSettings.h"
#include "render/uKernels.h"

#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

// How often --replay renders a mismatch's band on the CPU it blamed by
// default, and at most: a fault seen once in many thousand renders needs
// more, a build under a sanitizer far fewer.
constexpr int64_t LoadReplayDefaultRenders = 4000;
constexpr int64_t LoadReplayMaxRenders = 1'000'000;

// The run (the engine's settings, with their defaults) and what the program
// does with its results.
struct TLoadOptions : TLoadSettings {
  TKernelKind Kernel = TKernelKind::Auto;
  std::string JsonPath;   // empty: none; "-": standard output
  std::string ChartPath;  // empty: none; "-": standard output
  std::string OpenMetricsPath;  // empty: none; replaced every second
  bool Quiet = false;
  // The modes that read other runs' documents instead of running a load.
  std::vector<std::string> MergePaths;  // --merge FILE...: not empty in that mode
  std::string ReplayPath;               // --replay FILE
  int64_t ReplayRenders = LoadReplayDefaultRenders;  // --renders N: on each blamed CPU
  bool Help = false;
  bool Version = false;
};

struct TLoadMachine {
  int32_t UsableCpus = 1;
  bool (*KernelSupported)(TKernelKind) = nullptr;  // null: every kernel is
};

// Arguments as QCoreApplication would give them (the program's name first).
// False with Error set to one line naming the problem on a bad command line.
bool ParseLoadOptions(const QStringList& Arguments, const TLoadMachine& Machine, TLoadOptions& Options,
                      std::string& Error);

std::string LoadHelpText();
std::string LoadUsageHint();  // the line that follows an error
