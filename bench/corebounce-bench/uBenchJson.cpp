#include "uBenchJson.h"

#include "uBenchEngines.h"

#include "report/uReportFigures.h"
#include "report/uReportFiles.h"
#include "report/uReportText.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonParseError>
#include <cmath>
#include <cstdlib>

namespace {

QString Text(const std::string& S) { return QString::fromStdString(S); }

QJsonArray Numbers(const std::vector<int32_t>& Values) {
  QJsonArray Array;
  for (const int32_t V : Values)
    Array.append(V);
  return Array;
}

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
  if (Results.WakeFloor.Threads > 0)
    Object.insert("wake_floor_us", QJsonObject{
                                       {"one", Rounded(Results.WakeFloor.OneUs, 1)},
                                       {"sequence", Rounded(Results.WakeFloor.SequenceUs, 1)},
                                       {"threads", Results.WakeFloor.Threads},
                                   });
  Object.insert("pixman", PixmanVersion());
  return Object;
}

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
  return QJsonObject{
      {"levels", Numbers(O.Levels)},
      {"threads", Numbers(ThreadsRun)},
      {"pattern", O.Pattern},
      {"frames", double(O.Frames)},
      {"warmup", double(O.Warmup)},
      {"seed", Seed},
      {"pace_ms", O.PaceMs},
      {"pin", O.Pin},
      {"images", O.ImagesDir.empty() ? QJsonValue("built-in") : QJsonValue(Text(O.ImagesDir))},
      {"kernel", KernelName(O.Kernel)},
      {"baselines", Baselines},
  };
}

QJsonObject RunJson(const TBenchRun& R) {
  const QJsonObject Times{
      {"min", Rounded(R.RenderUs.Min, 2)},
      {"median", Rounded(R.RenderUs.Median, 2)},
      {"p95", Rounded(R.RenderUs.P95, 2)},
      {"max", Rounded(R.RenderUs.Max, 2)},
  };
  return QJsonObject{
      {"engine", Text(R.Engine)},
      {"mode", Text(R.Mode)},
      {"pace_ms", R.PaceMs},
      {"level", R.Level},
      {"objects", R.Objects},
      {"threads", R.Threads},
      {"pinned", R.Pinned},
      {"hard_pinned", R.HardPinned},
      {"processors", Numbers(R.Processors)},
      {"frames", double(R.Frames)},
      {"render_us", Times},
      {"fps", Rounded(R.Fps, 1)},
      {"pixels_per_frame", Rounded(R.PixelsPerFrame, 0)},
      {"mpix_per_s", Rounded(R.MpixPerS, 1)},
      {"efficiency", R.Efficiency ? QJsonValue(Rounded(*R.Efficiency, 3)) : QJsonValue()},
  };
}

TBenchRun RunFromJson(const QJsonObject& Run) {
  TBenchRun R;
  R.Engine = Run.value("engine").toString().toStdString();
  R.Mode = Run.value("mode").toString().toStdString();
  R.PaceMs = Run.value("pace_ms").toInt();
  R.Level = Run.value("level").toInt();
  R.Objects = Run.value("objects").toInt();
  R.Threads = Run.value("threads").toInt();
  R.Pinned = Run.value("pinned").toBool();
  R.HardPinned = Run.value("hard_pinned").toBool();
  for (const QJsonValue& P : Run.value("processors").toArray())
    R.Processors.push_back(P.toInt());
  R.Frames = int64_t(Run.value("frames").toDouble());
  const QJsonObject Times = Run.value("render_us").toObject();
  R.RenderUs = {Times.value("min").toDouble(), Times.value("median").toDouble(), Times.value("p95").toDouble(),
                Times.value("max").toDouble()};
  R.Fps = Run.value("fps").toDouble();
  R.PixelsPerFrame = Run.value("pixels_per_frame").toDouble();
  R.MpixPerS = Run.value("mpix_per_s").toDouble();
  return R;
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
    Warnings.append(Text(W));
  return QJsonDocument(QJsonObject{
      {"version", Text(Context.Version)},
      {"context", ContextJson(Context, Results)},
      {"config", ConfigJson(Options, ThreadsRun)},
      {"runs", Runs},
      // Judged by scripts/speed-check now; kept, empty, for readers of the key.
      {"targets", Targets},
      {"skipped", Skipped},
      {"warnings", Warnings},
  });
}

QJsonDocument PeerJson(const TBenchResults& Results) {
  QJsonArray Runs, Pictures;
  for (const TBenchRun& R : Results.Runs)
    Runs.append(RunJson(R));
  for (const TBenchPicture& P : Results.Pictures)
    Pictures.append(QJsonObject{{"level", P.Level}, {"checksum", Text(P.Checksum)}});
  // What OpenMP read at start-up in this process, for the parent to check.
  const char* Policy = std::getenv("OMP_WAIT_POLICY");
  return QJsonDocument(QJsonObject{
      {"runs", Runs}, {"pictures", Pictures}, {"omp_wait_policy", Policy != nullptr ? Policy : ""}});
}

bool ReadPeerJson(const QByteArray& Bytes, TBenchResults& Results, std::string& Error) {
  QJsonParseError Parse{};
  const QJsonDocument Document = QJsonDocument::fromJson(Bytes, &Parse);
  const QJsonObject Root = Document.object();
  if (!Document.isObject() || !Root.value("runs").isArray() || !Root.value("pictures").isArray()) {
    Error = "the openmp-passive child sent no results";
    if (Parse.error != QJsonParseError::NoError)
      Error += Cat(" (", Parse.errorString().toStdString(), ")");
    return false;
  }
  if (Root.value("omp_wait_policy").toString() != "passive") {
    Error = "the openmp-passive child did not run with OMP_WAIT_POLICY=passive";
    return false;
  }
  for (const QJsonValue& Run : Root.value("runs").toArray())
    Results.Runs.push_back(RunFromJson(Run.toObject()));
  for (const QJsonValue& Value : Root.value("pictures").toArray()) {
    const QJsonObject P = Value.toObject();
    Results.Pictures.push_back({P.value("level").toInt(), P.value("checksum").toString().toStdString()});
  }
  return true;
}

bool ReadBenchJson(const std::string& Path, QJsonDocument& Document, std::string& Error) {
  if (!ReadJsonFile(Path, Document, Error))
    return false;
  if (!Document.object().value("runs").isArray()) {
    Error = Cat(Path, " is not a corebounce-bench JSON document");
    return false;
  }
  return true;
}
