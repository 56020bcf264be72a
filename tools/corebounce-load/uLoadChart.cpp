/*
 * Draws a run's per-second samples as an SVG of two or three panels that share a time axis in
 * seconds: the total throughput, each worker's throughput and each worker's clock. Panels are
 * appended to one chart in that order and handed to SvgChart at the end. Each panel is filled
 * before the next is appended, so no reference into the list of panels is used after it has grown;
 * keep that order when adding one.
 */
#include "uLoadChart.h"

#include "report/uReportChart.h"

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
  for (size_t i = 0; i < R.Samples.Count(); ++i)
    Line.Points.push_back({R.Samples[i].Seconds, R.Samples[i].Mpix});
  // The first window's mean is the yardstick for the whole run: with a mean of 200 and a drop of
  // 0.1 the dashed line would lie at 200 * 0.9 = 180. Without a positive mean there is nothing to
  // compare with, so no line is drawn.
  if (const double First = R.Throughput.FirstWindowMean(); First > 0)
    Total.Rules.push_back({First * (1.0 - LoadThrottleDrop), "throttling below", "#c0392b", "4 3"});
  TChartPanel& PerCpu = Chart.Panels.emplace_back();
  PerCpu.Title = "each worker";
  PerCpu.X.Title = "seconds";
  PerCpu.Y.Title = "sprite Mpix/s";
  PerCpu.Y.Min = 0;
  for (size_t w = 0; w < R.Totals.size(); ++w) {
    TChartLine& L = PerCpu.Lines.emplace_back();
    L.Label = WorkerLabel(R, w);
    // The colour follows the worker's index here and in the clock panel, so one worker has the
    // same colour in both.
    L.Colour = ChartColour(w);
    L.Markers = false;
    L.Width = 1.2;
    // A sample may hold fewer workers than Totals; such a second adds no point to this worker's
    // line instead of reading past the end.
    for (size_t i = 0; i < R.Samples.Count(); ++i)
      if (w < R.Samples[i].Workers.size())
        L.Points.push_back({R.Samples[i].Seconds, R.Samples[i].Workers[w].Mpix});
  }
  // The clock each worker measured, where it did.
  TChartPanel& Clock = Chart.Panels.emplace_back();
  Clock.Title = "clock of each worker's CPU";
  Clock.X.Title = "seconds";
  Clock.Y.Title = "MHz";
  for (size_t w = 0; w < R.Totals.size(); ++w) {
    // Built outside the panel and moved in only if it got a point, so a worker without a clock
    // reading leaves no empty entry.
    TChartLine L;
    L.Label = WorkerLabel(R, w);
    L.Colour = ChartColour(w);
    L.Markers = false;
    L.Width = 1.2;
    for (size_t i = 0; i < R.Samples.Count(); ++i)
      if (w < R.Samples[i].Workers.size() && R.Samples[i].Workers[w].ClockMhz)
        L.Points.push_back({R.Samples[i].Seconds, *R.Samples[i].Workers[w].ClockMhz});
    if (!L.Points.empty())
      Clock.Lines.push_back(std::move(L));
  }
  // Clock refers to the panel removed here and must not be used after this.
  if (Clock.Lines.empty())
    Chart.Panels.pop_back();
  return SvgChart(Chart);
}
