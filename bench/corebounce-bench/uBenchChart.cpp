/*
 * Turns the benchmark's JSON document into one SVG chart with two panels over the worker count:
 * render time on a log scale and parallel efficiency. ReadRuns first groups the result rows into
 * one series per engine and level, and BenchChartSvg makes a time line and an efficiency line of
 * each. The largest thread count and efficiency are gathered while lines are added, so the axes'
 * limits and ticks are set only after the last one. Values are looked up by name, and a missing
 * one reads as empty or 0.
 */
#include "uBenchChart.h"

#include "report/uReportFigures.h"
#include "report/uReportChart.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

struct TPoint {
  double Threads, Us;
  double Efficiency;  // negative: none
};

// One line: an engine's banded rows at one level, by worker count.
struct TSeries {
  std::string Engine;
  int Level = 0;
  std::vector<TPoint> Points;
};

// An engine not listed here is still drawn, in grey.
const char* EngineColour(const std::string& Engine) {
  if (Engine == "corebounce") return "#1f6fb4";
  if (Engine == "openmp") return "#2a9d3a";
  if (Engine == "pixman") return "#d1362f";
  if (Engine == "openmp-passive") return "#e08a1e";
  if (Engine == "corebounce-child") return "#8e44ad";
  return "#555555";
}

// Dashes tell the levels apart, in ascending order.
const char* LevelDash(size_t Index) {
  // A fifth level (index 4) takes the solid line of the first again.
  static const char* const Dashes[] = {"", "7 4", "2 3", "9 3 2 3"};
  return Dashes[Index % 4];
}

struct TRuns {
  std::vector<TSeries> Banded;
  std::map<int, double> SingleUs;  // pixman's single-thread median by level
  std::vector<int> Levels;
};

TRuns ReadRuns(const QJsonArray& Runs) {
  TRuns Out;
  std::map<std::pair<std::string, int>, TSeries> ByKey;
  std::vector<std::pair<std::string, int>> Order;
  for (const QJsonValue& Value : Runs) {
    const QJsonObject Run = Value.toObject();
    const std::string Engine = Run.value("engine").toString().toStdString();
    const int Level = Run.value("level").toInt();
    const double Us = Run.value("render_us").toObject().value("median").toDouble();
    // Noted before the single-thread rows branch off, so a level that has only such a row still
    // takes a place in the dash order.
    if (std::find(Out.Levels.begin(), Out.Levels.end(), Level) == Out.Levels.end())
      Out.Levels.push_back(Level);
    if (Run.value("mode").toString() == "single") {
      // A later single-thread row of the same level replaces the earlier one.
      Out.SingleUs[Level] = Us;
      continue;
    }
    const std::pair<std::string, int> Key{Engine, Level};
    // Must come before ByKey[Key] below, which inserts the key: asked afterwards, count would find
    // every key and Order would stay empty.
    if (!ByKey.count(Key))
      Order.push_back(Key);
    TSeries& S = ByKey[Key];
    S.Engine = Engine;
    S.Level = Level;
    const QJsonValue Eff = Run.value("efficiency");
    // Anything but a JSON number becomes -1: the point then stays on the time line and is left out
    // of the efficiency line.
    S.Points.push_back({double(Run.value("threads").toInt()), Us, Eff.isDouble() ? Eff.toDouble() : -1});
  }
  std::sort(Out.Levels.begin(), Out.Levels.end());
  // An engine's lines together in the legend, in the order engines first appear.
  std::vector<std::string> Engines;
  for (const auto& Key : Order)
    if (std::find(Engines.begin(), Engines.end(), Key.first) == Engines.end())
      Engines.push_back(Key.first);
  // Ranks come from Engines rather than Order, which is being rearranged meanwhile. Rows openmp 2,
  // corebounce 1, openmp 1 end up as openmp 1, openmp 2, corebounce 1.
  std::stable_sort(Order.begin(), Order.end(), [&](const auto& A, const auto& B) {
    const auto Rank = [&](const std::string& E) { return std::find(Engines.begin(), Engines.end(), E) - Engines.begin(); };
    return Rank(A.first) != Rank(B.first) ? Rank(A.first) < Rank(B.first) : A.second < B.second;
  });
  for (const auto& Key : Order) {
    TSeries& S = ByKey[Key];
    // The rows may come in any order of thread counts; the line has to run from left to right.
    std::sort(S.Points.begin(), S.Points.end(), [](const TPoint& A, const TPoint& B) { return A.Threads < B.Threads; });
    Out.Banded.push_back(S);
  }
  return Out;
}

// 1, then every worker count up to 10, every second one up to 20, and so on:
// never more than about ten ticks, whatever the document claims.
std::vector<double> ThreadTicks(double MaxThreads) {
  std::vector<double> Ticks{1};
  // Written as a negation so that NaN is turned away too. The upper bound also keeps out infinity,
  // with which the loop below would not end.
  if (!(MaxThreads >= 2 && MaxThreads <= 1e15))
    return Ticks;
  // 16 threads give step 2 and the ticks 1, 2, 4 .. 16. The largest count need not get a tick: 24
  // gives step 3 and 1, 2, 5 .. 23.
  const double Step = std::ceil(MaxThreads / 10);
  for (double T = 2; T <= MaxThreads; T += Step)
    Ticks.push_back(T);
  return Ticks;
}


}  // namespace

