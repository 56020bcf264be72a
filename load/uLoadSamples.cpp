#include "load/uLoadSamples.h"

#include <algorithm>

TLoadCpuSample MergeCpuSamples(const TLoadCpuSample& A, double SpanA, const TLoadCpuSample& B, double SpanB) {
  const double Span = SpanA + SpanB;
  auto Mean = [&](double X, double Y) { return Span > 0 ? (X * SpanA + Y * SpanB) / Span : Y; };
  auto Either = [&](const std::optional<double>& X, const std::optional<double>& Y) -> std::optional<double> {
    if (X && Y)
      return Mean(*X, *Y);
    return X ? X : Y;
  };
  TLoadCpuSample M;
  M.Mpix = Mean(A.Mpix, B.Mpix);
  M.Busy = Mean(A.Busy, B.Busy);
  M.Wait = Either(A.Wait, B.Wait);
  M.Steal = Either(A.Steal, B.Steal);
  M.ClockMhz = Either(A.ClockMhz, B.ClockMhz);
  M.CpufreqMhz = Either(A.CpufreqMhz, B.CpufreqMhz);
  M.TemperatureC = Either(A.TemperatureC, B.TemperatureC);
  return M;
}

TLoadSampleLog::TLoadSampleLog(size_t Workers, size_t Capacity) {
  TLoadSample Empty;
  Empty.Workers.assign(Workers, TLoadCpuSample{});
  FSamples.assign(std::max<size_t>(Capacity, 2) & ~size_t(1), Empty);
  FPending = Empty;
}

void TLoadSampleLog::Merge(TLoadSample& Out, const TLoadSample& A, const TLoadSample& B) {
  // Rates are weighted by the time each covers; the counts are B's, the later.
  const double SpanA = A.Span, SpanB = B.Span, Span = SpanA + SpanB;
  auto Mean = [&](double X, double Y) { return (X * SpanA + Y * SpanB) / Span; };
  Out.Fps = Mean(A.Fps, B.Fps);
  Out.Mpix = Mean(A.Mpix, B.Mpix);
  const size_t Workers = std::min({Out.Workers.size(), A.Workers.size(), B.Workers.size()});
  for (size_t w = 0; w < Workers; ++w)
    Out.Workers[w] = MergeCpuSamples(A.Workers[w], SpanA, B.Workers[w], SpanB);
  Out.Seconds = B.Seconds;
  Out.Errors = B.Errors;
  Out.Span = Span;
}

void TLoadSampleLog::Add(const TLoadSample& Sample) {
  if (FPendingCount == 0)
    FPending = Sample;  // same number of workers: the buffer is reused
  else
    Merge(FPending, FPending, Sample);
  if (++FPendingCount < FStep)
    return;
  if (FCount == FSamples.size()) {
    // Full: halve the resolution of everything kept so far.
    for (size_t i = 0; i < FCount / 2; ++i)
      Merge(FSamples[i], FSamples[2 * i], FSamples[2 * i + 1]);
    FCount /= 2;
    FStep *= 2;
    // What is pending covers half the new step; it waits for the rest.
    if (FPendingCount < FStep)
      return;
  }
  FSamples[FCount++] = FPending;
  FPendingCount = 0;
}
