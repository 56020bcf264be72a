// corebounce-load: keeps every chosen CPU busy with the renderer's own work,
// cross-checks the workers' results and reports throughput each second.
// See --help (uLoadHelp.cpp) for what it does and how it reports.

#include "uLoadChart.h"
#include "uLoadExit.h"
#include "uLoadJson.h"
#include "uLoadMetricsOutput.h"
#include "uLoadOptions.h"
#include "uLoadOutcome.h"
#include "uLoadMergeCommand.h"
#include "uLoadReplayCommand.h"
#include "uLoadSignals.h"
#include "uLoadStatus.h"
#include "uLoadTable.h"

#include "load/uLoadRun.h"
#include "report/uReportContext.h"
#include "report/uReportStatusLine.h"
#include "report/uReportText.h"
#include "report/uReportWriter.h"
#include "multicore/uMultiCore.h"
#include "multicore/uProcessorPlan.h"
#include "render/uKernels.h"

#include <QStringList>
#include <cstdio>
#include <string>
#include <system_error>

namespace {

int UsageError(const std::string& Problem) {
  std::fprintf(stderr, "corebounce-load: %s\n%s\n", Problem.c_str(), LoadUsageHint().c_str());
  return ExitUsage;
}

// The program name stays in the list as its first entry, because QCommandLineParser::parse() skips
// that entry.
QStringList Arguments(int argc, char** argv) {
  QStringList List;
  for (int i = 0; i < argc; ++i)
    List.append(QString::fromLocal8Bit(argv[i]));
  return List;
}

// Says Error on standard error unless Done; returns Done.
bool Said(bool Done, const std::string& Error) {
  if (!Done)
    std::fprintf(stderr, "corebounce-load: %s\n", Error.c_str());
  return Done;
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
    Written = WriteReport(Options.JsonPath, Document.toJson(QJsonDocument::Indented).toStdString(), Error);
  }
  if (Written && !Options.ChartPath.empty())
    Written = WriteReport(Options.ChartPath, LoadChartSvg(Results, Cat("corebounce-load, ", ReportContextLine(Context))),
                          Error);
  return Said(Written, Error);
}

int Run(const TLoadOptions& Options) {
  static std::atomic<bool> Stop{false};
  InstallStopSignals(&Stop);
  TStatusLine Status(!Options.Quiet);
  TLoadMetricsOutput Metrics(Options);
  TLoadHooks Hooks;
  Hooks.Second = [&](const TLoadResults& R) {
    Status.Clear();  // a failed write says so on a line of its own
    Metrics.Write(R, TLoadRunState::Running);
    Status.Show(StatusLine(R, Options.DurationSeconds));
  };
  Hooks.Mismatch = [&](const TLoadMismatch& M) {
    Status.Clear();
    std::fprintf(stderr, "%s\n", MismatchReport("corebounce-load", M).c_str());
  };
  TLoadResults Results;
  try {
    RunLoad(Options, Stop, Hooks, Results);
  } catch (const std::system_error& Refused) {
    // The runner says which worker thread the system refused and why; the
    // pool it was building is already gone.
    Status.Clear();
    std::fprintf(stderr, "corebounce-load: cannot run: %s\n", Refused.what());
    return ExitCouldNotRun;
  }
  Status.Clear();
  if (Results.PinRefused)
    std::fprintf(stderr, "corebounce-load: warning: the system refused to pin some workers; they ran unpinned\n");
  std::string Error;
  bool Reported = true;
  const std::string Warnings = LoadWarnings(Results);  // each line ends in a newline
  if (!Options.Quiet)
    Reported = Said(WriteTable({Options.JsonPath, Options.ChartPath}, LoadReport(Options, Results), Error), Error);
  else
    // One warning a line, each named as the program's as every line on standard error is.
    for (size_t At = 0, End = 0; (End = Warnings.find('\n', At)) != std::string::npos; At = End + 1)
      std::fprintf(stderr, "corebounce-load: %.*s\n", int(End - At), Warnings.c_str() + At);
  if (Options.SelfTest)
    std::fprintf(stderr, "corebounce-load: %s\n", Results.SelfTestLine.c_str());
  if (InterruptedBeforeAnyBatch(Results))
    std::fprintf(stderr, "corebounce-load: interrupted before the first batch was done; nothing was checked\n");
  Reported = Metrics.Write(Results, FinalState(Options, Results)) && Reported;
  Reported = WriteReports(Options, Results) && Reported;
  // Anything else that went to standard output, and stdio's last buffer.
  if (Reported)
    Reported = Said(StandardOutputWritten(Error), Error);
  TLoadOutcome Outcome;
  Outcome.ReportsWritten = Reported;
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
  if (Options.Help || Options.Version) {
    const std::string Text = Options.Help ? LoadHelpText()
                                          : Cat("corebounce-load ", ReportVersion(), " (commit ", ReportGitCommit(), ")\n");
    std::string Error;
    return Said(WriteReport("-", Text, Error), Error) ? ExitRight : ExitCouldNotRun;
  }
  if (!Options.ReplayPath.empty())
    return ReplayCommand(Options.ReplayPath, Options.ReplayRenders);
  if (!Options.MergePaths.empty())
    return MergeCommand(Options.MergePaths, Options.JsonPath);
  if (!CpusKnown) {
    std::fprintf(stderr, "corebounce-load: cannot tell which CPUs this process may use (sched_getaffinity failed); "
                         "nothing was run\n");
    return ExitCouldNotRun;
  }
  SelectKernel(Options.Kernel);
  return Run(Options);
}