std::string BenchChartSvg(const QJsonDocument& Document) {
  const QJsonObject Root = Document.object();
  const QJsonObject Context = Root.value("context").toObject();
  const TRuns Runs = ReadRuns(Root.value("runs").toArray());

  TChart Chart;
  std::string Title = "corebounce-bench " + Root.value("version").toString().toStdString() + " — " +
                      Context.value("cpu_model").toString().toStdString() + ", " +
                      std::to_string(Context.value("usable_cpus").toInt()) + " usable CPUs, " +
                      Context.value("kernel").toString().toStdString() + " kernels, " +
                      Context.value("date").toString().toStdString();
  const int Pace = Root.value("config").toObject().value("pace_ms").toInt();
  if (Pace > 0)
    Title += ", frames paced " + std::to_string(Pace) + " ms";
  Chart.Title = Title;
  Chart.Panels.resize(2);
  // These references point into the vector, so it must not be resized after this.
  TChartPanel& Time = Chart.Panels[0];
  TChartPanel& Eff = Chart.Panels[1];
  Time.Title = "render time (lower is better)";
  Time.Y.Title = "median render time per frame (µs)";
  Time.Y.Log = true;
  Eff.Title = "parallel efficiency";
  Eff.Y.Title = "parallel efficiency T(1) / (N × T(N))";
  Eff.Y.Min = 0;
  Time.X.Title = Eff.X.Title = "worker threads";

  // Starting at 1.1 leaves room above the rule drawn at 1.0.
  double MaxThreads = 1, MaxEfficiency = 1.1;
  for (const TSeries& S : Runs.Banded) {
    // The level is certain to be found, as ReadRuns lists the level of every row.
    const size_t LevelIndex = size_t(std::find(Runs.Levels.begin(), Runs.Levels.end(), S.Level) - Runs.Levels.begin());
    TChartLine TimeLine;
    TimeLine.Label = S.Engine + " level " + std::to_string(S.Level);
    TimeLine.Colour = EngineColour(S.Engine);
    TimeLine.Dash = LevelDash(LevelIndex);
    // Copied before any point is added: both lines share label, colour and dash but collect their
    // own points.
    TChartLine EffLine = TimeLine;
    for (const TPoint& P : S.Points) {
      MaxThreads = std::max(MaxThreads, P.Threads);
      TimeLine.Points.push_back({P.Threads, P.Us});
      if (P.Efficiency >= 0) {
        EffLine.Points.push_back({P.Threads, P.Efficiency});
        MaxEfficiency = std::max(MaxEfficiency, P.Efficiency + 0.05);
      }
    }
    Time.Lines.push_back(TimeLine);
    Eff.Lines.push_back(EffLine);
  }
  for (const auto& [Level, Us] : Runs.SingleUs)
    Time.Rules.push_back({Us, "pixman single thread, level " + std::to_string(Level), EngineColour("pixman"), "1 3"});

  // What the machine allows: its own scaling beside the engines' efficiency,
  // its wake-up cost beside their render times.
  TChartLine Scaling;
  Scaling.Colour = "#888888";
  Scaling.Dash = "1 4";
  Scaling.Markers = false;
  Scaling.EndLabel = "machine scaling";
  for (const QJsonValue& Value : Context.value("machine_scaling").toArray()) {
    const QJsonObject S = Value.toObject();
    Scaling.Points.push_back({S.value("threads").toDouble(), S.value("efficiency").toDouble()});
    MaxThreads = std::max(MaxThreads, Scaling.Points.back().X);
    MaxEfficiency = std::max(MaxEfficiency, Scaling.Points.back().Y + 0.05);
  }
  std::sort(Scaling.Points.begin(), Scaling.Points.end(),
            [](const TChartPoint& A, const TChartPoint& B) { return A.X < B.X; });
  // A single point makes no line, though it has already widened the axes' limits above.
  if (Scaling.Points.size() >= 2)
    Eff.Lines.push_back(Scaling);
  const QJsonObject Wake = Context.value("wake_floor_us").toObject();
  if (Wake.value("one").isDouble())
    Time.Rules.push_back({Wake.value("one").toDouble(), "waking 1 sleeping thread: " +
                                                            Fixed(Wake.value("one").toDouble(), 1) + " µs",
                          "#666666", "4 2"});
  if (Wake.value("sequence").isDouble())
    Time.Rules.push_back({Wake.value("sequence").toDouble(),
                          "waking " + std::to_string(Wake.value("threads").toInt()) +
                              " one after another: " + Fixed(Wake.value("sequence").toDouble(), 1) + " µs",
                          "#666666", "4 2"});
  // 1.0 is perfect scaling: N workers take an Nth of the time of one.
  Eff.Rules.push_back({1.0, "", "#999999", "3 3"});

  Time.X.Min = Eff.X.Min = 1;
  // At least 2, so that the axis has some width when only one worker was measured; ThreadTicks
  // still gets the real maximum and then returns the tick 1 alone.
  Time.X.Max = Eff.X.Max = std::max(MaxThreads, 2.0);
  Time.X.Ticks = Eff.X.Ticks = ThreadTicks(MaxThreads);
  // The maximum already holds 0.05 of headroom over the highest point. With 1.1 the ticks below
  // run from 0 to 1.0; the 1e-9 keeps a tick that rounding puts just above the maximum.
  Eff.Y.Max = MaxEfficiency;
  // Steps of 0.2 on any efficiency a machine reaches; past that the chart
  // chooses its own ticks.
  if (MaxEfficiency <= 2.5)
    for (int i = 0; i * 0.2 <= MaxEfficiency + 1e-9; ++i)
      Eff.Y.Ticks.push_back(i * 0.2);
  return SvgChart(Chart);
}
