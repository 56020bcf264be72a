// --chart-from's reader: a saved document's figures are checked before they
// are drawn, and the chart stays bounded even for figures that were not.
#include "uBenchChart.h"
#include "uBenchDocument.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>
#include <string>

namespace {

// Gives a row that passes the check, with Changes laid over it key by key. A change replaces the
// whole value: passing render_us as an empty object leaves a row with no median, not one that
// keeps the 5.
QJsonObject Run(const QJsonObject& Changes = {}) {
  QJsonObject R{{"engine", "corebounce"}, {"mode", "banded"}, {"level", 10}, {"threads", 1},
                {"render_us", QJsonObject{{"median", 5}}}, {"efficiency", 1.0}};
  for (auto It = Changes.begin(); It != Changes.end(); ++It)
    R[It.key()] = It.value();
  return R;
}

// Leaves context and config out when they are empty, so the "no efficiency yet" case also shows
// that a document without either is accepted.
QJsonObject Document(const QJsonArray& Runs, const QJsonObject& Context = {}, const QJsonObject& Config = {}) {
  QJsonObject Root{{"version", "1"}, {"runs", Runs}};
  if (!Context.isEmpty())
    Root["context"] = Context;
  if (!Config.isEmpty())
    Root["config"] = Config;
  return Root;
}

// The first entry is sound, so a refusal must come from the second, which carries the figures
// under test.
QJsonObject Scaling(const QJsonValue& Threads, const QJsonValue& Efficiency) {
  return QJsonObject{{"machine_scaling", QJsonArray{QJsonObject{{"threads", 1}, {"efficiency", 1}},
                                                    QJsonObject{{"threads", Threads}, {"efficiency", Efficiency}}}}};
}

struct TDocumentCase {
  const char* What;
  QJsonObject Root;
  const char* Mentions;  // nullptr: accepted
};

std::vector<TDocumentCase> Cases() {
  QJsonArray Many;
  // The <= makes MaxChartRuns + 1 rows, the smallest number over the limit. Each row is sound by
  // itself, so only their count can be refused.
  for (int i = 0; i <= MaxChartRuns; ++i)
    Many.append(Run());
  return {
      {"a sound document", Document({Run(), Run({{"threads", 2}, {"efficiency", 0.9}})}, Scaling(2, 0.95)), nullptr},
      {"no efficiency yet", Document({Run({{"efficiency", QJsonValue()}})}), nullptr},
      {"efficiency 1e300", Document({Run({{"efficiency", 1e300}})}), "\"efficiency\" 1e+300 is outside 0 .. 100"},
      {"threads 2000000000", Document({Run({{"threads", 2000000000}})}), "\"threads\" 2000000000 is outside"},
      {"machine scaling 1e300", Document({Run()}, Scaling(2, 1e300)), "machine_scaling 2"},
      {"machine scaling 1e7", Document({Run()}, Scaling(2, 1e7)), "10000000 is outside"},
      {"machine scaling of 2000000000 workers", Document({Run()}, Scaling(2000000000, 1)), "machine_scaling 2"},
      {"a negative median", Document({Run({{"render_us", QJsonObject{{"median", -5}}}})}), "\"median\""},
      {"a median as text", Document({Run({{"render_us", QJsonObject{{"median", "fast"}}}})}), "not a number"},
      {"no median", Document({Run({{"render_us", QJsonObject{}}})}), "\"median\" is missing"},
      {"level 11", Document({Run({{"level", 11}})}), "\"level\""},
      {"a row that is a number", Document({5}), "run 1: is not an object"},
      {"an unknown mode", Document({Run({{"mode", "sideways"}})}), "\"mode\""},
      {"a wake floor of 1e300", Document({Run()}, {{"wake_floor_us", QJsonObject{{"one", 1e300}}}}), "wake_floor_us"},
      {"a CPU count of 1e300", Document({Run()}, {{"usable_cpus", 1e300}}), "usable_cpus"},
      {"a pace of 1e300", Document({Run()}, {}, {{"pace_ms", 1e300}}), "pace_ms"},
      {"more rows than any sweep", Document(Many), "more than 10000 runs"},
  };
}

TEST(BenchDocument, FiguresOutOfRangeAreRefusedBeforeCharting) {
  for (const TDocumentCase& C : Cases()) {
    SCOPED_TRACE(C.What);
    std::string Why;
    // A null Mentions stands for acceptance, so the result has to match in both directions: a
    // sound document that is refused fails here as much as a bad one that passes.
    EXPECT_EQ(CheckChartDocument(C.Root, Why), C.Mentions == nullptr) << Why;
    if (C.Mentions != nullptr) {
      EXPECT_NE(Why.find(C.Mentions), std::string::npos) << Why;
      EXPECT_EQ(Why.find('\n'), std::string::npos) << Why;
    }
  }
}

// The chart itself never trusts the check: drawn from the refused documents
// directly, each still ends soon with a chart of bounded size.
TEST(BenchDocument, ChartStaysBoundedEvenUnchecked) {
  for (const TDocumentCase& C : Cases()) {
    SCOPED_TRACE(C.What);
    const std::string Svg = BenchChartSvg(QJsonDocument(C.Root));
    // 64 shifted left by 20 is 67,108,864 bytes, or 64 MiB. A chart that took 2000000000 threads
    // at face value and drew something for each would go far over it.
    EXPECT_LT(Svg.size(), size_t(64) << 20);
    // The closing tag shows that the chart was written to its end and not kept small by being cut
    // off.
    EXPECT_NE(Svg.find("</svg>"), std::string::npos);
  }
}

}  // namespace
