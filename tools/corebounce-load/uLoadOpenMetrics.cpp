/*
 * Renders a run as metrics text, built anew on each call. RunFamilies writes the figures of the
 * whole run and CpuFamilies those of each worker, both through one TMetricsText, where Family must
 * come before its samples because Sample reuses the name it set. Values are converted to base
 * units on the way: Mpix to pixels, MHz to hertz, percent to a ratio. A reading that is not there
 * gets no sample, so it cannot be mistaken for 0.
 */
#include "uLoadOpenMetrics.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

// The format has its own spellings for values that are not finite, so they are settled before
// printf sees them. The bound below is 2^53: 1234567890 is printed as it is, where nine digits
// would give 1.23456789e+09.
std::string Number(double Value) {
  if (!std::isfinite(Value))
    return std::isnan(Value) ? "NaN" : (Value > 0 ? "+Inf" : "-Inf");
  char Text[40];
  // Counts exactly; rates and times to nine digits, more than they are worth.
  if (Value == std::trunc(Value) && std::abs(Value) < 9007199254740992.0)
    std::snprintf(Text, sizeof Text, "%.0f", Value);
  else
    std::snprintf(Text, sizeof Text, "%.9g", Value);
  return Text;
}

// Label values escape backslash, double quote and line feed.
std::string Escaped(const std::string& Value) {
  std::string Out;
  for (const char C : Value) {
    if (C == '\\' || C == '"')
      Out += '\\';
    // A raw line feed would end the sample's line in the middle of a label, so it becomes a
    // backslash and an n.
    if (C == '\n') {
      Out += "\\n";
      continue;
    }
    Out += C;
  }
  return Out;
}

// Collects the text and remembers the current family's name, so that a sample cannot end up under
// a name other than its heading's.
class TMetricsText {
public:
  // The # HELP and # TYPE lines of a metric family, once, before its samples.
  void Family(const std::string& Name, const char* Type, const char* Help) {
    FText += Cat("# HELP ", Name, " ", Help, "\n# TYPE ", Name, " ", Type, "\n");
    FName = Name;
  }
  // Labels come already escaped and without braces; an empty text writes none.
  void Sample(const std::string& Labels, double Value) {
    FText += FName;
    if (!Labels.empty())
      FText += Cat("{", Labels, "}");
    FText += Cat(" ", Number(Value), "\n");
  }
  // Moves the text out, so it is meant as the last call on the object.
  std::string Take() { return std::move(FText); }

private:
  std::string FText, FName;
};

// Unpinned workers all share cpu="any", and only the worker label keeps their series apart. A
// worker pinned to CPU 3 may give cpu="3",worker="0".
std::string CpuLabels(const TLoadResults& R, size_t w) {
  const TLoadWorkerTotal& T = R.Totals[w];
  return Cat("cpu=\"", T.Pinned ? std::to_string(T.Cpu) : std::string("any"), "\",worker=\"", std::to_string(w),
             "\"");
}

const char* StateName(TLoadRunState State) {
  switch (State) {
    case TLoadRunState::Running: return "running";
    case TLoadRunState::Passed: return "passed";
    case TLoadRunState::Failed: return "failed";
    case TLoadRunState::Interrupted: return "interrupted";
  }
  // Reached only by a value that is none of the enumerators.
  return "running";
}

void RunFamilies(TMetricsText& M, const TLoadMetricsRun& Run, const TLoadResults& R) {
  M.Family("corebounce_load_info", "gauge", "The program's version and the row kernels it runs; always 1.");
  M.Sample(Cat("version=\"", Escaped(Run.Version), "\",kernel=\"", Escaped(Run.Kernel), "\""), 1);
  M.Family("corebounce_load_state", "gauge", "The run's state: 1 for the state it is in, 0 for the others.");
  // All four states are written each time, so a state that was left drops to 0 and does not just
  // vanish. A new state has to be added to this list as well as to StateName.
  for (const TLoadRunState S : {TLoadRunState::Running, TLoadRunState::Passed, TLoadRunState::Failed,
                                TLoadRunState::Interrupted})
    M.Sample(Cat("state=\"", StateName(S), "\""), S == Run.State ? 1 : 0);
  M.Family("corebounce_load_start_time_seconds", "gauge", "Unix time the run started.");
  M.Sample("", Run.StartTime);
  M.Family("corebounce_load_last_success_timestamp_seconds", "gauge",
           "Unix time of the latest moment at which every result of the run so far was right (0: none).");
  M.Sample("", Run.LastSuccess);
  M.Family("corebounce_load_elapsed_seconds", "gauge", "Seconds the run has lasted.");
  M.Sample("", R.Seconds);
  M.Family("corebounce_load_workers", "gauge", "Worker threads, one per CPU.");
  M.Sample("", R.Workers);
  M.Family("corebounce_load_throughput_pixels_per_second", "gauge",
           "Sprite pixels added per second by all workers in the last second.");
  M.Sample("", R.Last.Mpix * 1e6);
  // Adds up Checked, not Checks, as the per-CPU family below does, so the total equals the sum of
  // its samples.
  int64_t Checks = 0;
  for (const TLoadWorkerTotal& T : R.Totals)
    Checks += T.Checked;
  M.Family("corebounce_load_checks_total", "counter", "Bands compared with another CPU's rendering of them.");
  M.Sample("", double(Checks));
  M.Family("corebounce_load_mismatches_total", "counter",
           "Bands that differed from another CPU's rendering (the self-test's own flip not counted).");
  M.Sample("", double(R.Errors));
  M.Family("corebounce_load_throttled", "gauge",
           "1 when the throughput of all workers, or of one CPU, fell more than 10 % below its first 5 seconds'.");
  // One flag for what the JSON summary keeps apart as "throttled" and "any_cpu_slowed".
  M.Sample("", R.Throughput.Result().Throttled || R.AnyCpuSlowed() ? 1 : 0);
}

