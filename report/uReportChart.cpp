/*
 * Turns a TChart into an SVG document built in memory. For each panel, the data and rule values
 * become two scales with their ticks, and a frame built on those scales maps data values to page
 * positions for the drawing functions. These share one XML writer, so the order of calls is the
 * order of the document: later shapes cover earlier ones, and an opened element must be ended
 * before its next sibling starts. The legend is laid out twice by the same function, first without
 * a writer to learn the page height that the root element needs, then to draw it.
 */
#include "report/uReportChart.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Leaves room above the frame for the chart title (baseline at 22) and the panel titles (baseline
// at 60 - 10 = 50).
constexpr double PanelTop = 60;
// The left margin and the gap between panels both hold a y axis's tick labels and its rotated
// title, which stands 50 to the left of the frame.
constexpr double LeftMargin = 80, PanelGap = 90, RightMargin = 20;
constexpr double LegendRow = 20;

QString Num(double V) { return QString::number(V, 'f', 1); }
QString Q(const std::string& S) { return QString::fromStdString(S); }

// Step arithmetic can leave something like 1e-17 where zero is meant; such a value, and a negative
// zero, is printed as "0".
std::string TickText(double V) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%g", std::abs(V) < 1e-12 ? 0.0 : V);
  return Text;
}

// The element writer, one call per SVG shape.
class TSvg {
public:
  // The writer keeps a pointer to Out and appends to it, so the array must outlive this object.
  explicit TSvg(QByteArray& Out) : FXml(&Out) { FXml.setAutoFormatting(true); }

  QXmlStreamWriter& Xml() { return FXml; }

  void Line(double X1, double Y1, double X2, double Y2, const std::string& Stroke, double Width = 1,
            const std::string& Dash = "") {
    // The writer accepts attributes only until the next element or text is written, so they must
    // follow directly; the same holds for every shape below.
    FXml.writeEmptyElement("line");
    FXml.writeAttribute("x1", Num(X1));
    FXml.writeAttribute("y1", Num(Y1));
    FXml.writeAttribute("x2", Num(X2));
    FXml.writeAttribute("y2", Num(Y2));
    Stroked(Stroke, Width, Dash);
  }
  // Anchor: start, middle or end. Rotate: degrees about (X, Y).
  void Text(double X, double Y, const std::string& Content, const char* Anchor = "start", double Size = 0,
            const std::string& Fill = "", bool Bold = false, double Rotate = 0) {
    FXml.writeStartElement("text");
    FXml.writeAttribute("x", Num(X));
    FXml.writeAttribute("y", Num(Y));
    // Converted to a string to compare the characters; comparing the pointers would not do that.
    // "start" is SVG's default and is left out.
    if (std::string(Anchor) != "start")
      FXml.writeAttribute("text-anchor", Anchor);
    // Size 0 writes no attribute, so the text inherits the root element's size of 12.
    if (Size > 0)
      FXml.writeAttribute("font-size", Num(Size));
    if (!Fill.empty())
      FXml.writeAttribute("fill", Q(Fill));
    if (Bold)
      FXml.writeAttribute("font-weight", "bold");
    if (Rotate != 0)
      FXml.writeAttribute("transform", QString("rotate(%1 %2 %3)").arg(Num(Rotate), Num(X), Num(Y)));
    FXml.writeCharacters(Q(Content));
    FXml.writeEndElement();
  }
  void Rect(double X, double Y, double W, double H, const std::string& Fill, const std::string& Stroke) {
    FXml.writeEmptyElement("rect");
    FXml.writeAttribute("x", Num(X));
    FXml.writeAttribute("y", Num(Y));
    FXml.writeAttribute("width", Num(W));
    FXml.writeAttribute("height", Num(H));
    FXml.writeAttribute("fill", Q(Fill));
    if (!Stroke.empty())
      FXml.writeAttribute("stroke", Q(Stroke));
  }
  void Polyline(const std::vector<TChartPoint>& Points, const TChartLine& Style) {
    FXml.writeEmptyElement("polyline");
    FXml.writeAttribute("fill", "none");
    Stroked(Style.Colour, Style.Width, Style.Dash);
    QString List;
    for (const TChartPoint& P : Points)
      List += Num(P.X) + "," + Num(P.Y) + " ";
    FXml.writeAttribute("points", List.trimmed());
  }
  void Circle(double X, double Y, double R, const std::string& Fill) {
    FXml.writeEmptyElement("circle");
    FXml.writeAttribute("cx", Num(X));
    FXml.writeAttribute("cy", Num(Y));
    FXml.writeAttribute("r", Num(R));
    FXml.writeAttribute("fill", Q(Fill));
  }

private:
  // Adds to the element just started, so it must be called before anything else is written. A
  // width of 1 is SVG's default and is omitted.
  void Stroked(const std::string& Stroke, double Width, const std::string& Dash) {
    FXml.writeAttribute("stroke", Q(Stroke));
    if (Width != 1)
      FXml.writeAttribute("stroke-width", Num(Width));
    if (!Dash.empty())
      FXml.writeAttribute("stroke-dasharray", Q(Dash));
  }

