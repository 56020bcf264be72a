/*
 * Reads the documents of single runs into TMergeRun values, groups their CPUs by model, and
 * renders the outcome as a text table or as one JSON document. ReadMergeRun fills the runs,
 * MergeModels works on them, and MergeTable and MergeJson take both results, so the two outputs
 * rest on the same medians and verdicts. Documents are input from outside: fields are read with
 * types and ranges, and the first bad one refuses the document. Inside, an unknown CPU is -1 and
 * an unknown clock 0; they turn into null or a placeholder only on output.
 */
#include "uLoadMerge.h"

#include "uLoadDocument.h"

#include "load/uLoadVerify.h"
#include "report/uReportFigures.h"
#include "report/uReportStats.h"
#include "report/uReportText.h"

#include <QJsonArray>
#include <algorithm>
#include <cstdio>
#include <map>

namespace {

// Names are read with a limit of four times this, 800, and then brought down by PrintableText, so
// a somewhat overlong name is shortened and not refused.
constexpr size_t MergeTextMax = 200;  // host and model names, as printed
constexpr double MergeMpixMax = 1e9;  // far beyond any CPU
// 100 GHz, and below it about 317 years: upper bounds handed to the field reader, not expected
// values.
constexpr double MergeMhzMax = 1e5;
constexpr double MergeSecondsMax = 1e10;

// Sorts a copy, so the caller's order stays. Callers see to it that the list is not empty:
// MedianClock tests for that, a model's group has at least one CPU, and a run that was read has at
// least one worker.
double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  return Percentile(Values, 50);
}

// Where ends in a dot so that a field's name can follow it, as in "summary.cpus[3].cpu". The first
// bad field ends the reading with Error set.
bool ReadCpu(const QJsonObject& Object, const std::string& Where, const std::string& RunModel, TMergeCpu& Cpu,
             std::string& Error) {
  const TFieldReader R{Object, Where, Error};
  bool HasClock = false;
  if (!R.Cpu("cpu", Cpu.Cpu) || !R.Number("mpix_per_s", 0, MergeMpixMax, Cpu.MpixPerSecond) ||
      !R.OptionalNumber("clock_mhz_median", 0, MergeMhzMax, Cpu.ClockMhz, HasClock))
    return false;
  // 0 is the mark for "not measured" that MedianClock, Mhz and Known look for.
  if (!HasClock)
    Cpu.ClockMhz = 0;
  // The run's model is the default, and only a string in the entry replaces it. A null or a
  // missing key keeps the default; a number or an object is an error.
  Cpu.Model = RunModel;
  const QJsonValue Model = Object.value("model");
  if (Model.isString()) {
    if (!R.Text("model", 4 * MergeTextMax, Cpu.Model))
      return false;
    // The model is the key MergeModels groups by. The run's model went through the same call, so
    // one name ends up in one group whichever of the two places it came from.
    Cpu.Model = PrintableText(Cpu.Model, MergeTextMax);
  } else if (!Model.isNull() && !Model.isUndefined()) {
    return R.Fail("model", "not a string or null");
  }
  return true;
}

// Collects each accused CPU once, in the order of first appearance: 5, 5, 7 gives 5, 7. An
// unsettled one, -1, is kept once like any other.
bool ReadWrongCpus(const QJsonArray& Errors, TMergeRun& Run, std::string& Error) {
  for (qsizetype i = 0; i < Errors.size(); ++i) {
    const std::string Where = Cat("errors[", std::to_string(i), "]");
    if (!Errors[i].isObject()) {
      Error = Cat(Where, ": not an object");
      return false;
    }
    const TFieldReader R{Errors[i].toObject(), Cat(Where, "."), Error};
    bool Injected = false;
    int32_t Cpu = -1;
    if (!R.Bool("injected", Injected) || !R.Cpu("wrong_cpu", Cpu))
      return false;
    // The self-test's own flip must not accuse a CPU. Its entry still has to be well formed, since
    // both fields are read before this test.
    if (!Injected && std::find(Run.WrongCpus.begin(), Run.WrongCpus.end(), Cpu) == Run.WrongCpus.end())
      Run.WrongCpus.push_back(Cpu);
  }
  return true;
}

// The list {5, -1} gives "CPU 5, a CPU not settled".
std::string CpuList(const std::vector<int32_t>& Cpus) {
  std::string Text;
  for (const int32_t Cpu : Cpus)
    Text += Cat(Text.empty() ? "" : ", ", Cpu >= 0 ? Cat("CPU ", std::to_string(Cpu)) : "a CPU not settled");
  return Text;
}

