#include "uLoadStatus.h"

#include "report/uReportText.h"

#include <cstdio>

namespace {

std::string Format(const char* Pattern, double A, double B = 0) {
  char Text[64];
  std::snprintf(Text, sizeof Text, Pattern, A, B);
  return Text;
}

}  // namespace

std::string StatusLine(const TLoadResults& Results, int64_t DurationSeconds) {
  if (Results.Samples.Count() == 0)
    return {};
  const TLoadSample& S = Results.Last;
  std::string Line = Format("%.0f s", S.Seconds);
  Line += DurationSeconds > 0 ? Format(", %.0f s left", double(DurationSeconds) - S.Seconds) : ", until interrupted";
  Line += Format(" | %.0f fps | %.0f Mpix/s", S.Fps, S.Mpix);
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
  Line += Cat(" | errors ", std::to_string(S.Errors));
  return Line;
}