  QXmlStreamWriter FXml;
};

// One axis as drawn: its range (log10 of it on a log axis) and ticks.
struct TScale {
  bool Log = false;
  double Low = 0, High = 1;  // in axis units (decades on a log axis)
  std::vector<double> Ticks;

  // The logarithm needs a positive V; callers test Drawable before they use the result.
  double Unit(double V) const { return Log ? std::log10(V) : V; }
  // 0 at Low, 1 at High.
  double Fraction(double V) const { return (Unit(V) - Low) / (High - Low); }
  bool Drawable(double V) const { return std::isfinite(V) && (!Log || V > 0); }
};

// Picks 1, 2, 5 or 10 times a power of ten, the first that is at least a fifth of the range: for
// 44, a fifth is 8.8, so 5 is too small and the step is 10. The factor 0.999 keeps a rounding
// error from pushing an exact fit to the next larger step.
double NiceStep(double Range) {
  const double Raw = Range / 5;
  const double Decade = std::pow(10.0, std::floor(std::log10(Raw)));
  for (const double M : {1.0, 2.0, 5.0})
    if (M * Decade >= Raw * 0.999)
      return M * Decade;
  return 10 * Decade;
}

// The nearest 1, 2 or 5 times a power of ten below (or above) V.
double NiceLogBound(double V, bool Above) {
  // The small addition keeps a logarithm that lands a hair under a whole number in its own decade.
  // For V = 30 the decade is 10, giving 20 below and 50 above.
  const double Decade = std::pow(10.0, std::floor(std::log10(V) + 1e-9));
  if (Above) {
    for (const double M : {1.0, 2.0, 5.0, 10.0})
      if (M * Decade >= V * (1 - 1e-9))
        return M * Decade;
    return 10 * Decade;
  }
  for (const double M : {5.0, 2.0, 1.0})
    if (M * Decade <= V * (1 + 1e-9))
      return M * Decade;
  return Decade;
}

// A readable axis has about five ticks; past this many, whatever the data
// (a hostile document's 1e300, a range narrower than a double's steps), an
// axis gets none of its own choosing rather than an endless list.
constexpr int MaxChosenTicks = 100;

// Low + i x Step for i = 0, 1, ... while within High, counted rather than
// summed, so that a step below a double's resolution cannot stall the loop.
void AddSteps(double First, double Step, double High, double Slack, std::vector<double>& Ticks) {
  // Written as a negation so that a NaN step is refused too. Too many steps give no ticks at all,
  // not a cut-off list.
  if (!(std::isfinite(First) && std::isfinite(Step) && Step > 0) || (High - First) / Step > MaxChosenTicks)
    return;
  // Slack admits a last tick that rounding has put just beyond High.
  for (int i = 0; i <= MaxChosenTicks && First + i * Step <= High + Slack; ++i)
    Ticks.push_back(First + i * Step);
}