// The arguments go straight to snprintf, so they must match the pattern and strings must be passed
// as c_str(). A result longer than 511 characters is cut there.
template <typename... TArgs>
std::string Format(const char* Pattern, TArgs... Args) {
  char Text[512];
  std::snprintf(Text, sizeof Text, Pattern, Args...);
  return Text;
}

std::string Mhz(double Value) { return Value > 0 ? Format("%.0f", Value) : "-"; }

// Here 0 stands for unknown, so a plain double is enough; a default QJsonValue is null.
QJsonValue Known(double Value, int Digits) { return Value > 0 ? QJsonValue(Rounded(Value, Digits)) : QJsonValue(); }

}  // namespace

// A median, so that one slow CPU does not hide in it or drag it down: 100, 100 and 40 give 100,
// where the mean would be 80.
double TMergeRun::MedianMpix() const {
  std::vector<double> Values;
  for (const TMergeCpu& C : Cpus)
    Values.push_back(C.MpixPerSecond);
  return Median(Values);
}

// On a tie the first CPU in the document's order wins. The pointer leads into Cpus and holds only
// as long as that vector is not changed.
const TMergeCpu* TMergeRun::Slowest() const {
  const auto It = std::min_element(Cpus.begin(), Cpus.end(), [](const TMergeCpu& A, const TMergeCpu& B) {
    return A.MpixPerSecond < B.MpixPerSecond;
  });
  return It == Cpus.end() ? nullptr : &*It;
}

// CPUs without a clock are left out, since their 0 would pull the median down: 3000, 3000, 0 and 0
// give 3000, not a value made from zeros.
double TMergeRun::MedianClock() const {
  std::vector<double> Values;
  for (const TMergeCpu& C : Cpus)
    if (C.ClockMhz > 0)
      Values.push_back(C.ClockMhz);
  return Values.empty() ? 0 : Median(Values);
}

// The first condition that holds wins, the gravest first, so a run with mismatches that was also
// interrupted reports only the mismatches. MergeJson still writes the interrupted and throttled
// flags on their own.
std::string TMergeRun::Verdict() const {
  if (Mismatches > 0)
    return Cat("MISMATCH: ", CpuList(WrongCpus), " computed wrong");
  if (SelfTestRun && !SelfTestCaught)
    return "SELF-TEST MISSED: the check cannot be trusted";
  if (Interrupted)
    return "interrupted";
  if (Throttled)
    return "ok, throttled";
  return "ok";
}

// Run must come in fresh: its CPUs are appended to what is there. After a false return it may be
// half filled and is of no use.
bool ReadMergeRun(const QJsonObject& Document, TMergeRun& Run, std::string& Error) {
  const TFieldReader Top{Document, "", Error};
  QJsonObject Context, Summary;
  QJsonArray Cpus, Errors;
  if (!Top.Child("context", Context) || !Top.Child("summary", Summary) || !Top.Array("errors", Errors))
    return false;
  const TFieldReader C{Context, "context.", Error};
  if (!C.Text("host", 4 * MergeTextMax, Run.Host) || !C.Text("cpu_model", 4 * MergeTextMax, Run.Model))
    return false;
  // This has to happen before the CPUs are read, because ReadCpu copies Run.Model into entries
  // that have no model of their own.
  Run.Host = PrintableText(Run.Host, MergeTextMax);
  Run.Model = PrintableText(Run.Model, MergeTextMax);
  const TFieldReader S{Summary, "summary.", Error};
  double Seconds = 0;
  int32_t Workers = 0;
  // Requiring at least one worker, together with the comparison of counts below, ensures that an
  // accepted run has a CPU. The bound on errors is 2^53, up to which a JSON number is exact.
  if (!S.Number("seconds", 0, MergeSecondsMax, Seconds) || !S.Int32("workers", 1, 8192, Workers) ||
      !S.Integer("errors", 0, int64_t(1) << 53, Run.Mismatches) || !S.Bool("interrupted", Run.Interrupted) ||
      !S.Bool("throttled", Run.Throttled) || !S.Array("cpus", Cpus))
    return false;
  Run.Minutes = Seconds / 60;
  // The document states the number twice, and a disagreement means that entries are missing or
  // added: 8 workers with 7 entries are refused.
  if (Cpus.size() != Workers)
    return S.Fail("cpus", Cat("holds ", std::to_string(Cpus.size()), " CPUs, not the ", std::to_string(Workers),
                              " workers"));
  for (qsizetype i = 0; i < Cpus.size(); ++i) {
    const std::string Where = Cat("summary.cpus[", std::to_string(i), "]");
    if (!Cpus[i].isObject()) {
      Error = Cat(Where, ": not an object");
      return false;
    }
    TMergeCpu Cpu;
    if (!ReadCpu(Cpus[i].toObject(), Cat(Where, "."), Run.Model, Cpu, Error))
      return false;
    Run.Cpus.push_back(Cpu);
  }
  // The key is optional, and its presence says that a self-test ran. A malformed one refuses the
  // document and is not taken for "no self-test".
  if (Summary.contains("self_test")) {
    QJsonObject Self;
    if (!S.Child("self_test", Self) || !TFieldReader{Self, "summary.self_test.", Error}.Bool("caught", Run.SelfTestCaught))
      return false;
    Run.SelfTestRun = true;
  }
  if (!ReadWrongCpus(Errors, Run, Error))
    return false;
  // Without this a MISMATCH verdict would name no CPU. Only an empty list is refused, not a
  // shorter one: 10 mismatches with one listed pass, and so does a single unsettled -1.
  if (Run.Mismatches > 0 && Run.WrongCpus.empty())
    return S.Fail("errors", "counts mismatches the document does not list");
  return true;
}

