/*
 * Turns the results of a load run into plain text: the report and the warnings that close it.
 * LoadReport makes one pass over R.Totals, printing a row per worker while it gathers the figures
 * for the total row, then adds the verification summary, the sensor line if telemetry is on, and
 * LoadWarnings. Figures that may be unknown stay std::optional until they are printed, so a
 * missing reading shows as "-" or "not known", or is left out, and is not mistaken for zero. No
 * state is kept between calls.
 */
#include "uLoadTable.h"

#include "scene/uScene.h"
#include "render/uKernels.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

// Pattern must match the argument types, as with printf, so strings go in through c_str(). The
// result holds at most 255 characters; snprintf cuts what is longer.
template <typename... TArgs>
std::string Format(const char* Pattern, TArgs... Args) {
  char Text[256];
  std::snprintf(Text, sizeof Text, Pattern, Args...);
  return Text;
}

// "-" where a figure is not known.
std::string Figure(const std::optional<double>& Value, const char* Pattern = "%.0f") {
  return Value ? Format(Pattern, *Value) : "-";
}

// The columns of a row that can be unknown; an empty one is printed as "-".
struct TRowTelemetry {
  std::optional<double> ClockMin, ClockMedian, Wait, Steal;
};

std::string Row(const std::string& Cpu, const std::string& Worker, int64_t Bands, double Mpix, double Busy,
                int64_t Checked, int64_t Errors, const TRowTelemetry& T) {
  // The widths here must stay equal to those of the heading in LoadReport, or the columns no
  // longer line up. int64_t is cast because %lld needs a long long on every platform. The strings
  // made by Figure live until the whole expression ends, so their c_str() is still valid inside
  // Format.
  return Format("%-7s %6s %12lld %10.1f %7.1f %8lld %7lld %8s %8s %7s %7s\n", Cpu.c_str(), Worker.c_str(),
                (long long)Bands, Mpix, Busy, (long long)Checked, (long long)Errors, Figure(T.ClockMin).c_str(),
                Figure(T.ClockMedian).c_str(), Figure(T.Wait, "%.1f").c_str(), Figure(T.Steal, "%.1f").c_str());
}

// Takes a copy because nth_element reorders it. With an even count this is the upper of the two
// middle values, not their mean: 10, 20, 30, 40 gives element 2, which is 30.
std::optional<double> MedianOf(std::vector<double> Values) {
  if (Values.empty())
    return std::nullopt;
  std::nth_element(Values.begin(), Values.begin() + ptrdiff_t(Values.size() / 2), Values.end());
  return Values[Values.size() / 2];
}

// "waited for the CPU 51 % of the time, 0 % at first"
std::string Change(const char* What, const std::optional<double>& First, const std::optional<double>& Worst,
                   const char* Unit, const char* Tail = "") {
  // Without the worst figure there is nothing to report, even if the first is known; without the
  // first, only the comparison is dropped.
  if (!Worst)
    return Cat(What, " not known");
  std::string Text = Cat(What, " ", Format("%.0f", *Worst), Unit, Tail);
  if (First)
    Text += Cat(", ", Format("%.0f", *First), Unit, " at first");
  return Text;
}

// WorstStart is the first second of a window, so with a window of 5 a start of 12 prints as
// "seconds 12-16". A Ratio of 0.83 prints as 83 %.
std::string SlowCpuLine(const TLoadResults& R, size_t w, const TCpuSlowdown& D) {
  return Format("warning: %s: throughput of seconds %d-%d was %.0f %% of its first %d seconds': ",
                WorkerLabel(R, w).c_str(), D.WorstStart, D.WorstStart + LoadThrottleWindow - 1, 100.0 * D.Ratio,
                LoadThrottleWindow) +
         Cat(SlowCauseText(D.Cause), " (", Change("waited for the CPU", D.First.Wait, D.Worst.Wait, " %", " of the time"),
             "; ", Change("steal", D.First.Steal, D.Worst.Steal, " %"), "; ",
             Change("clock", D.First.ClockMhz, D.Worst.ClockMhz, " MHz"), "; ",
             Change("busy", std::optional<double>(D.First.Busy), std::optional<double>(D.Worst.Busy), " %"), ")\n");
}

