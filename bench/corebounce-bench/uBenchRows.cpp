/*
 * Turns a measured row into a JSON object and back. Both directions use the same keys, so a key
 * renamed on one side must be renamed on the other. Reading goes from the plain fields to the
 * nested time summaries and then the processor list, and the first failure ends it with one
 * message that names the row. Written figures are rounded, so a row read back can differ slightly
 * from the one measured.
 */
#include "uBenchRows.h"

#include "uBenchFields.h"
#include "uBenchOptions.h"

#include "report/uReportFigures.h"
#include "report/uReportText.h"

#include <QJsonArray>

namespace {

// Key's min, median, p95 and max, in that order.
bool ReadTimes(TJsonFields& Row, const char* Key, const std::string& Where, TTimeSummary& Us, std::string& Why) {
  QJsonValue Value;
  if (!Row.Object(Key, Value)) {
    Why = Row.Error();
    return false;
  }
  // The nested object gets its own name for messages, so with Where "run 3" an error inside it
  // speaks of "run 3 render_us".
  TJsonFields Times(Value, Cat(Where, " ", Key));
  if (!Times.Number("min", 0, BenchMaxRenderUs, Us.Min) || !Times.Number("median", 0, BenchMaxRenderUs, Us.Median) ||
      !Times.Number("p95", 0, BenchMaxRenderUs, Us.P95) || !Times.Number("max", 0, BenchMaxRenderUs, Us.Max)) {
    Why = Times.Error();
    return false;
  }
  // Equal neighbours pass, as in a row of a single timed frame, where all four are the same.
  if (!(Us.Min <= Us.Median && Us.Median <= Us.P95 && Us.P95 <= Us.Max)) {
    Why = Cat(Where, ": ", Key, " min, median, p95 and max are not in order");
    return false;
  }
  return true;
}

// As ReadTimes, for a summary that only some rows have: absent or null
// leaves Us empty.
bool ReadOptionalTimes(const QJsonValue& Run, TJsonFields& Row, const char* Key, const std::string& Where,
                       std::optional<TTimeSummary>& Us, std::string& Why) {
  // Looked up directly, because Row.Object would turn a missing key into an error. If Run is not
  // an object, toObject gives an empty one and the key counts as absent.
  const QJsonValue Value = Run.toObject().value(Key);
  if (Value.isUndefined() || Value.isNull())
    return true;
  // Read into a local first, so a summary that fails halfway leaves Us empty.
  TTimeSummary Read;
  if (!ReadTimes(Row, Key, Where, Read, Why))
    return false;
  Us = Read;
  return true;
}

QJsonObject TimesJson(const TTimeSummary& Us) {
  return QJsonObject{
      {"min", Rounded(Us.Min, 2)},
      {"median", Rounded(Us.Median, 2)},
      {"p95", Rounded(Us.P95, 2)},
      {"max", Rounded(Us.Max, 2)},
  };
}

// Needs Run.Threads to be set already, since it bounds the list's length. A shorter or empty list
// is accepted: the sweep lists only workers that have a planned processor.
bool ReadProcessors(TJsonFields& Row, const std::string& Where, TBenchRun& Run, std::string& Why) {
  QJsonValue Value;
  if (!Row.Array("processors", Value)) {
    Why = Row.Error();
    return false;
  }
  const QJsonArray List = Value.toArray();
  if (List.size() > Run.Threads) {
    Why = Cat(Where, ": more processors than the row's ", std::to_string(Run.Threads), " workers");
    return false;
  }
  for (const QJsonValue& P : List) {
    // toInt(-1) gives -1 for a number that is not a whole int, so 2.5 fails the comparison (2.5
    // against -1). A real -1 passes it and is caught by the test for below zero.
    if (!P.isDouble() || P.toDouble() != double(P.toInt(-1)) || P.toInt() < 0 || P.toInt() > BenchMaxProcessor) {
      Why = Cat(Where, ": \"processors\" holds something other than CPU numbers 0 .. ",
                std::to_string(BenchMaxProcessor));
      return false;
    }
    Run.Processors.push_back(P.toInt());
  }
  return true;
}

}  // namespace