// One family of a per-CPU reading, with a sample for each CPU that has it.
void CpuFamily(TMetricsText& M, const TLoadResults& R, const std::string& Name, const char* Type, const char* Help,
               const std::function<std::optional<double>(size_t)>& Value) {
  // The heading waits for the first CPU that has a value, so a reading no CPU has leaves no empty
  // family behind.
  bool Any = false;
  for (size_t w = 0; w < R.Totals.size(); ++w) {
    const std::optional<double> V = Value(w);
    if (!V)
      continue;
    if (!Any)
      M.Family(Name, Type, Help);
    Any = true;
    M.Sample(CpuLabels(R, w), *V);
  }
}

void CpuFamilies(TMetricsText& M, const TLoadResults& R) {
  const std::vector<TLoadCpuSample>& Last = R.Last.Workers;
  // Makes a getter from a pointer to an optional field and a factor. It gives nothing when the
  // last second has no entry for the worker or the entry lacks the reading. Field and Scale are
  // captured by value, because the getter is used after this call has returned.
  auto Reading = [&](std::optional<double> TLoadCpuSample::*Field, double Scale) {
    return [&, Field, Scale](size_t w) -> std::optional<double> {
      if (w >= Last.size() || !(Last[w].*Field))
        return std::nullopt;
      return *(Last[w].*Field) * Scale;
    };
  };
  // Wraps a getter that has a value for each worker, as those reading Totals do, into the optional
  // form CpuFamily expects.
  auto Always = [](auto F) { return [F](size_t w) -> std::optional<double> { return F(w); }; };
  // Last may be shorter than Totals, so the index is tested before Last[w] is touched.
  const auto InLast = [&](size_t w) { return w < Last.size(); };
  CpuFamily(M, R, "corebounce_load_cpu_throughput_pixels_per_second", "gauge",
            "Sprite pixels added per second by the CPU's worker in the last second.",
            [&](size_t w) { return InLast(w) ? std::optional<double>(Last[w].Mpix * 1e6) : std::nullopt; });
  CpuFamily(M, R, "corebounce_load_cpu_pixels_total", "counter", "Sprite pixels added by the CPU's worker.",
            Always([&](size_t w) { return double(R.Totals[w].Pixels); }));
  CpuFamily(M, R, "corebounce_load_cpu_busy_ratio", "gauge",
            "Share of the last second the CPU's worker ran on its CPU.",
            [&](size_t w) { return InLast(w) ? std::optional<double>(Last[w].Busy / 100) : std::nullopt; });
  // Percent to ratio: 2.5 becomes 0.025.
  CpuFamily(M, R, "corebounce_load_cpu_wait_ratio", "gauge",
            "Share of the last second the CPU's worker was runnable but waited for its CPU (another task had it).",
            Reading(&TLoadCpuSample::Wait, 0.01));
  CpuFamily(M, R, "corebounce_load_cpu_steal_ratio", "gauge",
            "Share of the last second the host of this virtual machine took the CPU.",
            Reading(&TLoadCpuSample::Steal, 0.01));
  // MHz to hertz: 3400 becomes 3400000000.
  CpuFamily(M, R, "corebounce_load_cpu_clock_hertz", "gauge",
            "The CPU's clock as its worker measured it with a dependent chain of additions.",
            Reading(&TLoadCpuSample::ClockMhz, 1e6));
  CpuFamily(M, R, "corebounce_load_cpu_cpufreq_hertz", "gauge", "The CPU's clock as cpufreq reports it.",
            Reading(&TLoadCpuSample::CpufreqMhz, 1e6));
  CpuFamily(M, R, "corebounce_load_cpu_temperature_celsius", "gauge",
            "The temperature of the CPU's core, or of its package where the core's is not known.",
            Reading(&TLoadCpuSample::TemperatureC, 1));
  CpuFamily(M, R, "corebounce_load_cpu_checks_total", "counter",
            "Bands of the CPU's worker compared with another CPU's rendering of them.",
            Always([&](size_t w) { return double(R.Totals[w].Checked); }));
  CpuFamily(M, R, "corebounce_load_cpu_mismatches_total", "counter",
            "Mismatches put down to the CPU (or not settled between it and the other).",
            Always([&](size_t w) { return double(R.Totals[w].Errors); }));
  CpuFamily(M, R, "corebounce_load_cpu_slowed", "gauge",
            "1 when the throughput of the CPU's worker fell more than 10 % below its first 5 seconds'.",
            Always([&](size_t w) { return R.Totals[w].Slowdown.Result().Slowed ? 1.0 : 0.0; }));
  // CpuFamily writes only the CPU's labels, and this family needs the cause as well, so its late
  // heading is repeated by hand. CPUs that did not slow have no sample here; their 0 is in the
  // family above.
  bool Any = false;
  for (size_t w = 0; w < R.Totals.size(); ++w) {
    const TCpuSlowdown D = R.Totals[w].Slowdown.Result();
    if (!D.Slowed)
      continue;
    if (!Any)
      M.Family("corebounce_load_cpu_slowdown_cause", "gauge",
               "For each slowed CPU, 1 with the cause that fits: clock, other_task, host, unknown or unmeasured.");
    Any = true;
    M.Sample(Cat(CpuLabels(R, w), ",cause=\"", SlowCauseKey(D.Cause), "\""), 1);
  }
}

}  // namespace

std::string LoadOpenMetrics(const TLoadMetricsRun& Run, const TLoadResults& Results) {
  TMetricsText M;
  RunFamilies(M, Run, Results);
  CpuFamilies(M, Results);
  return M.Take();
}
