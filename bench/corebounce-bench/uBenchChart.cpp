#include "uBenchChart.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr double ChartWidth = 1000, ChartHeight = 480;
constexpr double PanelWidth = 400, PanelHeight = 290, PanelTop = 60;
constexpr double LeftPanel = 80, RightPanel = 570;

struct TPoint {
  double Threads, Us;
  double Efficiency;  // negative: none
};

// One line: an engine's banded rows at one level, by worker count.
struct TSeries {
  std::string Engine;
  int Level = 0;
  std::vector<TPoint> Points;
  double SingleUs = 0;  // pixman's single-thread time at this level, if any
};

std::string Num(double V) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.1f", V);
  return Text;
}

std::string Escaped(const std::string& Text) {
  std::string Out;
  for (const char C : Text) {
    switch (C) {
      case '&': Out += "&amp;"; break;
      case '<': Out += "&lt;"; break;
      case '>': Out += "&gt;"; break;
      case '"': Out += "&quot;"; break;
      default: Out += C;
    }
  }
  return Out;
}

const char* EngineColour(const std::string& Engine) {
  if (Engine == "corebounce") return "#1f6fb4";
  if (Engine == "openmp") return "#2a9d3a";
  if (Engine == "pixman") return "#d1362f";
  return "#555555";
}

// Dashes tell the levels apart, in the order they appear.
const char* LevelDash(size_t Index) {
  static const char* const Dashes[] = {"", "7 4", "2 3", "9 3 2 3"};
  return Dashes[Index % 4];
}

std::vector<TSeries> ReadSeries(const QJsonArray& Runs) {
  std::map<std::pair<std::string, int>, TSeries> ByKey;
  std::map<int, double> Single;
  for (const QJsonValue& Value : Runs) {
    const QJsonObject Run = Value.toObject();
    const std::string Engine = Run.value("engine").toString().toStdString();
    const int Level = Run.value("level").toInt();
    const double Us = Run.value("render_us").toObject().value("median").toDouble();
    if (Run.value("mode").toString() == "single") {
      Single[Level] = Us;
      continue;
    }
    TSeries& S = ByKey[{Engine, Level}];
    S.Engine = Engine;
    S.Level = Level;
    const QJsonValue Eff = Run.value("efficiency");
    S.Points.push_back({double(Run.value("threads").toInt()), Us, Eff.isDouble() ? Eff.toDouble() : -1});
  }
  std::vector<TSeries> All;
  for (auto& [Key, S] : ByKey) {
    std::sort(S.Points.begin(), S.Points.end(), [](const TPoint& A, const TPoint& B) { return A.Threads < B.Threads; });
    if (S.Engine == "pixman" && Single.count(S.Level))
      S.SingleUs = Single[S.Level];
    All.push_back(S);
  }
  // Single-thread pixman rows without a banded line still get one.
  for (const auto& [Level, Us] : Single)
    if (!ByKey.count({"pixman", Level}))
      All.push_back(TSeries{"pixman", Level, {}, Us});
  return All;
}

struct TAxes {
  double MaxThreads = 1;
  double LogMin = 0, LogMax = 1;  // decades of the time axis
  double MaxEfficiency = 1.1;
};

double X(const TAxes& A, double Left, double Threads) {
  const double Span = std::max(A.MaxThreads - 1, 1.0);
  return Left + (Threads - 1) / Span * PanelWidth;
}
double YTime(const TAxes& A, double Us) {
  const double L = std::log10(std::max(Us, 1e-3));
  return PanelTop + PanelHeight - (L - A.LogMin) / (A.LogMax - A.LogMin) * PanelHeight;
}
double YEff(const TAxes& A, double E) { return PanelTop + PanelHeight - E / A.MaxEfficiency * PanelHeight; }

TAxes Axes(const std::vector<TSeries>& All) {
  TAxes A;
  double Low = 1e300, High = 0;
  for (const TSeries& S : All) {
    for (const TPoint& P : S.Points) {
      A.MaxThreads = std::max(A.MaxThreads, P.Threads);
      Low = std::min(Low, P.Us);
      High = std::max(High, P.Us);
      A.MaxEfficiency = std::max(A.MaxEfficiency, P.Efficiency + 0.05);
    }
    if (S.SingleUs > 0) {
      Low = std::min(Low, S.SingleUs);
      High = std::max(High, S.SingleUs);
    }
  }
  if (High <= 0) {
    Low = 1;
    High = 10;
  }
  A.LogMin = std::floor(std::log10(std::max(Low, 1e-3)));
  A.LogMax = std::max(std::ceil(std::log10(std::max(High, 1e-3))), A.LogMin + 1);
  return A;
}

std::string Line(double X1, double Y1, double X2, double Y2, const std::string& Style) {
  return "<line x1=\"" + Num(X1) + "\" y1=\"" + Num(Y1) + "\" x2=\"" + Num(X2) + "\" y2=\"" + Num(Y2) + "\" " +
         Style + "/>\n";
}
std::string Label(double X, double Y, const std::string& Text, const std::string& Extra = "") {
  return "<text x=\"" + Num(X) + "\" y=\"" + Num(Y) + "\" " + Extra + ">" + Escaped(Text) + "</text>\n";
}

