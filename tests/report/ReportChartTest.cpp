// The shared SVG line chart and context block: well-formed XML whatever the
// labels say, points where the axes put them, gaps for missing values.
#include "report/uReportChart.h"
#include "report/uReportContext.h"

#include <QJsonObject>
#include <QString>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

// Text is filled for "text" elements only and stays empty for the others.
struct TShape {
  std::string Name;
  QXmlStreamAttributes Attributes;
  std::string Text;
};

// Every element of Svg in document order; fails the test on malformed XML.
std::vector<TShape> Parse(const std::string& Svg) {
  std::vector<TShape> Shapes;
  QXmlStreamReader Reader(QByteArray::fromStdString(Svg));
  while (!Reader.atEnd()) {
    if (Reader.readNext() != QXmlStreamReader::StartElement)
      continue;
    // Name and attributes are taken first, because readElementText moves the reader on to the
    // closing tag.
    TShape S{Reader.name().toString().toStdString(), Reader.attributes(), {}};
    // readElementText raises an error when it meets a child element, so a label with nested markup
    // fails the check at the end. Entities come back decoded.
    if (S.Name == "text")
      S.Text = Reader.readElementText().toStdString();
    Shapes.push_back(S);
  }
  // atEnd() also turns true at an error, which ends the loop at the first malformed spot; only
  // this check tells that from a complete document.
  EXPECT_FALSE(Reader.hasError()) << Reader.errorString().toStdString();
  return Shapes;
}

// Splits "x,y x,y" into pairs. Each pair must hold a comma, since XY[1] is read without a check.
std::vector<std::pair<double, double>> PolylinePoints(const TShape& S) {
  std::vector<std::pair<double, double>> Points;
  for (const QString& Pair : S.Attributes.value("points").toString().split(' ', Qt::SkipEmptyParts)) {
    const QStringList XY = Pair.split(',');
    Points.emplace_back(XY[0].toDouble(), XY[1].toDouble());
  }
  return Points;
}

// Copies the matching shapes in document order; the result is empty if there are none.
std::vector<TShape> Named(const std::vector<TShape>& All, const std::string& Name) {
  std::vector<TShape> Out;
  for (const TShape& S : All)
    if (S.Name == Name)
      Out.push_back(S);
  return Out;
}

TChart OnePanel(TChartAxis X, TChartAxis Y, std::vector<TChartLine> Lines) {
  TChart Chart;
  Chart.Title = "test";
  // The last member is left empty; a test that wants more, such as a rule, adds it to Panels[0]
  // afterwards.
  Chart.Panels.push_back({"panel", std::move(X), std::move(Y), std::move(Lines), {}});
  return Chart;
}

TChartLine Line(std::string Label, std::vector<TChartPoint> Points) {
  TChartLine L;
  L.Label = std::move(Label);
  L.Points = std::move(Points);
  return L;
}

TEST(ReportChart, TextIsEscapedAndTheDocumentIsWellFormed) {
  TChart Chart = OnePanel({"x <s>", false, {}, {}, {}}, {"y & \"z\"", false, {}, {}, {}},
                          {Line("a<b & c>d", {{0, 1}, {1, 2}})});
  Chart.Title = "title with </svg> inside";
  Chart.Panels[0].Rules.push_back({1.5, "rule 'q' & more"});
  // Parse decodes the entities again, so the texts can be compared with the raw labels. Left
  // unescaped, the </svg> in the title would close the root element early and make the rest
  // malformed.
  const std::vector<TShape> Shapes = Parse(SvgChart(Chart));
  std::vector<std::string> Texts;
  for (const TShape& S : Named(Shapes, "text"))
    Texts.push_back(S.Text);
  for (const char* Wanted : {"title with </svg> inside", "x <s>", "y & \"z\"", "a<b & c>d", "rule 'q' & more"})
    EXPECT_NE(std::find(Texts.begin(), Texts.end(), Wanted), Texts.end()) << Wanted;
}