// The kernel's sensors, in one line: what they showed, or that there are none.
std::string SensorLine(const TLoadResults& R) {
  // These stay empty until some worker has a reading. A throttle counter that reads 0 is therefore
  // still reported as 0 events, unlike a machine without counters.
  std::optional<double> Hottest, MaxMhz;
  std::optional<int64_t> Throttles;
  size_t HottestWorker = 0;
  for (size_t w = 0; w < R.Totals.size(); ++w) {
    const TLoadWorkerTotal& T = R.Totals[w];
    // On equal temperatures the worker with the lower index is kept.
    if (T.TemperatureMaxC && (!Hottest || *T.TemperatureMaxC > *Hottest)) {
      Hottest = T.TemperatureMaxC;
      HottestWorker = w;
    }
    if (T.MaxMhz)
      MaxMhz = std::max(MaxMhz.value_or(0), *T.MaxMhz);
    if (T.ThrottleEvents)
      Throttles = Throttles.value_or(0) + *T.ThrottleEvents;
  }
  if (!Hottest && !MaxMhz && !Throttles)
    return "cpufreq, temperature sensors and thermal throttle counters: none on this machine; clocks measured by "
           "each worker\n";
  std::string Line;
  auto Add = [&](const std::string& Part) { Line += Line.empty() ? Part : "; " + Part; };
  if (Hottest)
    Add(Format("hottest %.1f C (", *Hottest) + WorkerLabel(R, HottestWorker) + ")");
  if (MaxMhz)
    Add(Format("cpufreq's highest clock %.0f MHz", *MaxMhz));
  if (Throttles)
    Add(Format("%lld thermal throttle events", (long long)*Throttles));
  return Line + "\n";
}

std::string PerCycleLines(const TLoadResults& R) {
  std::string Lines;
  for (size_t w = 0; w < R.Totals.size(); ++w) {
    const TLoadWorkerTotal& T = R.Totals[w];
    // All three are needed: the flag alone does not ensure that the two figures dereferenced below
    // are there.
    if (!T.PerCycle.Outlier || !T.PixelsPerCycle || !T.PerCycle.ModelMedian)
      continue;
    // The signed distance from the median: 0.8 against a median of 1.0 gives -0.2, printed as "20
    // % below".
    const double Off = *T.PixelsPerCycle / *T.PerCycle.ModelMedian - 1.0;
    Lines += Format("warning: %s did %.3f sprite pixels per clock cycle, %.0f %% %s the median %.3f of its model's "
                    "CPUs (%s)\n",
                    WorkerLabel(R, w).c_str(), *T.PixelsPerCycle, 100.0 * std::abs(Off), Off < 0 ? "below" : "above",
                    *T.PerCycle.ModelMedian, T.Model.c_str());
  }
  return Lines;
}

// What each band was compared with: another CPU's rendering, or, where the
// process may use one CPU only (or an unpinned checker ran where the owner
// had), a second rendering on the same CPU.
std::string CheckedWith(const TLoadResults& R) {
  int64_t Compared = 0;
  for (const TLoadWorkerTotal& T : R.Totals)
    Compared += T.Checked;
  // This test comes first, so a run that compared nothing also ends here and not in the next case,
  // where 0 >= 0 would hold.
  if (R.ChecksOnOwnCpu == 0)
    return "another CPU's";
  if (R.ChecksOnOwnCpu >= Compared)
    return "a second rendering on the same CPU";
  return Format("another CPU's (%lld of %lld on the same CPU)", (long long)R.ChecksOnOwnCpu, (long long)Compared);
}

}  // namespace

std::string ThrottleWarning(const TLoadResults& R) {
  // The CPU lines are gathered first because the wording of the line on the whole run depends on
  // whether there are any. They are returned even when the total did not sink, since one slow CPU
  // can be hidden in the sum.
  std::string Cpus;
  for (size_t w = 0; w < R.Totals.size(); ++w)
    if (const TCpuSlowdown D = R.Totals[w].Slowdown.Result(); D.Slowed)
      Cpus += SlowCpuLine(R, w, D);
  const TThrottle& T = R.Throughput.Result();
  if (!T.Throttled)
    return Cpus;
  const char* Why = Cpus.empty() ? "cores slowed by heat or power limits (or other load on the machine)"
                                 : "the CPUs that slowed, and why, follow";
  return Format("warning: throughput of seconds %d-%d was %.0f %% of the first %d seconds': %s\n", T.WorstStart,
                T.WorstStart + LoadThrottleWindow - 1, 100.0 * T.WorstRatio, LoadThrottleWindow, Why) +
         Cpus;
}