// Groups by the exact model text over all runs. The map keeps the models in the order of their
// names, so their order does not depend on that of the runs.
std::vector<TMergeModel> MergeModels(const std::vector<TMergeRun>& Runs, size_t Count) {
  std::map<std::string, std::vector<TMergeSlowCpu>> ByModel;
  for (const TMergeRun& Run : Runs)
    for (const TMergeCpu& Cpu : Run.Cpus)
      ByModel[Cpu.Model].push_back(TMergeSlowCpu{Run.Host, Cpu.Cpu, Cpu.MpixPerSecond, 0});
  std::vector<TMergeModel> Models;
  for (auto& [Model, Cpus] : ByModel) {
    TMergeModel M;
    M.Model = Model;
    M.Cpus = int64_t(Cpus.size());
    std::vector<double> Values;
    for (const TMergeSlowCpu& C : Cpus)
      Values.push_back(C.MpixPerSecond);
    // Taken over all CPUs of the model, before the list is cut to Count.
    M.MedianMpix = Median(Values);
    // Stable, so equally fast CPUs stay in the order of the runs and, within a run, of its
    // workers.
    std::stable_sort(Cpus.begin(), Cpus.end(),
                     [](const TMergeSlowCpu& A, const TMergeSlowCpu& B) { return A.MpixPerSecond < B.MpixPerSecond; });
    for (size_t i = 0; i < Cpus.size() && i < Count; ++i) {
      TMergeSlowCpu Slow = Cpus[i];
      // A CPU at 90 against a median of 120 gets 0.75. A median of 0 gives 0 and avoids the
      // division.
      Slow.Ratio = M.MedianMpix > 0 ? Slow.MpixPerSecond / M.MedianMpix : 0;
      M.Slowest.push_back(Slow);
    }
    Models.push_back(std::move(M));
  }
  return Models;
}

// The widths in the heading and in the rows must be changed together. They are minimums: a longer
// name pushes its row to the right. The verdict has no width and so stands last.
std::string MergeTable(const std::vector<TMergeRun>& Runs, const std::vector<TMergeModel>& Models) {
  std::string Text = Format("%-16s %-24s %5s %8s %12s %20s %9s %10s  %s\n", "host", "cpu model", "cpus", "minutes",
                            "Mpix/s/cpu", "slowest cpu", "clock MHz", "mismatches", "verdict");
  for (const TMergeRun& Run : Runs) {
    const TMergeCpu* Slow = Run.Slowest();
    const std::string Slowest =
        Slow == nullptr ? "-" : Format("%.1f (%s)", Slow->MpixPerSecond, CpuName(Slow->Cpu).c_str());
    Text += Format("%-16s %-24s %5zu %8.1f %12.1f %20s %9s %10lld  %s\n", Run.Host.c_str(), Run.Model.c_str(),
                   Run.Cpus.size(), Run.Minutes, Run.MedianMpix(), Slowest.c_str(), Mhz(Run.MedianClock()).c_str(),
                   (long long)Run.Mismatches, Run.Verdict().c_str());
  }
  for (const TMergeModel& M : Models) {
    std::string Slowest;
    for (const TMergeSlowCpu& C : M.Slowest)
      Slowest += Format("%s%s %s %.1f (%.0f %%)", Slowest.empty() ? "" : ", ", C.Host.c_str(), CpuName(C.Cpu).c_str(),
                        C.MpixPerSecond, 100 * C.Ratio);
    // Slowest is appended outside Format, so the length of the joined list is not bound by that
    // buffer.
    Text += Format("slowest %s (%lld CPUs, median %.1f Mpix/s): ", M.Model.c_str(), (long long)M.Cpus, M.MedianMpix) +
            Slowest + "\n";
  }
  int64_t Mismatches = 0;
  for (const TMergeRun& Run : Runs)
    Mismatches += Run.Mismatches;
  Text += Format("%zu runs, %lld mismatches\n", Runs.size(), (long long)Mismatches);
  return Text;
}