TEST(ReportChart, PointsLandWhereTheAxesPutThem) {
  struct TCase {
    const char* What;
    // The members used here are, in order, the label, whether the scale is logarithmic, and the
    // fixed minimum and maximum; without the last two the data sets the range.
    TChartAxis Y;
    std::vector<double> Ys;
    std::vector<double> Fractions;  // expected height within the panel, 0 at the bottom
  };
  // For 30 and 150 the axis runs from 20 to 200, one decade, so 30 stands at log10(30 / 20) =
  // log10(1.5), about 0.18, and 150 at log10(7.5), about 0.88. For 15 and 70 it runs from 10 to
  // 100, so 70 stands at log10(7), about 0.85.
  const TCase Cases[] = {
      {"linear with a fixed range", {"", false, 0.0, 10.0, {}}, {0, 5, 10}, {0, 0.5, 1}},
      {"log, whole decades from the data", {"", true, {}, {}, {}}, {1, 10, 100, 1000}, {0, 1.0 / 3, 2.0 / 3, 1}},
      {"log, to the 1-2-5 steps around the data", {"", true, {}, {}, {}}, {30, 150}, {std::log10(1.5), std::log10(7.5)}},
      {"log across a decade", {"", true, {}, {}, {}}, {15, 70}, {std::log10(1.5), std::log10(7.0)}},
  };
  for (const TCase& C : Cases) {
    std::vector<TChartPoint> Points;
    for (size_t i = 0; i < C.Ys.size(); ++i)
      Points.push_back({double(i), C.Ys[i]});
    // Fixing x to 0 .. n - 1 puts the first point on the left edge and the last on the right; four
    // points land at 0, 1/3, 2/3 and 1 of the width.
    const TChart Chart = OnePanel({"", false, 0.0, double(C.Ys.size() - 1), {}}, C.Y, {Line("", Points)});
    const std::vector<TShape> Shapes = Parse(SvgChart(Chart));
    // The panel's frame is told from other rectangles by its stroke colour. If none matches, an
    // empty shape comes back, its width reads as 0, and the assertion on Width stops the test.
    const TShape Frame = [&] {
      for (const TShape& S : Named(Shapes, "rect"))
        if (S.Attributes.value("stroke") == QString("#333333"))
          return S;
      return TShape{};
    }();
    const double Left = Frame.Attributes.value("x").toDouble(), Top = Frame.Attributes.value("y").toDouble();
    const double Width = Frame.Attributes.value("width").toDouble(),
                 Height = Frame.Attributes.value("height").toDouble();
    ASSERT_GT(Width, 0) << C.What;
    const std::vector<TShape> Lines = Named(Shapes, "polyline");
    ASSERT_EQ(Lines.size(), 1u) << C.What;
    const auto Page = PolylinePoints(Lines[0]);
    ASSERT_EQ(Page.size(), C.Ys.size()) << C.What;
    for (size_t i = 0; i < Page.size(); ++i) {
      const double Across = C.Ys.size() > 1 ? double(i) / double(C.Ys.size() - 1) : 0;
      EXPECT_NEAR(Page[i].first, Left + Across * Width, 0.11) << C.What << " point " << i;
      // SVG's y grows downwards, so the height fraction is taken off the bottom edge, Top +
      // Height.
      EXPECT_NEAR(Page[i].second, Top + Height - C.Fractions[i] * Height, 0.11) << C.What << " point " << i;
    }
  }
}

