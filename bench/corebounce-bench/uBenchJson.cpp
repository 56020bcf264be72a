/*
 * Builds the --json document from a finished run and reads a saved one back for charting.
 * BenchJson puts together the rows, the context, the options and the lists of what was skipped or
 * warned about. ReadBenchJson parses a file, looks for the "runs" array and leaves the figures to
 * CheckChartDocument. The keys written here are the ones checked there; several are optional to
 * the checker, so a renamed key would go unchecked instead of being refused.
 */
#include "uBenchJson.h"

#include "uBenchDocument.h"
#include "uBenchEngines.h"
#include "uBenchRows.h"

#include "report/uReportFigures.h"
#include "report/uReportFiles.h"
#include "report/uReportText.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

QJsonArray ScalingJson(const std::vector<TMachineScaling>& Scaling) {
  QJsonArray Array;
  for (const TMachineScaling& S : Scaling)
    Array.append(QJsonObject{{"threads", S.Threads}, {"efficiency", Rounded(S.Efficiency, 3)}});
  return Array;
}

// The shared context block, with what this program measured of the machine.
QJsonObject ContextJson(const TReportContext& C, const TBenchResults& Results) {
  QJsonObject Object = ReportContextJson(C);
  Object.insert("machine_scaling", ScalingJson(Results.MachineScaling));
  // Without a thread count there is no wake cost to report, and the key is left out altogether;
  // CheckContext accepts that.
  if (Results.WakeFloor.Threads > 0)
    Object.insert("wake_floor_us", QJsonObject{
                                       {"one", Rounded(Results.WakeFloor.OneUs, 1)},
                                       {"sequence", Rounded(Results.WakeFloor.SequenceUs, 1)},
                                       {"threads", Results.WakeFloor.Threads},
                                   });
  Object.insert("pixman", PixmanVersion());
  return Object;
}

// The worker counts come from ThreadsRun, not from the choice in O.Threads, so that "all" or the
// default shows as plain numbers.
QJsonObject ConfigJson(const TBenchOptions& O, const std::vector<int32_t>& ThreadsRun) {
  QJsonArray Baselines;
  if (O.Pixman)
    Baselines.append("pixman");
  if (O.OpenMP)
    Baselines.append("openmp");
  if (O.OpenMPPassive)
    Baselines.append("openmp-passive");
  // A JSON number holds integers exactly only up to 2^53.
  const QJsonValue Seed = O.Seed <= (uint64_t(1) << 53) ? QJsonValue(double(O.Seed))
                                                       : QJsonValue(QString::number(qulonglong(O.Seed)));
  // The seed is a number up to 9007199254740992 and a string of digits above that, so a reader of
  // the document must take both kinds.
  return QJsonObject{
      {"levels", JsonNumbers(O.Levels)},
      {"threads", JsonNumbers(ThreadsRun)},
      {"pattern", O.Pattern},
      {"frames", double(O.Frames)},
      {"warmup", double(O.Warmup)},
      {"seed", Seed},
      {"pace_ms", O.PaceMs},
      {"pin", O.Pin},
      {"images", O.ImagesDir.empty() ? QJsonValue("built-in") : QJsonValue(JsonText(O.ImagesDir))},
      {"kernel", KernelName(O.Kernel)},
      {"baselines", Baselines},
  };
}

}  // namespace

QJsonDocument BenchJson(const TReportContext& Context, const TBenchOptions& Options,
                        const std::vector<int32_t>& ThreadsRun, const TBenchResults& Results) {
  QJsonArray Runs, Targets, Skipped, Warnings;
  for (const TBenchRun& R : Results.Runs)
    Runs.append(RunJson(R));
  for (const int32_t N : Results.SkippedThreads)
    Skipped.append(QJsonObject{
        {"threads", N},
        {"reason", QString("this machine has %1 usable CPUs").arg(Context.UsableCpus)},
    });
  for (const std::string& W : Results.Warnings)
    Warnings.append(JsonText(W));
  // QJsonObject keeps its keys sorted, so the order of these lines does not show in the written
  // document.
  return QJsonDocument(QJsonObject{
      {"version", JsonText(Context.Version)},
      {"context", ContextJson(Context, Results)},
      {"config", ConfigJson(Options, ThreadsRun)},
      {"runs", Runs},
      // Judged by scripts/speed-check now; kept, empty, for readers of the key.
      {"targets", Targets},
      {"skipped", Skipped},
      {"warnings", Warnings},
  });
}

// Document may already hold the parsed file when a later check fails; use it only after true.
bool ReadBenchJson(const std::string& Path, QJsonDocument& Document, std::string& Error) {
  if (!ReadJsonFile(Path, Document, Error))
    return false;
  // A document whose top level is an array gives an empty object here and so fails this test as
  // well.
  if (!Document.object().value("runs").isArray()) {
    Error = Cat(Path, " is not a corebounce-bench JSON document");
    return false;
  }
  std::string Why;
  if (!CheckChartDocument(Document.object(), Why)) {
    Error = Cat(Path, ": ", Why);
    return false;
  }
  return true;
}
