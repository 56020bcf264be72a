/*
 * Turns one load run, its options and its results, into a single JSON document. LoadJson calls one
 * builder per section, and the builders share the small converters at the top, which settle how an
 * unknown CPU, a missing reading or a large integer appears. Options and results are only read.
 * Per-worker arrays follow the worker index, which is also the index in Totals, so an entry of a
 * sample and an entry of the summary with the same "worker" belong together.
 */
#include "uLoadJson.h"

#include "report/uReportFigures.h"
#include "render/uKernels.h"

#include <QJsonArray>
#include <cmath>

namespace {

// A JSON number holds integers exactly only up to 2^53.
QJsonValue Whole(uint64_t Value) {
  // 2^53 itself is still written as a number; 2^53 + 1 has no double of its own, so from there on
  // the value becomes a decimal string. A reader of such a field has to accept both forms.
  return Value <= (uint64_t(1) << 53) ? QJsonValue(double(Value)) : QJsonValue(QString::number(qulonglong(Value)));
}

// Any negative number means that no CPU is known. CPU 0 is a real CPU and stays 0.
QJsonValue Cpu(int32_t Cpu) { return Cpu >= 0 ? QJsonValue(Cpu) : QJsonValue(QJsonValue::Null); }

// A reading the kernel or the measurement did not give is null, never left out.
QJsonValue Known(const std::optional<double>& Value, int Digits = 1) {
  // The optional is tested, not the value in it, so a measured 0 stays 0.
  return Value ? QJsonValue(Rounded(*Value, Digits)) : QJsonValue(QJsonValue::Null);
}
// The overload for counts: no rounding to digits, and the conversion to double is exact up to
// 2^53.
QJsonValue Known(const std::optional<int64_t>& Value) {
  return Value ? QJsonValue(double(*Value)) : QJsonValue(QJsonValue::Null);
}

// A worker that did not slow gets null in place of the whole object, so a reader tests one field
// before it looks at the two windows.
QJsonValue SlowdownJson(const TCpuSlowdown& D) {
  if (!D.Slowed)
    return QJsonValue(QJsonValue::Null);
  // One shape for both windows, so the first and the slowest can be compared field by field. Wait,
  // steal and clock may be null in either of them.
  auto Window = [](const TLoadCpuSample& S) {
    return QJsonObject{{"mpix_per_s", Rounded(S.Mpix, 1)},     {"busy_percent", Rounded(S.Busy, 1)},
                       {"wait_percent", Known(S.Wait)},         {"steal_percent", Known(S.Steal)},
                       {"clock_mhz", Known(S.ClockMhz, 0)}};
  };
  return QJsonObject{{"start_s", D.WorstStart},
                     {"ratio_to_first", Rounded(D.Ratio, 3)},
                     {"cause", SlowCauseKey(D.Cause)},
                     {"first", Window(D.First)},
                     {"slowest", Window(D.Worst)}};
}

// The seed goes through Whole because it may use all 64 bits. The kernel is the one held in the
// options, while ReplayJson asks ActiveKernel().
QJsonObject OptionsJson(const TLoadOptions& O) {
  return QJsonObject{
      {"duration_s", double(O.DurationSeconds)},
      {"threads", O.Threads},
      {"load", O.Load},
      {"level", O.Level},
      {"pattern", O.Pattern},
      {"seed", Whole(O.Seed)},
      {"pin", O.Pin},
      {"kernel", KernelName(O.Kernel)},
      {"verify", O.Verify},
      {"stop_on_error", O.StopOnError},
      {"self_test", O.SelfTest},
      {"telemetry", O.Telemetry},
  };
}

// Totals is indexed with the sample's worker index, so it must have at least as many entries as
// the Workers of each sample.
QJsonArray SamplesJson(const TLoadResults& R) {
  QJsonArray Samples;
  for (size_t i = 0; i < R.Samples.Count(); ++i) {
    const TLoadSample& S = R.Samples[i];
    QJsonArray Cpus;
    for (size_t w = 0; w < S.Workers.size(); ++w) {
      const TLoadCpuSample& C = S.Workers[w];
      // The CPU is given only for a pinned worker; an unpinned one passes -1 and gets null,
      // whatever Totals holds. SummaryJson writes T.Cpu as it is and puts the pinned flag beside
      // it.
      Cpus.append(QJsonObject{{"worker", int(w)},
                              {"cpu", Cpu(R.Totals[w].Pinned ? R.Totals[w].Cpu : -1)},
                              {"mpix_per_s", Rounded(C.Mpix, 1)},
                              {"busy_percent", Rounded(C.Busy, 1)},
                              {"wait_percent", Known(C.Wait)},
                              {"steal_percent", Known(C.Steal)},
                              {"clock_mhz", Known(C.ClockMhz, 0)},
                              {"cpufreq_mhz", Known(C.CpufreqMhz, 0)},
                              {"temperature_c", Known(C.TemperatureC)}});
    }
    Samples.append(QJsonObject{{"t_s", Rounded(S.Seconds, 3)},
                               {"span_s", Rounded(S.Span, 3)},
                               {"fps", Rounded(S.Fps, 1)},
                               {"mpix_per_s", Rounded(S.Mpix, 1)},
                               {"errors", double(S.Errors)},
                               {"cpus", Cpus}});
  }
  return Samples;
}

QJsonObject SummaryJson(const TLoadResults& R) {
  QJsonArray Cpus;
  double Mpix = 0;
  for (size_t w = 0; w < R.Totals.size(); ++w) {
    const TLoadWorkerTotal& T = R.Totals[w];
    // Summed from the unrounded rates and rounded once at the end: three workers at 10.04 give
    // 30.1, while adding their rounded rates would give 30.0.
    Mpix += R.WorkerMpixPerSecond(w);
    // An empty model name becomes null, which ReadCpu takes as "use the run's model".
    // WorkerPercent gets a pointer to the seconds field, so wait and steal share one computation.
    Cpus.append(QJsonObject{{"worker", int(w)},
                            {"cpu", Cpu(T.Cpu)},
                            {"pinned", T.Pinned},
                            {"bands", double(T.Bands)},
                            {"mpix_per_s", Rounded(R.WorkerMpixPerSecond(w), 1)},
                            {"busy_percent", Rounded(R.WorkerBusyPercent(w), 1)},
                            {"cpu_s", Rounded(T.CpuSeconds, 3)},
                            {"checks", double(T.Checks)},
                            {"checked", double(T.Checked)},
                            {"errors", double(T.Errors)},
                            {"model", T.Model.empty() ? QJsonValue(QJsonValue::Null) : QString::fromStdString(T.Model)},
                            {"clock_mhz_min", Known(T.ClockMinMhz, 0)},
                            {"clock_mhz_median", Known(T.ClockMedianMhz, 0)},
                            {"cpufreq_max_mhz", Known(T.MaxMhz, 0)},
                            {"temperature_max_c", Known(T.TemperatureMaxC)},
                            {"thermal_throttle_events", Known(T.ThrottleEvents)},
                            {"wait_percent", Known(R.WorkerPercent(w, &TLoadWorkerTotal::WaitSeconds))},
                            {"steal_percent", Known(R.WorkerPercent(w, &TLoadWorkerTotal::StealSeconds))},
                            {"pixels_per_cycle", Known(T.PixelsPerCycle, 4)},
                            {"model_pixels_per_cycle", Known(T.PerCycle.ModelMedian, 4)},
                            {"per_cycle_outlier", T.PerCycle.Outlier},
                            {"slowed", SlowdownJson(T.Slowdown.Result())}});
  }
  // The frame rate divides by Span(), not by the "seconds" written above it, so the quotient of
  // the two written fields can differ from it. The "throttled" field comes from the throughput of
  // the run and "any_cpu_slowed" from the single CPUs; they are separate verdicts.
  QJsonObject Summary{
      {"seconds", Rounded(R.Seconds, 3)},
      {"interrupted", R.Interrupted},
      {"workers", R.Workers},
      {"pictures_side_by_side", R.Slots},
      {"frames", Rounded(R.Frames, 1)},
      {"fps", Rounded(R.Frames / R.Span(), 1)},
      {"mpix_per_s", Rounded(Mpix, 1)},
      {"batches", double(R.Batches)},
      {"errors", double(R.Errors)},
      {"longest_unchecked_s", Rounded(R.LongestUncheckedSeconds, 3)},
      {"throttled", R.Throughput.Result().Throttled},
      {"slowest_window", QJsonObject{{"start_s", R.Throughput.Result().WorstStart},
                                     {"ratio_to_first", Rounded(R.Throughput.Result().WorstRatio, 3)}}},
      {"any_cpu_slowed", R.AnyCpuSlowed()},
      {"threads_left", R.ThreadsLeft},
      {"telemetry_cpu_percent", Rounded(R.TelemetryPercent(), 3)},
      {"cpus", Cpus},
  };
  // The key exists only when a self-test ran. ReadMergeRun takes its mere presence as the sign of
  // that, so it must not be written otherwise, not even as null.
  if (R.SelfTestRun)
    Summary.insert("self_test", QJsonObject{{"caught", R.SelfTestCaught},
                                            {"latency_s", Rounded(R.SelfTestLatency, 3)},
                                            {"line", QString::fromStdString(R.SelfTestLine)}});
  return Summary;
}

// Padded to eight digits, so 255 gives "000000ff" and values line up when compared by eye.
QString Hex(uint32_t Value) { return QString::asprintf("%08x", Value); }
// A string keeps all 64 bits; as a JSON number a hash above 2^53 would lose its low ones.
QString Hex64(uint64_t Value) { return QString::asprintf("%016llx", static_cast<unsigned long long>(Value)); }

// What --replay needs to render the mismatch's band again: the scene (the
// layout follows from the workers), the batch and the band, the kernels.
QJsonObject ReplayJson(const TLoadOptions& O, const TLoadMismatch& M) {
  // Seed and batch must come back exactly, hence Whole; the hashes are there to compare a new
  // rendering with.
  return QJsonObject{
      {"seed", Whole(O.Seed)},   {"workers", O.Threads}, {"level", O.Level},
      {"pattern", O.Pattern},    {"batch", Whole(M.Batch)}, {"picture", M.Slot},
      {"band", M.Band},          {"bands", M.Bands},     {"kernel", KernelName(ActiveKernel())},
      {"hash", Hex64(M.OwnerHash)}, {"check_hash", Hex64(M.CheckHash)},
  };
}

// EndRow is one past the band's last row, while the document gives both ends inclusive: rows 64 up
// to 128 are written as [64, 127]. Injected mismatches are listed too, marked by their flag, and
// ReadWrongCpus skips them by it.
QJsonArray ErrorsJson(const TLoadOptions& O, const TLoadResults& R) {
  QJsonArray Errors;
  for (const TLoadMismatch& M : R.Mismatches)
    Errors.append(QJsonObject{
        {"t_s", Rounded(M.Seconds, 3)},
        {"frame", double(M.Frame)},
        {"band", M.Band},
        {"bands", M.Bands},
        {"rows", QJsonArray{M.FirstRow, M.EndRow - 1}},
        {"x", M.Pixel.X},
        {"y", M.Pixel.Y},
        {"value", Hex(M.Pixel.A)},
        {"cpu", Cpu(M.OwnerCpu)},
        {"worker", M.OwnerWorker},
        {"check_value", Hex(M.Pixel.B)},
        {"check_cpu", Cpu(M.CheckerCpu)},
        {"check_worker", M.CheckerWorker},
        {"third_value", Hex(M.ThirdValue)},
        {"third_cpu", Cpu(M.ThirdCpu)},
        {"wrong_cpu", Cpu(WrongCpu(M))},
        {"injected", M.Injected},
        {"line", QString::fromStdString(MismatchLine(M))},
        {"replay", ReplayJson(O, M)},
    });
  return Errors;
}

}  // namespace

// ReadMergeRun reads "context", "summary" and "errors" back by these names, so renaming a key it
// uses makes --merge refuse new documents.
QJsonDocument LoadJson(const QJsonObject& Context, const TLoadOptions& Options, const TLoadResults& Results) {
  return QJsonDocument(QJsonObject{
      {"program", "corebounce-load"},
      {"context", Context},
      {"options", OptionsJson(Options)},
      {"samples", SamplesJson(Results)},
      {"summary", SummaryJson(Results)},
      {"errors", ErrorsJson(Options, Results)},
  });
}
