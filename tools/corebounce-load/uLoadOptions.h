#pragma once
// The command line of corebounce-load (GNU style, through QCommandLineParser).
// Everything is checked here, before any load starts: the machine's part
// (usable CPUs, which kernels the processor runs) comes in as TLoadMachine,
// so the tests can feed tables of command lines without a machine.

#include "render/uKernels.h"

#include <QStringList>
#include <cstdint>
#include <string>

constexpr uint64_t LoadDefaultSeed = 20240607;
constexpr int64_t LoadDefaultDurationSeconds = 60;
constexpr int32_t LoadMinLevel = 0, LoadMaxLevel = 10;
constexpr int32_t LoadMinPattern = 0, LoadMaxPattern = 5;

struct TLoadOptions {
  int64_t DurationSeconds = LoadDefaultDurationSeconds;  // 0: until interrupted
  int32_t Threads = 0;  // resolved: 1 .. the usable CPUs ("all" gives them all)
  int32_t Load = 100;   // per cent of each worker's time
  int32_t Level = LoadMaxLevel;
  int32_t Pattern = LoadMaxPattern;  // every sprite one of the images at random
  uint64_t Seed = LoadDefaultSeed;
  bool Pin = true;
  TKernelKind Kernel = TKernelKind::Auto;
  bool Verify = true;
  bool StopOnError = false;
  bool SelfTest = false;
  std::string JsonPath;   // empty: none; "-": standard output
  std::string ChartPath;  // empty: none; "-": standard output
  bool Quiet = false;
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

// True when Path ("-": standard output) can be written now, without
// touching what is there; else Why says what is in the way.
bool OutputWritable(const std::string& Path, std::string& Why);

std::string LoadHelpText();
std::string LoadUsageHint();  // the line that follows an error