std::string LoadWarnings(const TLoadResults& R) { return ThrottleWarning(R) + PerCycleLines(R); }

std::string LoadReport(const TLoadOptions& O, const TLoadResults& R) {
  const double Span = R.Span();
  std::string Text = Format("corebounce-load: %d workers%s, level %d (%d sprites a picture), load %d %%, %s kernels, "
                            "%.1f s%s\n",
                            R.Workers, O.Pin ? " pinned one per CPU" : " unpinned", O.Level, ObjectCountOfLevel(O.Level),
                            O.Load, KernelName(ActiveKernel()), R.Seconds, R.Interrupted ? " (interrupted)" : "");
  Text += Format("%-7s %6s %12s %10s %7s %8s %7s %8s %8s %7s %7s\n", "cpu", "worker", "bands", "Mpix/s", "busy %",
                 "checked", "errors", "MHz min", "MHz med", "wait %", "steal %");
  int64_t Bands = 0, Checked = 0;
  double Mpix = 0, Cpu = 0;
  TRowTelemetry All;
  std::vector<double> Medians, Waits, Steals;
  // R.Totals is indexed by worker, and the same index goes to the R.Worker... functions, so row
  // and figures belong together.
  for (size_t w = 0; w < R.Totals.size(); ++w) {
    const TLoadWorkerTotal& T = R.Totals[w];
    const std::string Where = T.Pinned ? std::to_string(T.Cpu) : "any";
    const TRowTelemetry Telemetry{T.ClockMinMhz, T.ClockMedianMhz, R.WorkerPercent(w, &TLoadWorkerTotal::WaitSeconds),
                                  R.WorkerPercent(w, &TLoadWorkerTotal::StealSeconds)};
    Text += Row(Where, std::to_string(w), T.Bands, R.WorkerMpixPerSecond(w), R.WorkerBusyPercent(w), T.Checked,
                T.Errors, Telemetry);
    // The first known reading starts the minimum; starting from 0 would leave it at 0.
    if (T.ClockMinMhz)
      All.ClockMin = std::min(All.ClockMin.value_or(*T.ClockMinMhz), *T.ClockMinMhz);
    // The pairs hold addresses, so the loop fills the real vectors. Unknown values are skipped and
    // do not pull a median down.
    for (auto [From, To] : {std::pair{&Telemetry.ClockMedian, &Medians}, std::pair{&Telemetry.Wait, &Waits},
                            std::pair{&Telemetry.Steal, &Steals}})
      if (*From)
        To->push_back(**From);
    Bands += T.Bands;
    Mpix += R.WorkerMpixPerSecond(w);
    Cpu += T.CpuSeconds;
    Checked += T.Checked;
  }
  // The total row shows the typical worker here, not a sum: the median of the workers' medians,
  // waits and steals. Only the minimum clock is the extreme over all workers.
  All.ClockMedian = MedianOf(Medians);
  All.Wait = MedianOf(Waits);
  All.Steal = MedianOf(Steals);
  // Busy is the CPU time used out of what all workers could have used: 30 CPU seconds of 4 workers
  // over a span of 10 s is 75 %. Without workers it is 0, which avoids the division.
  Text += Row("total", std::to_string(R.Workers), Bands, Mpix, R.Workers > 0 ? 100.0 * Cpu / Span / R.Workers : 0,
              Checked, R.Errors, All);
  Text += Format("%.0f pictures (%.0f a second), %lld batches; ", R.Frames, R.Frames / Span, (long long)R.Batches);
  if (!O.Verify)
    Text += "verification off\n";
  else
    Text += Format("every worker's band compared with %s, at most %.2f s apart; %lld mismatch%s\n",
                   CheckedWith(R).c_str(), R.LongestUncheckedSeconds, (long long)R.Errors,
                   R.Errors == 1 ? "" : "es");
  if (O.Telemetry)
    Text += SensorLine(R);
  return Text + LoadWarnings(R);
}