// The same figures as the table, with each run's CPUs in addition. Unknown CPUs become null, also
// in "wrong_cpus", where null means that a mismatch was not settled on one CPU.
QJsonObject MergeJson(const std::vector<TMergeRun>& Runs, const std::vector<TMergeModel>& Models,
                      const std::vector<TMergeRefusal>& Refused) {
  QJsonArray RunsJson, ModelsJson, RefusedJson;
  int64_t Mismatches = 0;
  for (const TMergeRun& Run : Runs) {
    Mismatches += Run.Mismatches;
    QJsonArray Cpus, Wrong;
    for (const TMergeCpu& C : Run.Cpus)
      Cpus.append(QJsonObject{{"cpu", C.Cpu >= 0 ? QJsonValue(C.Cpu) : QJsonValue()},
                              {"model", QString::fromStdString(C.Model)},
                              {"mpix_per_s", Rounded(C.MpixPerSecond, 1)},
                              {"clock_mhz_median", Known(C.ClockMhz, 0)}});
    for (const int32_t Cpu : Run.WrongCpus)
      Wrong.append(Cpu >= 0 ? QJsonValue(Cpu) : QJsonValue());
    const TMergeCpu* Slow = Run.Slowest();
    RunsJson.append(QJsonObject{
        {"file", QString::fromStdString(Run.File)},
        {"host", QString::fromStdString(Run.Host)},
        {"cpu_model", QString::fromStdString(Run.Model)},
        {"cpus", int(Run.Cpus.size())},
        {"minutes", Rounded(Run.Minutes, 2)},
        {"mpix_per_s_per_cpu_median", Rounded(Run.MedianMpix(), 1)},
        {"slowest_cpu", Slow == nullptr ? QJsonValue() : QJsonValue(QJsonObject{
                                                             {"cpu", Slow->Cpu >= 0 ? QJsonValue(Slow->Cpu) : QJsonValue()},
                                                             {"mpix_per_s", Rounded(Slow->MpixPerSecond, 1)}})},
        {"clock_mhz_median", Known(Run.MedianClock(), 0)},
        {"mismatches", double(Run.Mismatches)},
        {"wrong_cpus", Wrong},
        {"interrupted", Run.Interrupted},
        {"throttled", Run.Throttled},
        {"verdict", QString::fromStdString(Run.Verdict())},
        {"per_cpu", Cpus},
    });
  }
  for (const TMergeModel& M : Models) {
    QJsonArray Slowest;
    for (const TMergeSlowCpu& C : M.Slowest)
      Slowest.append(QJsonObject{{"host", QString::fromStdString(C.Host)},
                                 {"cpu", C.Cpu >= 0 ? QJsonValue(C.Cpu) : QJsonValue()},
                                 {"mpix_per_s", Rounded(C.MpixPerSecond, 1)},
                                 {"ratio_to_median", Rounded(C.Ratio, 3)}});
    ModelsJson.append(QJsonObject{{"model", QString::fromStdString(M.Model)},
                                  {"cpus", double(M.Cpus)},
                                  {"mpix_per_s_per_cpu_median", Rounded(M.MedianMpix, 1)},
                                  {"slowest", Slowest}});
  }
  // Refused documents are listed with their reason but add nothing to the mismatch total, which
  // counts only the runs that could be read.
  for (const TMergeRefusal& R : Refused)
    RefusedJson.append(QJsonObject{{"file", QString::fromStdString(R.File)}, {"problem", QString::fromStdString(R.Problem)}});
  return QJsonObject{{"program", "corebounce-load --merge"},
                     {"runs", RunsJson},
                     {"models", ModelsJson},
                     {"refused", RefusedJson},
                     {"mismatches", double(Mismatches)}};
}
