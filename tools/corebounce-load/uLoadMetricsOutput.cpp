/*
 * Keeps the metrics file in step with the run: the constructor records what stays fixed, and each
 * Write adds the current state and replaces the file. Without a path, Write does nothing and
 * succeeds.
 */
#include "uLoadMetricsOutput.h"

#include "uLoadMetricsFile.h"

#include "report/uReportContext.h"
#include "render/uKernels.h"

#include <time.h>

#include <cstdio>

namespace {

double UnixNow() {
  timespec Now{};
  clock_gettime(CLOCK_REALTIME, &Now);
  return double(Now.tv_sec) + double(Now.tv_nsec) * 1e-9;
}

}  // namespace

TLoadMetricsOutput::TLoadMetricsOutput(const TLoadOptions& Options) : FPath(Options.OpenMetricsPath) {
  FRun.Version = ReportVersion();
  FRun.Kernel = KernelName(ActiveKernel());
  FRun.StartTime = UnixNow();
}

bool TLoadMetricsOutput::Write(const TLoadResults& Results, TLoadRunState State) {
  if (FPath.empty())
    return true;
  FRun.State = State;
  // Once an error is counted, LastSuccess stays at the last good moment.
  const bool Right = Results.Errors == 0 && State != TLoadRunState::Failed;
  if (Right)
    FRun.LastSuccess = UnixNow();
  std::string Error;
  if (ReplaceFile(FPath, LoadOpenMetrics(FRun, Results), Error))
    return true;
  if (Error != FSaid)
    std::fprintf(stderr, "corebounce-load: --openmetrics: %s\n", Error.c_str());
  FSaid = Error;
  return false;
}

// Failure outranks interruption, so a run stopped before its requested self-test was caught ends
// as Failed.
TLoadRunState FinalState(const TLoadOptions& Options, const TLoadResults& Results) {
  if (Results.Errors > 0 || (Options.SelfTest && !Results.SelfTestCaught))
    return TLoadRunState::Failed;
  return Results.Interrupted ? TLoadRunState::Interrupted : TLoadRunState::Passed;
}
