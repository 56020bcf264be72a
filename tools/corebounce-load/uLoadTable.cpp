#include "uLoadTable.h"

#include "scene/uScene.h"
#include "render/uKernels.h"

#include <cstdio>

namespace {

template <typename... TArgs>
std::string Format(const char* Pattern, TArgs... Args) {
  char Text[256];
  std::snprintf(Text, sizeof Text, Pattern, Args...);
  return Text;
}

std::string Row(const std::string& Cpu, const std::string& Worker, int64_t Bands, double Mpix, double Busy,
                int64_t Checked, int64_t Errors) {
  return Format("%-7s %6s %12lld %10.1f %7.1f %8lld %7lld\n", Cpu.c_str(), Worker.c_str(), (long long)Bands, Mpix,
                Busy, (long long)Checked, (long long)Errors);
}

// What each band was compared with: another CPU's rendering, or, where the
// process may use one CPU only (or an unpinned checker ran where the owner
// had), a second rendering on the same CPU.
std::string CheckedWith(const TLoadResults& R) {
  int64_t Compared = 0;
  for (const TLoadWorkerTotal& T : R.Totals)
    Compared += T.Checked;
  if (R.ChecksOnOwnCpu == 0)
    return "another CPU's";
  if (R.ChecksOnOwnCpu >= Compared)
    return "a second rendering on the same CPU";
  return Format("another CPU's (%lld of %lld on the same CPU)", (long long)R.ChecksOnOwnCpu, (long long)Compared);
}

}  // namespace

std::string ThrottleWarning(const TLoadResults& R) {
  const TThrottle& T = R.Throughput.Result();
  if (!T.Throttled)
    return {};
  return Format("warning: throughput of seconds %d-%d was %.0f %% of the first %d seconds': cores slowed by heat or "
                "power limits (or other load on the machine)\n",
                T.WorstStart, T.WorstStart + LoadThrottleWindow - 1, 100.0 * T.WorstRatio, LoadThrottleWindow);
}

std::string LoadReport(const TLoadOptions& O, const TLoadResults& R) {
  const double Span = R.Span();
  std::string Text = Format("corebounce-load: %d workers%s, level %d (%d sprites a picture), load %d %%, %s kernels, "
                            "%.1f s%s\n",
                            R.Workers, O.Pin ? " pinned one per CPU" : " unpinned", O.Level, ObjectCountOfLevel(O.Level),
                            O.Load, KernelName(ActiveKernel()), R.Seconds, R.Interrupted ? " (interrupted)" : "");
  Text += Format("%-7s %6s %12s %10s %7s %8s %7s\n", "cpu", "worker", "bands", "Mpix/s", "busy %", "checked", "errors");
  int64_t Bands = 0, Checked = 0;
  double Mpix = 0, Cpu = 0;
  for (size_t w = 0; w < R.Totals.size(); ++w) {
    const TLoadWorkerTotal& T = R.Totals[w];
    const std::string Where = T.Pinned ? std::to_string(T.Cpu) : "any";
    Text += Row(Where, std::to_string(w), T.Bands, R.WorkerMpixPerSecond(w), R.WorkerBusyPercent(w), T.Checked,
                T.Errors);
    Bands += T.Bands;
    Mpix += R.WorkerMpixPerSecond(w);
    Cpu += T.CpuSeconds;
    Checked += T.Checked;
  }
  Text += Row("total", std::to_string(R.Workers), Bands, Mpix, R.Workers > 0 ? 100.0 * Cpu / Span / R.Workers : 0,
              Checked, R.Errors);
  Text += Format("%.0f pictures (%.0f a second), %lld batches; ", R.Frames, R.Frames / Span, (long long)R.Batches);
  if (!O.Verify)
    Text += "verification off\n";
  else
    Text += Format("every worker's band compared with %s, at most %.2f s apart; %lld mismatch%s\n",
                   CheckedWith(R).c_str(), R.LongestUncheckedSeconds, (long long)R.Errors,
                   R.Errors == 1 ? "" : "es");
  return Text + ThrottleWarning(R);
}