TEST(ReportChart, MissingValuesLeaveGapsNotGarbage) {
  const double NaN = std::nan("");
  TChartAxis Log{"", true, {}, {}, {}};
  // On a log axis 0 and -5 have no logarithm and count as missing just like NaN. Of the five
  // points only those at x = 0 and x = 4 can be drawn.
  const TChart Chart = OnePanel({}, Log, {Line("gappy", {{0, 10}, {1, NaN}, {2, 0}, {3, -5}, {4, 100}}),
                                          Line("empty", {{0, NaN}})});
  const std::string Svg = SvgChart(Chart);
  // The search covers the whole document, labels included, so no label used in this test may
  // contain either word.
  for (const char* Bad : {"nan", "inf"})
    EXPECT_EQ(Svg.find(Bad), std::string::npos) << Bad;
  const std::vector<TShape> Lines = Named(Parse(Svg), "polyline");
  ASSERT_EQ(Lines.size(), 1u);  // the line without a drawable point is not drawn
  EXPECT_EQ(PolylinePoints(Lines[0]).size(), 2u);
}

TEST(ReportChart, LegendListsEachLabelOnce) {
  TChart Chart = OnePanel({}, {}, {Line("alpha", {{0, 1}, {1, 2}}), Line("", {{0, 2}, {1, 1}})});
  // push_back may be given an element of the same vector, even when it has to move the storage.
  Chart.Panels.push_back(Chart.Panels[0]);  // the same series in a second panel
  int Alpha = 0;
  for (const TShape& S : Named(Parse(SvgChart(Chart)), "text"))
    Alpha += S.Text == "alpha";
  EXPECT_EQ(Alpha, 1);
}

// Whatever figures reach an axis (a hostile document's, a range below a
// double's resolution), the chart is drawn with a bounded number of ticks,
// and soon.
TEST(ReportChart, AxesStayBoundedWhateverTheFigures) {
  const double Big = std::numeric_limits<double>::max();
  // Each case strains a different step. From -Big to Big the span overflows to infinity. Near 1e17
  // neighbouring doubles are 16 apart, so adding a smaller tick step may not advance the value at
  // all. The 600 decades would give far too many ticks if each step in each decade got one.
  const struct {
    const char* What;
    bool Log;
    std::vector<double> Ys;
    // A fixed upper end of the axis; empty leaves it to the data.
    std::optional<double> Max;
  } Cases[] = {
      {"one huge value", false, {1e300}, {}},
      {"two equal huge values", false, {1e300, 1e300}, {}},
      {"the whole range of doubles", false, {-Big, Big}, {}},
      {"two neighbouring doubles", false, {1e17, std::nextafter(1e17, 2e17)}, {}},
      {"a huge fixed maximum", false, {1, 2}, 1e300},
      {"a log axis over 600 decades", true, {1e-300, 1e300}, {}},
      {"a log axis up to the largest double", true, {1, Big}, {}},
  };
  for (const auto& C : Cases) {
    // Names the case for failures raised inside Parse too.
    SCOPED_TRACE(C.What);
    TChartAxis Y{"", C.Log, {}, C.Max, {}};
    std::vector<TChartPoint> Points;
    for (size_t i = 0; i < C.Ys.size(); ++i)
      Points.push_back({double(i), C.Ys[i]});
    const std::string Svg = SvgChart(OnePanel({}, Y, {Line("", Points)}));
    EXPECT_LT(Svg.size(), size_t(1) << 20);
    // Counts all text elements, the titles among them, so the number of tick labels lies below
    // this figure.
    EXPECT_LE(Named(Parse(Svg), "text").size(), 2000u) << "tick labels";
  }
}

TEST(ReportContext, JsonCarriesTheKeysReportsRelyOn) {
  // Only the presence of the keys is checked, as their values depend on the machine. A missing or
  // non-numeric usable_cpus reads as 0 and fails the lower bound.
  const QJsonObject Json = ReportContextJson(ReadReportContext());
  for (const char* Key : {"date", "host", "cpus", "usable_cpus", "cpu_model", "mhz", "governor", "kernel",
                          "build_type", "git_commit", "compiler", "system"})
    EXPECT_TRUE(Json.contains(Key)) << Key;
  EXPECT_GE(Json.value("usable_cpus").toInt(), 1);
  EXPECT_LE(Json.value("usable_cpus").toInt(), Json.value("cpus").toInt());
}

}  // namespace
