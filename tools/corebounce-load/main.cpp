// corebounce-load: keeps every chosen CPU busy with the renderer's own work,
// cross-checks the workers' results and reports throughput each second.
// See --help (uLoadHelp.cpp) for what it does and how it reports.

#include "uLoadChart.h"
#include "uLoadExit.h"
#include "uLoadJson.h"
#include "uLoadOptions.h"
#include "uLoadOutcome.h"
#include "uLoadSignals.h"
#include "uLoadStatus.h"
#include "uLoadTable.h"

#include "load/uLoadRun.h"
#include "report/uReportContext.h"
#include "report/uReportFiles.h"
#include "report/uReportStatusLine.h"
#include "report/uReportText.h"
#include "multicore/uMultiCore.h"
#include "multicore/uProcessorPlan.h"
#include "render/uKernels.h"

#include <QStringList>
#include <cstdio>
#include <string>

namespace {

int UsageError(const std::string& Problem) {
  std::fprintf(stderr, "corebounce-load: %s\n%s\n", Problem.c_str(), LoadUsageHint().c_str());
  return ExitUsage;
}

QStringList Arguments(int argc, char** argv) {
  QStringList List;
  for (int i = 0; i < argc; ++i)
    List.append(QString::fromLocal8Bit(argv[i]));
  return List;
}

// Writes the JSON document and the chart; false (said on standard error) when one fails.
bool WriteReports(const TLoadOptions& Options, const TLoadResults& Results) {
  if (Options.JsonPath.empty() && Options.ChartPath.empty())
    return true;  // reading the machine's context is not free
  const TReportContext Context = ReadReportContext();
  std::string Error;
  bool Written = true;
  if (!Options.JsonPath.empty()) {
    const QJsonDocument Document = LoadJson(ReportContextJson(Context), Options, Results);
    Written = WriteTextFile(Options.JsonPath, Document.toJson(QJsonDocument::Indented).toStdString(), Error);
  }
  if (Written && !Options.ChartPath.empty())
    Written = WriteTextFile(Options.ChartPath, LoadChartSvg(Results, Cat("corebounce-load, ", ReportContextLine(Context))),
                            Error);
  if (!Written)
    std::fprintf(stderr, "corebounce-load: %s\n", Error.c_str());
  return Written;
}

int Run(const TLoadOptions& Options) {
  static std::atomic<bool> Stop{false};
  InstallStopSignals(&Stop);
  // Standard output may be taken by the JSON document or the chart.
  FILE* Out = Options.JsonPath == "-" || Options.ChartPath == "-" ? stderr : stdout;
  TStatusLine Status(!Options.Quiet);
  TLoadHooks Hooks;
  Hooks.Second = [&](const TLoadResults& R) { Status.Show(StatusLine(R, Options.DurationSeconds)); };
  Hooks.Mismatch = [&](const TLoadMismatch& M) {
    Status.Clear();
    std::fprintf(stderr, "corebounce-load: %s%s\n", M.Injected ? "self-test: " : "", MismatchLine(M).c_str());
  };
  TLoadResults Results;
  RunLoad(Options, Stop, Hooks, Results);
  Status.Clear();
  if (Results.PinRefused)
    std::fprintf(stderr, "corebounce-load: warning: the system refused to pin some workers; they ran unpinned\n");
  if (!Options.Quiet) {
    std::fputs(LoadReport(Options, Results).c_str(), Out);
    std::fflush(Out);
  } else if (const std::string Warning = ThrottleWarning(Results); !Warning.empty()) {
    std::fprintf(stderr, "corebounce-load: %s", Warning.c_str());
  }
  if (Options.SelfTest)
    std::fprintf(stderr, "corebounce-load: %s\n", Results.SelfTestLine.c_str());
  if (InterruptedBeforeAnyBatch(Results))
    std::fprintf(stderr, "corebounce-load: interrupted before the first batch was done; nothing was checked\n");
  TLoadOutcome Outcome;
  Outcome.ReportsWritten = WriteReports(Options, Results);
  return LoadExitStatus(Results, Outcome);
}

}  // namespace

int main(int argc, char** argv) {
  TLoadMachine Machine;
  // An affinity set that cannot be read leaves no CPU to run on; the command
  // line is still checked (and --help shown) before that is said.
  const bool CpusKnown = ProcessAffinity().any();
  Machine.UsableCpus = CpusKnown ? UsableThreadCount(MaxUsableThreads) : MaxUsableThreads;
  Machine.KernelSupported = KernelSupported;
  TLoadOptions Options;
  std::string Problem;
  if (!ParseLoadOptions(Arguments(argc, argv), Machine, Options, Problem))
    return UsageError(Problem);
  if (Options.Help) {
    std::fputs(LoadHelpText().c_str(), stdout);
    return 0;
  }
  if (Options.Version) {
    std::printf("corebounce-load %s (commit %s)\n", ReportVersion().c_str(), ReportGitCommit().c_str());
    return 0;
  }
  if (!CpusKnown) {
    std::fprintf(stderr, "corebounce-load: cannot tell which CPUs this process may use (sched_getaffinity failed); "
                         "nothing was run\n");
    return ExitCouldNotRun;
  }
  SelectKernel(Options.Kernel);
  return Run(Options);
}
