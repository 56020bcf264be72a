// The openmp-passive child as the parent sees it: its document must hold
// exactly the rows that were asked for, each field in range, and a child
// that writes without end, hangs or fails is stopped and said so, within
// its limits. The children here are small shell programs.
#include "uBenchChild.h"
#include "uBenchPeerJson.h"
#include "uBenchRows.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <chrono>
#include <functional>
#include <string>

namespace {

// What the parent asks for: levels 2 and 10, 1 and 2 workers, 20 frames.
const TPeerRequest Asked{{2, 10}, {1, 2}, 20, 0, {{2, 400}, {10, 2000}}};

// Makes a row that fits Asked: Level * 200 gives the 400 and 2000 sprites it lists for levels 2
// and 10, and the frame count is its 20. The times rise from min to max, and the rates follow from
// the median: 1,000,000 / 120 is about 8333.3 frames a second. Efficiency, band times and CPU time
// stay unset.
TBenchRun Row(const char* Engine, int32_t Level, int32_t Threads) {
  TBenchRun R;
  R.Engine = Engine;
  R.Mode = "banded";
  R.Level = Level;
  R.Objects = Level * 200;
  R.Threads = Threads;
  R.Pinned = R.HardPinned = true;
  for (int32_t i = 0; i < Threads; ++i)
    R.Processors.push_back(i);
  R.Frames = 20;
  R.RenderUs = {100, 120, 150, 200};
  R.Fps = 8333.3;
  R.PixelsPerFrame = 1e6;
  R.MpixPerS = 8333.3;
  return R;
}

// The document a sound child writes for Asked.
QJsonObject GoodDocument() {
  // Two levels, two worker counts and two engines make 8 rows, with one picture for each level.
  // The first row is corebounce-child at level 2 with 1 worker, which is the one FirstRow changes.
  TBenchResults Results;
  for (const int32_t Level : Asked.Levels) {
    for (const int32_t N : Asked.Threads) {
      Results.Runs.push_back(Row("corebounce-child", Level, N));
      Results.Runs.push_back(Row("openmp-passive", Level, N));
    }
    Results.Pictures.push_back({Level, "0123456789abcdef0123456789abcdef01234567"});
  }
  QJsonObject Document = PeerJson(Results).object();
  Document["omp_wait_policy"] = "passive";
  return Document;
}

// GoodDocument with Change applied to its first row.
QJsonObject FirstRow(const std::function<void(QJsonObject&)>& Change) {
  QJsonObject Document = GoodDocument();
  // Qt's JSON arrays and objects are values, so the steps below work on copies. The changed row
  // goes back into the array and the array into the document, or the change would be lost.
  QJsonArray Runs = Document["runs"].toArray();
  QJsonObject First = Runs[0].toObject();
  Change(First);
  Runs[0] = First;
  Document["runs"] = Runs;
  return Document;
}

QJsonObject With(const char* Key, const QJsonValue& Value) {
  QJsonObject Document = GoodDocument();
  Document[Key] = Value;
  return Document;
}

TEST(BenchPeer, ChildRowsAreCheckedAgainstWhatWasAsked) {
  const QJsonArray Runs = GoodDocument()["runs"].toArray();
  QJsonArray Doubled = Runs, Short = Runs;
  // Doubled has 9 rows and Short 7. The doubled one must be refused for the repeated row and not
  // for its count.
  Doubled.append(Runs[0]);
  Short.removeLast();
  // Two kinds of refusal are kept apart: 999 workers is outside the permitted range, while 3 is a
  // possible count that Asked does not hold. Band times may be absent or null and the CPU time
  // absent, but they are checked when present. Three processors are too many because the first row
  // has 1 worker.
  const struct {
    const char* What;
    QJsonObject Document;
    const char* Mentions;  // nullptr: accepted
  } Cases[] = {
      {"a sound document", GoodDocument(), nullptr},
      {"rows that are not objects", With("runs", QJsonArray{5, "x", QJsonValue(), QJsonObject{}}), "not an object"},
      {"no rows", With("runs", QJsonArray{}), "0 rows, not the 8"},
      {"a row missing", With("runs", Short), "7 rows"},
      {"a row twice", With("runs", Doubled), "a second row"},
      {"no pictures", With("pictures", QJsonArray{}), "0 pictures"},
      {"runs not an array", With("runs", 5), "no results"},
      {"another wait policy", With("omp_wait_policy", "active"), "OMP_WAIT_POLICY"},
      {"a pixman row", FirstRow([](QJsonObject& R) { R["engine"] = "pixman"; }), "engine 'pixman'"},
      {"999 workers", FirstRow([](QJsonObject& R) { R["threads"] = 999; }), "\"threads\" 999 is outside"},
      {"3 workers, not asked", FirstRow([](QJsonObject& R) { R["threads"] = 3; }), "3 workers were not asked"},
      {"a level not asked", FirstRow([](QJsonObject& R) { R["level"] = 5; }), "level 5"},
      {"single mode", FirstRow([](QJsonObject& R) { R["mode"] = "single"; }), "mode 'single'"},
      {"other frames", FirstRow([](QJsonObject& R) { R["frames"] = 7; }), "7 frames"},
      {"another pace", FirstRow([](QJsonObject& R) { R["pace_ms"] = 16; }), "paced 16 ms"},
      {"other sprites", FirstRow([](QJsonObject& R) { R["objects"] = 1; }), "1 sprites"},
      {"a median of 1e300", FirstRow([](QJsonObject& R) { R["render_us"] = QJsonObject{{"min", 1}, {"median", 1e300}, {"p95", 1}, {"max", 1}}; }), "outside"},
      {"times out of order", FirstRow([](QJsonObject& R) { R["render_us"] = QJsonObject{{"min", 9}, {"median", 1}, {"p95", 1}, {"max", 1}}; }), "not in order"},
      {"a negative rate", FirstRow([](QJsonObject& R) { R["mpix_per_s"] = -1; }), "\"mpix_per_s\""},
      {"a rate as text", FirstRow([](QJsonObject& R) { R["fps"] = "fast"; }), "not a number"},
      {"a fractional worker count", FirstRow([](QJsonObject& R) { R["threads"] = 1.5; }), "not a whole number"},
      {"a missing field", FirstRow([](QJsonObject& R) { R.remove("pinned"); }), "\"pinned\" is missing"},
      {"more processors than workers", FirstRow([](QJsonObject& R) { R["processors"] = QJsonArray{0, 1, 2}; }), "more processors"},
      {"a processor out of range", FirstRow([](QJsonObject& R) { R["processors"] = QJsonArray{5000}; }), "CPU numbers"},
      {"an efficiency", FirstRow([](QJsonObject& R) { R["efficiency"] = 0.9; }), "only the parent"},
      {"band times", FirstRow([](QJsonObject& R) { R["band_start_us"] = R["render_us"].toObject(); R["longest_band_us"] = R["render_us"].toObject(); }), nullptr},
      {"band times as null", FirstRow([](QJsonObject& R) { R["band_start_us"] = QJsonValue(); }), nullptr},
      {"band starts out of order", FirstRow([](QJsonObject& R) { R["band_start_us"] = QJsonObject{{"min", 9}, {"median", 1}, {"p95", 1}, {"max", 1}}; }), "band_start_us min, median, p95 and max are not in order"},
      {"a negative longest band", FirstRow([](QJsonObject& R) { R["longest_band_us"] = QJsonObject{{"min", -1}, {"median", 1}, {"p95", 1}, {"max", 1}}; }), "longest_band_us"},
      {"band times as a number", FirstRow([](QJsonObject& R) { R["longest_band_us"] = 5; }), "longest_band_us"},
      {"a CPU time per frame", FirstRow([](QJsonObject& R) { R["cpu_us_per_frame"] = 812.5; }), nullptr},
      {"a negative CPU time", FirstRow([](QJsonObject& R) { R["cpu_us_per_frame"] = -3; }), "\"cpu_us_per_frame\""},
      {"a CPU time as text", FirstRow([](QJsonObject& R) { R["cpu_us_per_frame"] = "much"; }), "\"cpu_us_per_frame\""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TBenchResults Results;
    // One row of the parent's own is there beforehand, so a merge shows as 1 + 8 = 9 rows, and a
    // refusal has to leave exactly this one. In the doubled case eight good rows come before the
    // bad one, so rows must not stay merged from a document that fails later on.
    Results.Runs.push_back(Row("corebounce", 2, 1));
    std::string Error;
    const bool Read = ReadPeerJson(QJsonDocument(C.Document).toJson(), Asked, Results, Error);
    EXPECT_EQ(Read, C.Mentions == nullptr) << Error;
    if (C.Mentions != nullptr) {
      EXPECT_NE(Error.find(C.Mentions), std::string::npos) << Error;
      EXPECT_EQ(Error.find('\n'), std::string::npos) << Error;
      EXPECT_EQ(Results.Runs.size(), 1u) << "nothing merged from a refused document";
      EXPECT_TRUE(Results.Pictures.empty());
    } else {
      EXPECT_EQ(Results.Runs.size(), 9u);
      EXPECT_EQ(Results.Pictures.size(), 2u);
    }
  }
}

TEST(BenchPeer, RowsReadBackAsWritten) {
  const TBenchRun Written = Row("openmp-passive", 10, 2);
  TBenchRun Read;
  std::string Why;
  // Passing through JSON must keep an unset value unset: the four checks at the end would catch
  // one that came back as zero.
  ASSERT_TRUE(RunFromJson(RunJson(Written), "run 1", Read, Why)) << Why;
  EXPECT_EQ(Read.Engine, Written.Engine);
  EXPECT_EQ(Read.Threads, Written.Threads);
  EXPECT_EQ(Read.Processors, Written.Processors);
  EXPECT_EQ(Read.Frames, Written.Frames);
  EXPECT_EQ(Read.RenderUs.P95, Written.RenderUs.P95);
  EXPECT_FALSE(Read.Efficiency);
  EXPECT_FALSE(Read.BandStartUs);
  EXPECT_FALSE(Read.LongestBandUs);
  EXPECT_FALSE(Read.CpuUsPerFrame);
}

TEST(BenchPeer, BandTimesAndCpuReadBackAsWritten) {
  TBenchRun Written = Row("corebounce-child", 10, 2);
  // The fractions used here are exact in binary, so the comparisons below can use plain equality.
  Written.BandStartUs = TTimeSummary{0.5, 1.25, 3, 40};
  Written.LongestBandUs = TTimeSummary{80, 95.5, 130, 900};
  Written.CpuUsPerFrame = 1234.25;
  TBenchRun Read;
  std::string Why;
  ASSERT_TRUE(RunFromJson(RunJson(Written), "run 1", Read, Why)) << Why;
  // Has to stop the test when either is empty, because the next lines dereference both.
  // CpuUsPerFrame needs no such guard, as an empty optional compares unequal to a value.
  ASSERT_TRUE(Read.BandStartUs && Read.LongestBandUs);
  EXPECT_EQ(Read.BandStartUs->Median, 1.25);
  EXPECT_EQ(Read.BandStartUs->Max, 40);
  EXPECT_EQ(Read.LongestBandUs->Min, 80);
  EXPECT_EQ(Read.LongestBandUs->P95, 130);
  EXPECT_EQ(Read.CpuUsPerFrame, 1234.25);
}

TEST(BenchPeer, ChildIsStoppedAtItsLimits) {
  using namespace std::chrono;
  // exec puts yes or sleep in the shell's place, so stopping the child stops the program itself.
  // The case that closes its output first shows that the end of output is not taken for the end of
  // the child. A limit of 300 ms is reported as 1 s, so the message rounds up. In the last case $$
  // is the shell's own process id, which gives an end by signal and not an exit status.
  const struct {
    const char* What;
    const char* Script;
    milliseconds Time;
    const char* Mentions;  // nullptr: succeeds
    const char* Output;    // what it must have read, when it succeeds
  } Cases[] = {
      {"a child that answers", "printf '{\"runs\":[]}'", seconds(30), nullptr, "{\"runs\":[]}"},
      {"a child that writes forever", "exec yes", seconds(30), "wrote more than 64 MiB", nullptr},
      {"a child that hangs", "exec sleep 60", milliseconds(300), "did not finish within 1 s", nullptr},
      {"a child that hangs after its output", "echo x; exec 1>&-; exec sleep 60", milliseconds(300),
       "did not finish", nullptr},
      {"a child that fails", "echo partial; exit 3", seconds(30), "exit status 3", nullptr},
      {"a child killed by a signal", "kill -9 $$", seconds(30), "signal 9", nullptr},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TChildLimits Limits;
    Limits.Time = C.Time;
    std::string Output, Error;
    const auto Start = steady_clock::now();
    // The first word is argv[0], and PATH is given so that the shell can find yes and sleep.
    const bool Done = RunBoundedChild("/bin/sh", {"sh", "-c", C.Script}, {"PATH=/usr/bin:/bin"}, Limits,
                                      "test child", Output, Error);
    const auto Took = duration_cast<milliseconds>(steady_clock::now() - Start);
    EXPECT_EQ(Done, C.Mentions == nullptr) << Error;
    // 20 s lies below the 30 s limit, so the child that writes forever must be stopped by the
    // output limit and not by the clock.
    EXPECT_LT(Took, seconds(20)) << "stopped within its limits";
    if (C.Mentions != nullptr) {
      EXPECT_NE(Error.find(C.Mentions), std::string::npos) << Error;
      EXPECT_NE(Error.find("test child"), std::string::npos) << Error;
    } else {
      EXPECT_EQ(Output, C.Output);
    }
    // Checked after failures too: output beyond the cap must not be kept even for the child that
    // overran it.
    EXPECT_LE(Output.size(), Limits.MaxOutput);
  }
}

TEST(BenchPeer, ChildIsNotStartedFromAMissingProgram) {
  std::string Output, Error;
  // A program that cannot be started is a failure of its own, with a message that names the child
  // and not an exit status.
  EXPECT_FALSE(RunBoundedChild("/no/such/program", {"x"}, {}, TChildLimits{}, "test child", Output, Error));
  EXPECT_NE(Error.find("cannot start the test child"), std::string::npos) << Error;
}

}  // namespace
