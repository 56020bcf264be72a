/*
 * Builds the one-line progress text from the latest sample, leaving out parts for which there is
 * no data.
 */
#include "uLoadStatus.h"

#include "report/uReportText.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

std::string Format(const char* Pattern, double A, double B = 0) {
  char Text[64];
  std::snprintf(Text, sizeof Text, Pattern, A, B);
  return Text;
}

}  // namespace

std::string StatusLine(const TLoadResults& Results, int64_t DurationSeconds) {
  // Before the first sample Results.Last holds nothing to show, so the line is empty.
  if (Results.Samples.Count() == 0)
    return {};
  const TLoadSample& S = Results.Last;
  std::string Line = Format("%.0f s", S.Seconds);
  Line += DurationSeconds > 0 ? Format(", %.0f s left", double(DurationSeconds) - S.Seconds) : ", until interrupted";
  Line += Format(" | %.0f fps | %.0f Mpix/s", S.Fps, S.Mpix);
  // Both start at worker 0 and move only on a strict difference, so the lowest index wins a tie.
  size_t Slow = 0, Fast = 0;
  for (size_t w = 0; w < S.Workers.size(); ++w) {
    if (S.Workers[w].Mpix < S.Workers[Slow].Mpix)
      Slow = w;
    if (S.Workers[w].Mpix > S.Workers[Fast].Mpix)
      Fast = w;
  }
  auto Cpu = [&](size_t w) { return WorkerLabel(Results, w) + Format(" %.0f", S.Workers[w].Mpix); };
  if (!S.Workers.empty())
    Line += Cat(" | slowest ", Cpu(Slow), ", fastest ", Cpu(Fast));
  // Empty until some worker has a reading; value_or then makes the first reading its own starting
  // point. Low and High are set together, so testing Low covers both.
  std::optional<double> Low, High, Hottest;
  for (const TLoadCpuSample& C : S.Workers) {
    if (C.ClockMhz) {
      Low = std::min(Low.value_or(*C.ClockMhz), *C.ClockMhz);
      High = std::max(High.value_or(*C.ClockMhz), *C.ClockMhz);
    }
    if (C.TemperatureC)
      Hottest = std::max(Hottest.value_or(*C.TemperatureC), *C.TemperatureC);
  }
  if (Low)
    Line += Format(" | clock %.0f-%.0f MHz", *Low, *High);
  if (Hottest)
    Line += Format(" | hottest %.0f C", *Hottest);
  Line += Cat(" | errors ", std::to_string(S.Errors));
  return Line;
}
