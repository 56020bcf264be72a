#include "uLoadChart.h"

#include "bench/report/uReportChart.h"

std::string LoadChartSvg(const TLoadResults& R, const std::string& Title) {
  TChart Chart;
  Chart.Title = Title;
  TChartPanel& Total = Chart.Panels.emplace_back();
  Total.Title = "all workers";
  Total.X.Title = "seconds";
  Total.Y.Title = "sprite Mpix/s";
  Total.Y.Min = 0;
  TChartLine& Line = Total.Lines.emplace_back();
  Line.Label = "total";
  Line.Colour = ChartColour(0);
  for (const TLoadSample& S : R.Samples)
    Line.Points.push_back({S.Seconds, S.Mpix});
  if (R.Throttle.WorstStart >= 0) {
    // The throttling threshold: 10 % below the first window.
    double First = 0;
    for (int32_t i = 1; i <= LoadThrottleWindow && i < int32_t(R.Samples.size()); ++i)
      First += R.Samples[size_t(i)].Mpix / LoadThrottleWindow;
    Total.Rules.push_back({First * (1.0 - LoadThrottleDrop), "throttling below", "#c0392b", "4 3"});
  }
  TChartPanel& PerCpu = Chart.Panels.emplace_back();
  PerCpu.Title = "each worker";
  PerCpu.X.Title = "seconds";
  PerCpu.Y.Title = "sprite Mpix/s";
  PerCpu.Y.Min = 0;
  for (size_t w = 0; w < R.Totals.size(); ++w) {
    TChartLine& L = PerCpu.Lines.emplace_back();
    L.Label = WorkerLabel(R, w);
    L.Colour = ChartColour(w);
    L.Markers = false;
    L.Width = 1.2;
    for (const TLoadSample& S : R.Samples)
      if (w < S.Workers.size())
        L.Points.push_back({S.Seconds, S.Workers[w].Mpix});
  }
  return SvgChart(Chart);
}
