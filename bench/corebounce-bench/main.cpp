// corebounce-bench: the headless benchmark of corebounce's renderer. See
// --help (uBenchOptions.cpp) for what it measures and how it reports.

#include "uBenchChart.h"
#include "uBenchEfficiency.h"
#include "uBenchJson.h"
#include "uBenchOptions.h"
#include "uBenchPeer.h"
#include "uBenchPeerJson.h"
#include "uBenchSweep.h"
#include "uBenchTable.h"
#include "uBenchWake.h"

#include "report/uReportContext.h"
#include "report/uReportText.h"
#include "report/uReportWriter.h"
#include "scene/uSceneSprites.h"
#include "multicore/uMultiCore.h"
#include "render/uKernels.h"

#include <cstdio>
#include <string>
#include <system_error>

namespace {

constexpr int ExitFailure = 1;
// CheckMachine's failures end with this code too, because main reports them through UsageError.
constexpr int ExitUsage = 2;

int UsageError(const std::string& Problem) {
  std::fprintf(stderr, "corebounce-bench: %s (%s)\n", Problem.c_str(), BenchUsageHint().c_str());
  return ExitUsage;
}

// Says Problem on standard error; false, for the caller to keep.
bool Said(const std::string& Problem) {
  std::fprintf(stderr, "corebounce-bench: %s\n", Problem.c_str());
  return false;
}

int Failure(const std::string& Problem) {
  Said(Problem);
  return ExitFailure;
}

int ChartFromFile(const TBenchOptions& Options) {
  QJsonDocument Document;
  std::string Error;
  if (!ReadBenchJson(Options.ChartFrom, Document, Error) ||
      !WriteReport(Options.ChartPath, BenchChartSvg(Document), Error))
    return Failure(Error);
  return 0;
}

// Checks what needs the machine: the kernel and the images folder.
bool CheckMachine(const TBenchOptions& Options, std::string& Problem) {
  // The call selects the kernel as well as testing it, so it has to come before anything is
  // rendered.
  if (!SelectKernel(Options.Kernel)) {
    Problem = std::string("--kernel: this processor cannot run the ") + KernelName(Options.Kernel) + " kernels";
    return false;
  }
  std::string Why;
  if (!Options.ImagesDir.empty() && !FolderReadable(Options.ImagesDir, Why)) {
    Problem = Cat("--images: cannot read folder '", Options.ImagesDir, "': ", Why);
    return false;
  }
  return true;
}

void LoadSprites(const TBenchOptions& Options, TSceneSprites& Sprites, std::vector<std::string>& Warnings) {
  if (Options.ImagesDir.empty())
    Sprites.LoadSamples();
  else
    Sprites.LoadFolder(Options.ImagesDir, Warnings);
}

// Warnings From onwards, one line each on standard error, as they come:
// the table and the JSON document hold them all again at the end.
void PrintWarnings(const std::vector<std::string>& Warnings, size_t From) {
  for (size_t i = From; i < Warnings.size(); ++i)
    std::fprintf(stderr, "corebounce-bench: warning: %s\n", Warnings[i].c_str());
}

// The child started for openmp-passive (uBenchPeer.h): corebounce and
// OpenMP take turns, the rows go to standard output as JSON.
int MeasurePeer(TBenchOptions Options) {
  Options.Pixman = false;
  Options.OpenMP = true;
  TSceneSprites Sprites;
  std::vector<std::string> Warnings;  // the parent has told them already
  LoadSprites(Options, Sprites, Warnings);
  const TThreadPlan Plan = ResolveThreads(Options.Threads, UsableThreadCount(MaxUsableThreads));
  TBenchResults Results;
  std::string Error;
  if (!RunSweep(Options, Sprites, Plan.Run, Results, Error))
    return Failure(Error);
  if (!WriteReport("-", PeerJson(Results).toJson(QJsonDocument::Compact).toStdString(), Error))
    return Failure(Error);
  return 0;
}

int Measure(const TBenchOptions& Options) {
  const int32_t Usable = UsableThreadCount(MaxUsableThreads);
  const TThreadPlan Plan = ResolveThreads(Options.Threads, Usable);
  TBenchResults Results;
  Results.SkippedThreads = Plan.Skipped;

  TSceneSprites Sprites;
  LoadSprites(Options, Sprites, Results.Warnings);
  PrintWarnings(Results.Warnings, 0);
  for (const int32_t N : Plan.Skipped)
    std::fprintf(stderr, "corebounce-bench: skipping %d workers: this machine has %d usable CPUs\n", N, Usable);

  TMachineScalingProbe Probe(Plan.Run, Options.Pin);
  for (int32_t r = 0; r < MachineScalingFirstRounds; ++r)
    Probe.Round();
  Results.WakeFloor = MeasureWakeFloor(Usable, Options.Pin);
  std::string Error;
  const size_t WarnedBefore = Results.Warnings.size();
  if (!RunSweep(Options, Sprites, Plan.Run, Results, Error, &Probe))
    return Failure(Error);
  Results.MachineScaling = Probe.Scaling();
  PrintWarnings(Results.Warnings, WarnedBefore);
  if (Options.OpenMPPassive && !RunPassivePeer(Options, Plan.Run, Results, Error))
    return Failure(Error);
  FillEfficiencies(Results.Runs);

  const TReportContext Context = ReadReportContext();
  // Every report is tried even when one fails; a lost one fails the run.
  bool Written = true;
  if (!Options.Quiet && !WriteTable({Options.JsonPath, Options.ChartPath}, BenchReport(Context, Results), Error))
    Written = Said(Error);
  const QJsonDocument Document = BenchJson(Context, Options, Plan.Run, Results);
  if (!Options.JsonPath.empty() &&
      !WriteReport(Options.JsonPath, Document.toJson(QJsonDocument::Indented).toStdString(), Error))
    Written = Said(Error);
  if (!Options.ChartPath.empty() && !WriteReport(Options.ChartPath, BenchChartSvg(Document), Error))
    Written = Said(Error);
  if (Written && !StandardOutputWritten(Error))
    Written = Said(Error);
  return Written ? 0 : ExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  TBenchOptions Options;
  std::string Problem;
  if (!ParseBenchOptions(argc, argv, Options, Problem))
    return UsageError(Problem);
  if (Options.Help || Options.Version) {
    const std::string Text = Options.Help ? BenchHelpText()
                                          : Cat("corebounce-bench ", ReportVersion(), " (commit ", ReportGitCommit(), ")\n");
    std::string Error;
    return WriteReport("-", Text, Error) ? 0 : Failure(Error);
  }
  if (!Options.ChartFrom.empty())
    return ChartFromFile(Options);
  if (!CheckMachine(Options, Problem))
    return UsageError(Problem);
  try {
    return Options.PeerChild ? MeasurePeer(Options) : Measure(Options);
  } catch (const std::system_error& Refused) {
    // A worker or sleeper thread the system refused (a pids or process
    // limit): the threads already started are joined by then.
    return Failure(std::string("cannot run: ") + Refused.what());
  }
}