std::string ThreadTicks(const TAxes& A, double Left) {
  std::string Out;
  const int Step = A.MaxThreads > 10 ? 2 : 1;
  for (int T = 1; T <= int(A.MaxThreads); T += (T == 1 && Step == 2) ? 1 : Step) {
    const double Px = X(A, Left, T);
    Out += Line(Px, PanelTop + PanelHeight, Px, PanelTop + PanelHeight + 5, "stroke=\"#333\"");
    Out += Label(Px, PanelTop + PanelHeight + 19, std::to_string(T), "text-anchor=\"middle\"");
  }
  Out += Label(Left + PanelWidth / 2, PanelTop + PanelHeight + 40, "worker threads", "text-anchor=\"middle\"");
  return Out;
}

std::string Frame(double Left, const std::string& Title) {
  return "<rect x=\"" + Num(Left) + "\" y=\"" + Num(PanelTop) + "\" width=\"" + Num(PanelWidth) + "\" height=\"" +
         Num(PanelHeight) + "\" fill=\"none\" stroke=\"#333\"/>\n" +
         Label(Left + PanelWidth / 2, PanelTop - 10, Title, "text-anchor=\"middle\" font-weight=\"bold\"");
}

std::string TimeGrid(const TAxes& A) {
  std::string Out;
  for (double D = A.LogMin; D <= A.LogMax + 1e-9; D += 1) {
    for (const double M : {1.0, 2.0, 5.0}) {
      const double Us = M * std::pow(10.0, D);
      if (std::log10(Us) > A.LogMax + 1e-9)
        break;
      const double Py = YTime(A, Us);
      Out += Line(LeftPanel, Py, LeftPanel + PanelWidth, Py, M == 1 ? "stroke=\"#ccc\"" : "stroke=\"#eee\"");
      char Text[32];
      std::snprintf(Text, sizeof Text, "%g", Us);
      Out += Label(LeftPanel - 6, Py + 4, Text, "text-anchor=\"end\"");
    }
  }
  Out += Label(22, PanelTop + PanelHeight / 2, "median render time per frame (µs)",
               "text-anchor=\"middle\" transform=\"rotate(-90 22 " + Num(PanelTop + PanelHeight / 2) + ")\"");
  return Out;
}

std::string EfficiencyGrid(const TAxes& A) {
  std::string Out;
  for (double E = 0; E <= A.MaxEfficiency + 1e-9; E += 0.2) {
    const double Py = YEff(A, E);
    Out += Line(RightPanel, Py, RightPanel + PanelWidth, Py, "stroke=\"#eee\"");
    Out += Label(RightPanel - 6, Py + 4, Num(E).substr(0, 3), "text-anchor=\"end\"");
  }
  const double One = YEff(A, 1.0);
  Out += Line(RightPanel, One, RightPanel + PanelWidth, One, "stroke=\"#999\" stroke-dasharray=\"3 3\"");
  Out += Label(RightPanel - 50, PanelTop + PanelHeight / 2, "parallel efficiency T(1) / (N × T(N))",
               "text-anchor=\"middle\" transform=\"rotate(-90 " + Num(RightPanel - 50) + " " +
                   Num(PanelTop + PanelHeight / 2) + ")\"");
  return Out;
}

std::string Polyline(const std::vector<std::pair<double, double>>& Points, const std::string& Colour,
                     const std::string& Dash) {
  if (Points.empty())
    return {};
  std::string Out = "<polyline fill=\"none\" stroke=\"" + Colour + "\" stroke-width=\"2\"" +
                    (Dash.empty() ? "" : " stroke-dasharray=\"" + Dash + "\"") + " points=\"";
  for (const auto& [Px, Py] : Points)
    Out += Num(Px) + "," + Num(Py) + " ";
  Out += "\"/>\n";
  for (const auto& [Px, Py] : Points)
    Out += "<circle cx=\"" + Num(Px) + "\" cy=\"" + Num(Py) + "\" r=\"3\" fill=\"" + Colour + "\"/>\n";
  return Out;
}

std::string SeriesLines(const TAxes& A, const std::vector<TSeries>& All, const std::vector<int>& Levels) {
  std::string Out;
  for (const TSeries& S : All) {
    const size_t LevelIndex = size_t(std::find(Levels.begin(), Levels.end(), S.Level) - Levels.begin());
    const std::string Colour = EngineColour(S.Engine);
    std::vector<std::pair<double, double>> Time, Eff;
    for (const TPoint& P : S.Points) {
      Time.emplace_back(X(A, LeftPanel, P.Threads), YTime(A, P.Us));
      if (P.Efficiency >= 0)
        Eff.emplace_back(X(A, RightPanel, P.Threads), YEff(A, P.Efficiency));
    }
    Out += Polyline(Time, Colour, LevelDash(LevelIndex));
    Out += Polyline(Eff, Colour, LevelDash(LevelIndex));
    if (S.SingleUs > 0) {
      const double Py = YTime(A, S.SingleUs);
      Out += Line(LeftPanel, Py, LeftPanel + PanelWidth, Py,
                  "stroke=\"" + Colour + "\" stroke-width=\"1\" stroke-dasharray=\"1 3\"");
      Out += Label(LeftPanel + PanelWidth - 4, Py - 4, "pixman single thread, level " + std::to_string(S.Level),
                   "text-anchor=\"end\" font-size=\"10\" fill=\"" + Colour + "\"");
    }
  }
  return Out;
}