// Takes its own copy of Values because it removes those the axis cannot show. Limits given by the
// axis replace the data's and are not rounded outwards; the others are widened to a readable
// number.
TScale MakeScale(const TChartAxis& Axis, std::vector<double> Values) {
  TScale S;
  S.Log = Axis.Log;
  Values.erase(std::remove_if(Values.begin(), Values.end(), [&](double V) { return !S.Drawable(V); }),
               Values.end());
  double Low = Values.empty() ? (S.Log ? 1 : 0) : *std::min_element(Values.begin(), Values.end());
  double High = Values.empty() ? (S.Log ? 10 : 1) : *std::max_element(Values.begin(), Values.end());
  // A limit the axis cannot show, such as 0 on a log axis, does not replace the data's value.
  if (Axis.Min && S.Drawable(*Axis.Min))
    Low = *Axis.Min;
  if (Axis.Max && S.Drawable(*Axis.Max))
    High = *Axis.Max;
  if (S.Log) {
    S.Low = std::log10(Axis.Min ? Low : NiceLogBound(Low, false));
    S.High = std::log10(Axis.Max ? High : NiceLogBound(High, true));
    // Equal or reversed bounds become one whole decade, as Fraction divides by their difference.
    if (S.High <= S.Low)
      S.High = S.Low + 1;
    // Holds exponents, not values. Data from 30 to 700 gives the range 20 to 1000, so the
    // exponents are 1, 2 and 3 and the ticks kept are 20, 50, 100, 200, 500 and 1000.
    std::vector<double> Decades;
    if (Axis.Ticks.empty())
      AddSteps(std::floor(S.Low), 1, S.High, 1e-9, Decades);
    for (const double D : Decades)
      for (const double M : {1.0, 2.0, 5.0})
        if (const double V = M * std::pow(10.0, D); S.Unit(V) >= S.Low - 1e-9 && S.Unit(V) <= S.High + 1e-9)
          S.Ticks.push_back(V);
  } else {
    if (High <= Low) {
      // A single value: a unit either side, or more where a unit is below
      // the value's resolution.
      const double Pad = std::max(1.0, std::abs(Low) * 1e-6);
      Low -= Pad;
      High += Pad;
    }
    // Data from 3 to 47 has a range of 44 and a step of 10, so the axis runs from 0 to 50 with six
    // ticks.
    const double Step = NiceStep(High - Low);
    // A range too large for a double makes the step infinite; the bounds then stay unrounded and
    // AddSteps refuses to add ticks.
    const bool Rounded = std::isfinite(Step) && Step > 0;
    S.Low = Axis.Min || !Rounded ? Low : std::floor(Low / Step + 1e-9) * Step;
    S.High = Axis.Max || !Rounded ? High : std::ceil(High / Step - 1e-9) * Step;
    if (Axis.Ticks.empty())
      AddSteps(std::ceil(S.Low / Step - 1e-9) * Step, Step, S.High, Step * 1e-6, S.Ticks);
  }
  // Ticks given by the axis stand in for the chosen ones, which were skipped above; those outside
  // the range are dropped.
  for (const double V : Axis.Ticks)
    if (S.Drawable(V) && S.Unit(V) >= S.Low - 1e-9 && S.Unit(V) <= S.High + 1e-9)
      S.Ticks.push_back(V);
  return S;
}

// A panel's place on the page and its two scales.
struct TFrame {
  double Left = 0, Top = PanelTop, Width = 0, Height = 0;
  TScale X, Y;
  double Px(double V) const { return Left + X.Fraction(V) * Width; }
  // SVG's y grows downwards, so the fraction is taken off the bottom edge: with Top 60 and Height
  // 290, Low lands at 350 and High at 60.
  double Py(double V) const { return Top + Height - Y.Fraction(V) * Height; }
};

TFrame MakeFrame(const TChartPanel& Panel, double Left, double Width, double Height) {
  std::vector<double> Xs, Ys;
  for (const TChartLine& L : Panel.Lines)
    for (const TChartPoint& P : L.Points)
      if (std::isfinite(P.Y)) {
        Xs.push_back(P.X);
        Ys.push_back(P.Y);
      }
  // Rules count towards the y range, so a target above all the data still shows unless the axis
  // sets its own limit.
  for (const TChartRule& R : Panel.Rules)
    Ys.push_back(R.Y);
  return TFrame{Left, PanelTop, Width, Height, MakeScale(Panel.X, Xs), MakeScale(Panel.Y, Ys)};
}

// Needs a positive V, which the ticks of a log axis are. 100 is a decade; 50 is not.
bool IsDecade(double V) {
  const double L = std::log10(V);
  return std::abs(L - std::round(L)) < 1e-9;
}

