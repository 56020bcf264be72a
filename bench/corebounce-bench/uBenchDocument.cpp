/*
 * Walks a parsed document and stops at the first figure out of range, with one line in Why.
 * CheckChartDocument goes through the runs, then the context, then the config, and reads the
 * fields through a TJsonFields named after the place. The values themselves are dropped; what
 * counts is whether they could be read.
 */
#include "uBenchDocument.h"

#include "uBenchFields.h"
#include "uBenchOptions.h"
#include "uBenchRows.h"

#include "report/uReportText.h"

#include <QJsonArray>
#include <optional>

namespace {

constexpr double MaxCpus = 1e6;

// The chain of reads ends at the first failure, whose text TJsonFields keeps. An efficiency may be
// absent or null, because FillEfficiencies leaves some rows without one.
bool CheckRun(const QJsonValue& Value, const std::string& Where, std::string& Why) {
  TJsonFields Run(Value, Where);
  std::string Engine, Mode;
  int64_t Level = 0, Threads = 0;
  std::optional<double> Efficiency;
  QJsonValue Times;
  if (!Run.Text("engine", Engine) || !Run.Text("mode", Mode) ||
      !Run.Integer("level", 0, MaxLevel, Level) ||
      !Run.Integer("threads", MinThreadCount, MaxThreadCount, Threads) ||
      !Run.OptionalNumber("efficiency", 0, BenchMaxEfficiency, Efficiency) || !Run.Object("render_us", Times)) {
    Why = Run.Error();
    return false;
  }
  if (Mode != "banded" && Mode != "single") {
    Why = Cat(Where, ": \"mode\" '", Mode, "' is not banded or single");
    return false;
  }
  // A second reader for the nested object, so that a message names both places, as in: run 3
  // render_us: "median" is missing.
  TJsonFields Us(Times, Cat(Where, " render_us"));
  double Median = 0;
  if (!Us.Number("median", 0, BenchMaxRenderUs, Median)) {
    Why = Us.Error();
    return false;
  }
  return true;
}

// The length is checked before the loop, and entries are counted from 1 in messages.
bool CheckScaling(const QJsonArray& List, std::string& Why) {
  if (List.size() > MaxThreadCount) {
    Why = Cat("\"machine_scaling\" has more than ", std::to_string(MaxThreadCount), " entries");
    return false;
  }
  for (qsizetype i = 0; i < List.size(); ++i) {
    TJsonFields Entry(List[i], Cat("machine_scaling ", std::to_string(i + 1)));
    int64_t Threads = 0;
    double Efficiency = 0;
    if (!Entry.Integer("threads", MinThreadCount, MaxThreadCount, Threads) ||
        !Entry.Number("efficiency", 0, BenchMaxEfficiency, Efficiency)) {
      Why = Entry.Error();
      return false;
    }
  }
  return true;
}

// Each of the three figures may be missing, but Value itself must be an object: a null is refused.
bool CheckWakeFloor(const QJsonValue& Value, std::string& Why) {
  TJsonFields Wake(Value, "wake_floor_us");
  std::optional<double> One, Sequence, Threads;
  if (!Wake.OptionalNumber("one", 0, BenchMaxRenderUs, One) ||
      !Wake.OptionalNumber("sequence", 0, BenchMaxRenderUs, Sequence) ||
      !Wake.OptionalNumber("threads", MinThreadCount, MaxThreadCount, Threads)) {
    Why = Wake.Error();
    return false;
  }
  return true;
}

bool CheckContext(const QJsonValue& Value, std::string& Why) {
  TJsonFields Context(Value, "context");
  std::optional<double> Cpus;
  if (!Context.OptionalNumber("usable_cpus", 0, MaxCpus, Cpus)) {
    Why = Context.Error();
    return false;
  }
  const QJsonObject Object = Value.toObject();
  // Only an absent key is skipped; a null counts as present and fails the array test.
  if (const QJsonValue Scaling = Object.value("machine_scaling"); !Scaling.isUndefined()) {
    if (!Scaling.isArray()) {
      Why = "context: \"machine_scaling\" is not an array";
      return false;
    }
    if (!CheckScaling(Scaling.toArray(), Why))
      return false;
  }
  const QJsonValue Wake = Object.value("wake_floor_us");
  return Wake.isUndefined() || CheckWakeFloor(Wake, Why);
}

}  // namespace

bool CheckChartDocument(const QJsonObject& Root, std::string& Why) {
  // A missing "runs", or one that is not an array, gives an empty list here and passes.
  // ReadBenchJson therefore tests for the array before it calls this.
  const QJsonArray Runs = Root.value("runs").toArray();
  if (Runs.size() > MaxChartRuns) {
    Why = Cat("more than ", std::to_string(MaxChartRuns), " runs");
    return false;
  }
  for (qsizetype i = 0; i < Runs.size(); ++i)
    if (!CheckRun(Runs[i], Cat("run ", std::to_string(i + 1)), Why))
      return false;
  if (const QJsonValue Context = Root.value("context"); !Context.isUndefined() && !CheckContext(Context, Why))
    return false;
  // An absent config passes, and so does one without a pace; a config that is not an object fails.
  if (const QJsonValue Config = Root.value("config"); !Config.isUndefined()) {
    TJsonFields Fields(Config, "config");
    std::optional<double> Pace;
    if (!Fields.OptionalNumber("pace_ms", 0, BenchMaxPaceMs, Pace)) {
      Why = Fields.Error();
      return false;
    }
  }
  return true;
}