// The machine's own scaling (context.machine_scaling): the ceiling for any engine.
std::vector<std::pair<double, double>> ReadScaling(const QJsonArray& Scaling) {
  std::vector<std::pair<double, double>> Points;
  for (const QJsonValue& Value : Scaling) {
    const QJsonObject S = Value.toObject();
    Points.emplace_back(S.value("threads").toDouble(), S.value("efficiency").toDouble());
  }
  std::sort(Points.begin(), Points.end());
  return Points;
}

std::string ScalingLine(const TAxes& A, const std::vector<std::pair<double, double>>& Scaling) {
  if (Scaling.size() < 2)
    return {};
  std::string Out = "<polyline fill=\"none\" stroke=\"#888\" stroke-width=\"2\" stroke-dasharray=\"1 4\" "
                    "stroke-linecap=\"round\" points=\"";
  for (const auto& [Threads, Efficiency] : Scaling)
    Out += Num(X(A, RightPanel, Threads)) + "," + Num(YEff(A, Efficiency)) + " ";
  Out += "\"/>\n";
  const auto& [LastThreads, LastEfficiency] = Scaling.back();
  Out += Label(X(A, RightPanel, LastThreads) - 4, YEff(A, LastEfficiency) - 8, "machine scaling",
               "text-anchor=\"end\" font-size=\"10\" fill=\"#666\"");
  return Out;
}

std::string Legend(const std::vector<TSeries>& All, const std::vector<int>& Levels) {
  std::string Out;
  double Px = LeftPanel;
  double Py = PanelTop + PanelHeight + 70;
  for (const TSeries& S : All) {
    if (S.Points.empty())
      continue;
    const std::string Name = S.Engine + " level " + std::to_string(S.Level);
    const double Width = 44 + 7.0 * double(Name.size());
    if (Px + Width > ChartWidth - 20) {
      Px = LeftPanel;
      Py += 20;
    }
    const size_t LevelIndex = size_t(std::find(Levels.begin(), Levels.end(), S.Level) - Levels.begin());
    const std::string Dash = LevelDash(LevelIndex);
    Out += Line(Px, Py, Px + 28, Py,
                "stroke=\"" + std::string(EngineColour(S.Engine)) + "\" stroke-width=\"2\"" +
                    (Dash.empty() ? "" : " stroke-dasharray=\"" + Dash + "\""));
    Out += Label(Px + 34, Py + 4, Name);
    Px += Width;
  }
  return Out;
}

}  // namespace

std::string BenchChartSvg(const QJsonDocument& Document) {
  const QJsonObject Root = Document.object();
  const QJsonObject Context = Root.value("context").toObject();
  const std::vector<TSeries> All = ReadSeries(Root.value("runs").toArray());
  std::vector<int> Levels;
  for (const TSeries& S : All)
    if (std::find(Levels.begin(), Levels.end(), S.Level) == Levels.end())
      Levels.push_back(S.Level);
  std::sort(Levels.begin(), Levels.end());
  TAxes A = Axes(All);
  const auto Scaling = ReadScaling(Context.value("machine_scaling").toArray());
  for (const auto& [Threads, Efficiency] : Scaling) {
    A.MaxThreads = std::max(A.MaxThreads, Threads);
    A.MaxEfficiency = std::max(A.MaxEfficiency, Efficiency + 0.05);
  }

  const std::string Title = "corebounce-bench " + Root.value("version").toString().toStdString() + " — " +
                            Context.value("cpu_model").toString().toStdString() + ", " +
                            std::to_string(Context.value("usable_cpus").toInt()) + " usable CPUs, " +
                            Context.value("kernel").toString().toStdString() + " kernels, " +
                            Context.value("date").toString().toStdString();
  std::string Svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    Num(ChartWidth) + "\" height=\"" + Num(ChartHeight) + "\" viewBox=\"0 0 " + Num(ChartWidth) +
                    " " + Num(ChartHeight) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  Svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  Svg += Label(ChartWidth / 2, 22, Title, "text-anchor=\"middle\" font-size=\"14\"");
  Svg += TimeGrid(A) + EfficiencyGrid(A);
  Svg += Frame(LeftPanel, "render time (lower is better)") + Frame(RightPanel, "parallel efficiency");
  Svg += ThreadTicks(A, LeftPanel) + ThreadTicks(A, RightPanel);
  Svg += ScalingLine(A, Scaling);
  Svg += SeriesLines(A, All, Levels);
  Svg += Legend(All, Levels);
  Svg += "</svg>\n";
  return Svg;
}