QJsonObject RunJson(const TBenchRun& R) {
  QJsonObject Run{
      {"engine", JsonText(R.Engine)},
      {"mode", JsonText(R.Mode)},
      {"pace_ms", R.PaceMs},
      {"level", R.Level},
      {"objects", R.Objects},
      {"threads", R.Threads},
      {"pinned", R.Pinned},
      {"hard_pinned", R.HardPinned},
      {"processors", JsonNumbers(R.Processors)},
      {"frames", double(R.Frames)},
      {"render_us", TimesJson(R.RenderUs)},
      {"fps", Rounded(R.Fps, 1)},
      {"pixels_per_frame", Rounded(R.PixelsPerFrame, 0)},
      {"mpix_per_s", Rounded(R.MpixPerS, 1)},
      {"efficiency", R.Efficiency ? QJsonValue(Rounded(*R.Efficiency, 3)) : QJsonValue()},
  };
  // These three keys are left out when there is no value, whereas efficiency is always written, as
  // null if empty.
  if (R.CpuUsPerFrame)
    Run.insert("cpu_us_per_frame", Rounded(*R.CpuUsPerFrame, 2));
  if (R.BandStartUs)
    Run.insert("band_start_us", TimesJson(*R.BandStartUs));
  if (R.LongestBandUs)
    Run.insert("longest_band_us", TimesJson(*R.LongestBandUs));
  return Run;
}

bool RunFromJson(const QJsonValue& Value, const std::string& Where, TBenchRun& Run, std::string& Why) {
  TBenchRun R;
  TJsonFields Row(Value, Where);
  int64_t Pace = 0, Level = 0, Objects = 0, Threads = 0;
  // The chain stops at the first field that fails, so Row.Error() is about that one.
  const bool Read = Row.Text("engine", R.Engine) && Row.Text("mode", R.Mode) &&
                    Row.Integer("pace_ms", 0, BenchMaxPaceMs, Pace) &&
                    Row.Integer("level", 0, MaxLevel, Level) &&
                    Row.Integer("objects", 0, INT32_MAX, Objects) &&
                    Row.Integer("threads", MinThreadCount, MaxThreadCount, Threads) &&
                    Row.Flag("pinned", R.Pinned) && Row.Flag("hard_pinned", R.HardPinned) &&
                    Row.Integer("frames", 0, BenchMaxFrames, R.Frames) && Row.Number("fps", 0, BenchMaxRate, R.Fps) &&
                    Row.Number("pixels_per_frame", 0, BenchMaxRate, R.PixelsPerFrame) &&
                    Row.Number("mpix_per_s", 0, BenchMaxRate, R.MpixPerS) &&
                    Row.OptionalNumber("efficiency", 0, BenchMaxEfficiency, R.Efficiency) &&
                    Row.OptionalNumber("cpu_us_per_frame", 0, BenchMaxCpuUs, R.CpuUsPerFrame);
  if (!Read) {
    Why = Row.Error();
    return false;
  }
  if (R.Mode != "banded" && R.Mode != "single") {
    Why = Cat(Where, ": \"mode\" '", R.Mode, "' is not banded or single");
    return false;
  }
  // The values were range-checked as 64-bit numbers before being narrowed; Threads must be stored
  // before ReadProcessors runs below.
  R.PaceMs = int32_t(Pace);
  R.Level = int32_t(Level);
  R.Objects = int32_t(Objects);
  R.Threads = int32_t(Threads);
  if (!ReadTimes(Row, "render_us", Where, R.RenderUs, Why) ||
      !ReadOptionalTimes(Value, Row, "band_start_us", Where, R.BandStartUs, Why) ||
      !ReadOptionalTimes(Value, Row, "longest_band_us", Where, R.LongestBandUs, Why) ||
      !ReadProcessors(Row, Where, R, Why))
    return false;
  // Run is assigned only here, so the caller's row is unchanged after any failure.
  Run = std::move(R);
  return true;
}

QString JsonText(const std::string& S) { return QString::fromStdString(S); }

QJsonArray JsonNumbers(const std::vector<int32_t>& Values) {
  QJsonArray Array;
  for (const int32_t V : Values)
    Array.append(V);
  return Array;
}
