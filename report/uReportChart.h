#pragma once
// SVG line charts for reports: one or more panels side by side, each with
// its own axes, a polyline per series, horizontal reference rules, and one
// legend below all panels. Written through QXmlStreamWriter, so any text is
// escaped as XML requires.
//
//   TChart Chart;
//   Chart.Title = "corebounce-load, 15 usable CPUs";
//   TChartPanel& P = Chart.Panels.emplace_back();
//   P.Title = "throughput";
//   P.X.Title = "seconds";
//   P.Y.Title = "Mpix/s";
//   P.Y.Min = 0;                                  // else from the data
//   P.Lines.push_back({"8 workers", ChartColour(0), "", {{0, 310}, {1, 325}}});
//   P.Rules.push_back({300, "target", "#888", "3 3"});
//   std::string Svg = SvgChart(Chart);
//
// Points whose y is not finite are left out (a gap in the data). A panel
// without a finite point still draws its frame and axes.

#include <optional>
#include <string>
#include <vector>

struct TChartPoint {
  double X = 0, Y = 0;
};

struct TChartLine {
  std::string Label;   // in the legend; empty: not listed
  std::string Colour = "#555555";
  std::string Dash;    // an SVG stroke-dasharray, e.g. "7 4"; empty: solid
  std::vector<TChartPoint> Points;  // drawn in this order
  bool Markers = true;              // a dot on every point
  double Width = 2;
  std::string EndLabel;             // small text beside the last point, if any
};

// A horizontal line across a panel at Y, with its label at the right end.
struct TChartRule {
  double Y = 0;
  std::string Label;
  std::string Colour = "#999999";
  std::string Dash = "3 3";
};

struct TChartAxis {
  std::string Title;
  bool Log = false;                 // base 10; only positive values are drawn
  std::optional<double> Min, Max;   // empty: from the data and the rules
  std::vector<double> Ticks;        // empty: chosen (1-2-5 steps)
};

struct TChartPanel {
  std::string Title;
  TChartAxis X, Y;
  std::vector<TChartLine> Lines;
  std::vector<TChartRule> Rules;
};

struct TChart {
  std::string Title;
  double Width = 1000;        // the panels share it; the height follows the legend
  double PanelHeight = 290;
  std::vector<TChartPanel> Panels;
};

std::string SvgChart(const TChart& Chart);

// Distinct, readable colours for series 0, 1, 2 ... (repeating after ten).
const char* ChartColour(size_t Index);