// The grid comes first, so the frame covers the ends of its lines. This runs outside the clipped
// group because the labels lie beyond the frame.
void DrawAxes(TSvg& Svg, const TFrame& F, const TChartPanel& Panel) {
  for (const double V : F.Y.Ticks) {
    const double Py = F.Py(V);
    Svg.Line(F.Left, Py, F.Left + F.Width, Py, F.Y.Log && IsDecade(V) ? "#cccccc" : "#eeeeee");
    Svg.Text(F.Left - 6, Py + 4, TickText(V), "end");
  }
  const double Bottom = F.Top + F.Height;
  for (const double V : F.X.Ticks) {
    const double Px = F.Px(V);
    Svg.Line(Px, Bottom, Px, Bottom + 5, "#333333");
    Svg.Text(Px, Bottom + 19, TickText(V), "middle");
  }
  Svg.Rect(F.Left, F.Top, F.Width, F.Height, "none", "#333333");
  Svg.Text(F.Left + F.Width / 2, F.Top - 10, Panel.Title, "middle", 0, "", true);
  Svg.Text(F.Left + F.Width / 2, Bottom + 40, Panel.X.Title, "middle");
  Svg.Text(F.Left - 50, F.Top + F.Height / 2, Panel.Y.Title, "middle", 0, "", false, -90);
}

// Py may be infinite or NaN for a value a log axis cannot show, but Drawable rejects that value
// before Py is compared. Half a unit of tolerance keeps rules lying on the frame's edge.
bool Inside(const TFrame& F, double Y) {
  const double Py = F.Py(Y);
  return F.Y.Drawable(Y) && Py >= F.Top - 0.5 && Py <= F.Top + F.Height + 0.5;
}

void DrawRules(TSvg& Svg, const TFrame& F, const std::vector<TChartRule>& Rules) {
  for (const TChartRule& R : Rules)
    if (Inside(F, R.Y))
      Svg.Line(F.Left, F.Py(R.Y), F.Left + F.Width, F.Py(R.Y), R.Colour, 1, R.Dash);
}

// Above its rule, or below it where the rule runs along the panel's top.
void LabelRules(TSvg& Svg, const TFrame& F, const std::vector<TChartRule>& Rules) {
  for (const TChartRule& R : Rules)
    if (!R.Label.empty() && Inside(F, R.Y)) {
      const double Py = F.Py(R.Y);
      // With the frame's top at 60, a rule at 70 has its label at 82, below it, while one at 80
      // has it at 76, above.
      Svg.Text(F.Left + F.Width - 4, Py - 4 < F.Top + 10 ? Py + 12 : Py - 4, R.Label, "end", 10, R.Colour);
    }
}

void DrawLines(TSvg& Svg, const TFrame& F, const std::vector<TChartLine>& Lines) {
  for (const TChartLine& L : Lines) {
    // Points that cannot be drawn are left out and their neighbours joined directly. Points beyond
    // the range are kept, so a line runs to the panel's edge at its true slope and the clip cuts
    // it there.
    std::vector<TChartPoint> Page;
    for (const TChartPoint& P : L.Points)
      if (F.X.Drawable(P.X) && F.Y.Drawable(P.Y))
        Page.push_back({F.Px(P.X), F.Py(P.Y)});
    // Also guards the calls to back() below, which need at least one point.
    if (Page.empty())
      continue;
    Svg.Polyline(Page, L);
    if (L.Markers)
      for (const TChartPoint& P : Page)
        Svg.Circle(P.X, P.Y, 3, L.Colour);
    if (!L.EndLabel.empty())
      Svg.Text(Page.back().X - 4, Page.back().Y - 8, L.EndLabel, "end", 10, "#666666");
  }
}

// Legend entries in order of first appearance, one per label.
std::vector<const TChartLine*> LegendLines(const TChart& Chart) {
  // The entries point into Chart, which must stay unchanged while they are used. Where several
  // lines share a label, the first one's colour, width and dash are shown.
  std::vector<const TChartLine*> Entries;
  for (const TChartPanel& P : Chart.Panels)
    for (const TChartLine& L : P.Lines)
      if (!L.Label.empty() && std::none_of(Entries.begin(), Entries.end(),
                                           [&](const TChartLine* E) { return E->Label == L.Label; }))
        Entries.push_back(&L);
  return Entries;
}

