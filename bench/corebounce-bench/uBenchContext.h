#pragma once
// Where and how a run was made: machine, build and kernel, for the report.

#include <string>

struct TBenchContext {
  std::string Version;     // corebounce-bench's version
  std::string Date;        // UTC, ISO 8601
  std::string Host;
  int Cpus = 0;            // online processors
  int UsableCpus = 0;      // processors this process may run on
  std::string CpuModel;
  double Mhz = 0;          // as the kernel reports it (0: unknown)
  std::string Governor;    // cpufreq governor, "unknown" without cpufreq
  std::string Kernel;      // the row kernels in use: scalar, sse2, avx2
  std::string BuildType;
  std::string GitCommit;
  std::string Compiler;
  std::string System;      // operating system and its release
  std::string Pixman;      // pixman's version
};

// Reads the machine's context now (after the kernel was chosen).
TBenchContext ReadContext();
std::string BenchVersion();
std::string BenchGitCommit();
