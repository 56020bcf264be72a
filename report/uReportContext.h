#pragma once
// Where and how a measurement was made, shared by the programs that report
// figures (corebounce-bench, and any later load or speed tool): the machine,
// its CPUs and clock, the row kernels in use, the build and the commit.
//
//   TReportContext Context = ReadReportContext();   // after the kernel was chosen
//   QJsonObject Json = ReportContextJson(Context);  // the "context" block
//   Json.insert("machine_scaling", ...);            // programs add their own figures
//   std::string Header = ReportContextLine(Context); // first line of a text report
//
// The JSON keys (stable; scripts read them): date, host, cpus, usable_cpus,
// cpu_model, mhz, governor, kernel, build_type, git_commit, compiler, system.

#include <QJsonObject>
#include <string>

struct TReportContext {
  std::string Version;     // the project's version
  std::string Date;        // UTC, ISO 8601
  std::string Host;
  int Cpus = 0;            // online processors
  int UsableCpus = 0;      // processors this process may run on
  std::string CpuModel;
  double Mhz = 0;          // as the kernel reports it (0: unknown)
  std::string Governor;    // cpufreq governor, "unknown" without cpufreq
  std::string Kernel;      // the row kernels in use: scalar, sse2, avx2, avx512
  std::string BuildType;
  std::string GitCommit;
  std::string Compiler;
  std::string System;      // operating system and its release
};

// Reads the machine's context now.
TReportContext ReadReportContext();
QJsonObject ReportContextJson(const TReportContext& Context);
// "host: CPU model, N usable CPUs, avx2 kernels, Release build"
std::string ReportContextLine(const TReportContext& Context);

std::string ReportVersion();    // the project's version
std::string ReportGitCommit();  // the source tree's commit at build time, "-dirty" when changed