// Lays out the legend from Top; returns the y below it.
double DrawLegend(TSvg* Svg, const std::vector<const TChartLine*>& Entries, double Top, double PageWidth) {
  double Px = LeftMargin, Py = Top;
  for (const TChartLine* L : Entries) {
    // An estimate, as no font is measured: 28 for the sample, 6 before the text, 10 after it and 7
    // per character. "8 workers" takes 44 + 63 = 107.
    const double Width = 44 + 7.0 * double(QString::fromStdString(L->Label).size());
    // The first test keeps an entry wider than the page from leaving an empty row before it.
    if (Px > LeftMargin && Px + Width > PageWidth - RightMargin) {
      Px = LeftMargin;
      Py += LegendRow;
    }
    if (Svg != nullptr) {
      Svg->Line(Px, Py, Px + 28, Py, L->Colour, L->Width, L->Dash);
      Svg->Text(Px + 34, Py + 4, L->Label);
    }
    Px += Width;
  }
  return Entries.empty() ? Top : Py + LegendRow;
}

}  // namespace

std::string SvgChart(const TChart& Chart) {
  // Counts at least one panel, so that a chart without any neither divides by zero nor wraps Count
  // - 1.
  const size_t Count = std::max<size_t>(Chart.Panels.size(), 1);
  // Two panels on a page of 1000 get (1000 - 80 - 20 - 90) / 2 = 405 each.
  const double PanelWidth =
      std::max(100.0, (Chart.Width - LeftMargin - RightMargin - PanelGap * double(Count - 1)) / double(Count));
  const std::vector<const TChartLine*> Legend = LegendLines(Chart);
  const double LegendTop = PanelTop + Chart.PanelHeight + 70;
  // With a panel height of 290 and one legend row, the legend starts at 420, ends at 440 and the
  // page is 450 high.
  const double Height = DrawLegend(nullptr, Legend, LegendTop, Chart.Width) + 10;

  QByteArray Out;
  TSvg Svg(Out);
  QXmlStreamWriter& Xml = Svg.Xml();
  Xml.writeStartDocument();
  Xml.writeStartElement("svg");
  Xml.writeDefaultNamespace("http://www.w3.org/2000/svg");
  Xml.writeAttribute("width", Num(Chart.Width));
  Xml.writeAttribute("height", Num(Height));
  Xml.writeAttribute("viewBox", "0 0 " + Num(Chart.Width) + " " + Num(Height));
  Xml.writeAttribute("font-family", "sans-serif");
  Xml.writeAttribute("font-size", "12");
  Svg.Rect(0, 0, Chart.Width, Height, "white", "");
  Svg.Text(Chart.Width / 2, 22, Chart.Title, "middle", 14);
  for (size_t i = 0; i < Chart.Panels.size(); ++i) {
    const TChartPanel& Panel = Chart.Panels[i];
    const TFrame F = MakeFrame(Panel, LeftMargin + double(i) * (PanelWidth + PanelGap), PanelWidth, Chart.PanelHeight);
    const QString Clip = QString("panel%1").arg(i);
    Xml.writeStartElement("clipPath");
    Xml.writeAttribute("id", Clip);
    // The margin of 4 lets markers of radius 3 on the frame's edge show whole. Only the shape
    // matters in a clip path, not its fill.
    Svg.Rect(F.Left - 4, F.Top - 4, F.Width + 8, F.Height + 8, "white", "");
    Xml.writeEndElement();
    DrawAxes(Svg, F, Panel);
    Xml.writeStartElement("g");
    Xml.writeAttribute("clip-path", "url(#" + Clip + ")");
    DrawRules(Svg, F, Panel.Rules);
    DrawLines(Svg, F, Panel.Lines);
    Xml.writeEndElement();
    // Comes after the group is closed, so the clip does not cut the labels, and they lie over the
    // data lines.
    LabelRules(Svg, F, Panel.Rules);
  }
  // Must get the same entries, top and width as the measuring call, or the rows would not fit the
  // height already written.
  DrawLegend(&Svg, Legend, LegendTop, Chart.Width);
  Xml.writeEndElement();
  Xml.writeEndDocument();
  return Out.toStdString();
}

const char* ChartColour(size_t Index) {
  static const char* const Colours[] = {"#1f6fb4", "#2a9d3a", "#d1362f", "#8e44ad", "#e08a1e",
                                        "#17a2b8", "#7f6a00", "#d63384", "#555555", "#6f42c1"};
  // The divisor must equal the table's length. The strings are literals, so callers may keep the
  // pointer.
  return Colours[Index % 10];
}
