// corebounce-load reading other runs' documents: --replay renders a run's
// recorded mismatches again, --merge puts many runs side by side. A
// document from anywhere (a device, a FIFO, a huge file, another program's
// JSON, fields of the wrong type or range) gets one line and status 3,
// never a crash or a hang.
#include <gtest/gtest.h>

#include "LoadProgramRun.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

bool WriteFile(const QString& Path, const QByteArray& Bytes) {
  QFile File(Path);
  return File.open(QIODevice::WriteOnly) && File.write(Bytes) == Bytes.size();
}

QByteArray Json(const QJsonObject& Object) { return QJsonDocument(Object).toJson(); }

// Sets the value at a path of keys and array indexes ("errors", "0", "replay", "batch").
QJsonValue SetPath(QJsonValue Node, const QStringList& Path, const QJsonValue& Value) {
  if (Path.isEmpty())
    return Value;
  const QStringList Rest = Path.mid(1);
  if (Node.isArray()) {
    QJsonArray A = Node.toArray();
    const int i = Path[0].toInt();
    A[i] = SetPath(A[i], Rest, Value);
    return A;
  }
  QJsonObject O = Node.toObject();
  if (Value.isUndefined() && Rest.isEmpty())
    O.remove(Path[0]);
  else
    O[Path[0]] = SetPath(O[Path[0]], Rest, Value);
  return O;
}

// Every non-empty line of the program's two outputs.
QStringList Lines(const TLoadRunResult& R) {
  return (R.Out + R.Err).split('\n', Qt::SkipEmptyParts);
}

QJsonObject SelfTest_();
QString Write_(const QString& Name, const QByteArray& Bytes);

class LoadDocuments : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(Dir.isValid());
    SelfTestJson = Dir.filePath("self.json");
    const int Threads = UsableCpus() >= 2 ? 2 : 1;
    // A run that a slow or shared machine ends before the flip, or that it
    // keeps from checking the flip within its second, is made again (twice
    // as long) up to a bound only a hung machine meets.
    TLoadRunResult R;
    for (int Seconds = 2; Seconds <= 32; Seconds *= 2) {
      R = RunLoadProgram({"--self-test", "--threads", QString::number(Threads), "--level", "2", "--duration",
                      QString::number(Seconds), "--quiet", "--json", SelfTestJson},
                     60'000 + Seconds * 1000);
      if (!R.Err.contains("the run ended before the bit was flipped") && !R.Err.contains("was caught only"))
        break;
    }
    ASSERT_EQ(R.Status, 0) << R.Err.toStdString();
    SelfTest = ReadJsonFile(SelfTestJson);
    ASSERT_EQ(SelfTest["errors"].toArray().size(), 1);
  }
public:
  static QString Write(const QString& Name, const QByteArray& Bytes) {
    const QString Path = Dir.filePath(Name);
    EXPECT_TRUE(WriteFile(Path, Bytes));
    return Path;
  }
  static inline QTemporaryDir Dir;
  static inline QString SelfTestJson;
  static inline QJsonObject SelfTest;
};

QJsonObject SelfTest_() { return LoadDocuments::SelfTest; }
QString Write_(const QString& Name, const QByteArray& Bytes) { return LoadDocuments::Write(Name, Bytes); }

TEST_F(LoadDocuments, TheSelfTestsFlipReplaysAsNotReproducing) {
  if (UsableCpus() < 2)
    GTEST_SKIP() << "needs 2 usable CPUs (the reference is rendered on another than the blamed one)";
  // Few renders: the verdict does not depend on the count, and a build
  // under ThreadSanitizer renders a band a hundred times slower.
  const TLoadRunResult R = RunLoadProgram({"--replay", SelfTestJson, "--renders", "200"});
  ASSERT_FALSE(R.Crashed);
  EXPECT_EQ(R.Status, 0) << R.Out.toStdString() << R.Err.toStdString();
  ASSERT_EQ(Lines(R).size(), 1) << R.Out.toStdString() << R.Err.toStdString();
  EXPECT_TRUE(R.Out.contains("does not reproduce (transient)")) << R.Out.toStdString();
  EXPECT_TRUE(R.Out.contains("the self-test's flipped bit")) << R.Out.toStdString();
  // The replay blames the CPU whose version the third computation did not
  // give, settled or not (two CPUs settle nothing: the third ran on one).
  const int Blamed = SelfTest["errors"][0]["cpu"].toInt();
  EXPECT_TRUE(R.Out.contains(QString("0 of 200 on CPU %1 (blamed)").arg(Blamed))) << R.Out.toStdString();
  EXPECT_TRUE(R.Out.contains(QString("0 of 20 on CPU"))) << "a tenth on the others: " << R.Out.toStdString();
}

// A document the replay cannot use, made by Make (which returns its path).
struct THostile {
  const char* Name;
  std::function<QString()> Make;
  const char* Said;
};

// Documents that are not a run's, or not this build's, from everywhere a
// path can lead.
std::vector<THostile> HostileFiles(const std::function<QString(const QString&, const QByteArray&)>& Write,
                                   const QString& DirPath) {
  return {
      {"missing file", [=] { return DirPath + "/missing.json"; }, "cannot read"},
      {"a folder", [=] { return DirPath; }, "not a regular file"},
      {"a character device", [] { return QString("/dev/zero"); }, "not a regular file"},
      {"a FIFO without a writer",
       [=] {
         const QString Path = DirPath + "/fifo";
         mkfifo(Path.toLocal8Bit().constData(), 0600);
         return Path;
       },
       "not a regular file"},
      {"a sparse 65 MiB file",
       [=] {
         const QString Path = DirPath + "/huge.json";
         QFile F(Path);
         if (F.open(QIODevice::WriteOnly))
           F.resize(qint64(65) << 20);
         return Path;
       },
       "larger than 64 MiB"},
      {"empty", [=] { return Write("empty.json", ""); }, "not a JSON object"},
      {"not JSON", [=] { return Write("text.json", "hello\n"); }, "not a JSON object"},
      {"a JSON array", [=] { return Write("array.json", "[1, 2]"); }, "not a JSON object"},
      {"cut short", [=] { return Write("cut.json", "{\"program\": \"corebounce-load\", \"errors\": [{"); },
       "not a JSON object"},
      {"another program's", [=] { return Write("bench.json", "{\"program\": \"corebounce-bench\"}"); },
       "not written by corebounce-load"},
      {"no program", [=] { return Write("bare.json", "{\"errors\": []}"); }, "not written by corebounce-load"},
      {"deeply nested",
       [=] { return Write("deep.json", QByteArray(100000, '[') + QByteArray(100000, ']')); },
       "not a JSON object"},
  };
}

TEST_F(LoadDocuments, HostileReplayFilesGetOneLineAndStatus3) {
  const auto WriteIt = [](const QString& Name, const QByteArray& Bytes) { return Write(Name, Bytes); };
  std::vector<THostile> Cases = HostileFiles(WriteIt, Dir.path());
  // Records that do not hold what a replay needs, or hold it wrong.
  auto Spoilt = [](const char* File, const QStringList& Path, const QJsonValue& Value) {
    return [=] { return Write(File, Json(SetPath(SelfTest, Path, Value).toObject())); };
  };
  const QStringList Replay = {"errors", "0", "replay"};
  Cases.insert(Cases.end(), {
      {"errors not a list", Spoilt("e1.json", {"errors"}, "none"), "errors: not an array"},
      {"a record not an object", Spoilt("e2.json", {"errors", "0"}, 7), "errors[0]: not an object"},
      {"an older record, no replay", Spoilt("e3.json", Replay, QJsonValue::Undefined), "replay: missing"},
      {"batch of another type", Spoilt("e4.json", Replay + QStringList{"batch"}, "soon"), "batch: not a whole number"},
      {"negative batch", Spoilt("e5.json", Replay + QStringList{"batch"}, -1), "batch: outside"},
      {"fractional band", Spoilt("e6.json", Replay + QStringList{"band"}, 0.5), "band: not a whole number"},
      {"band beyond the bands", Spoilt("e7.json", Replay + QStringList{"band"}, 99), "band: outside"},
      {"workers beyond any run", Spoilt("e8.json", Replay + QStringList{"workers"}, 100000), "workers: outside"},
      {"level beyond the scene", Spoilt("e9.json", Replay + QStringList{"level"}, 11), "level: outside"},
      {"unknown kernel", Spoilt("e10.json", Replay + QStringList{"kernel"}, "\x1b[31mfast"), "kernel:"},
      {"hash not hex", Spoilt("e11.json", Replay + QStringList{"hash"}, "xyz"), "hash: not 16 hexadecimal digits"},
      {"seed too large", Spoilt("e12.json", Replay + QStringList{"seed"}, "18446744073709551616"), "seed:"},
      {"infinite frame", Spoilt("e13.json", {"errors", "0", "frame"}, 1e300), "frame: outside"},
      {"CPU beyond Linux's", Spoilt("e14.json", {"errors", "0", "cpu"}, 100000), "cpu: outside"},
      {"a CPU this process may not use",
       Spoilt("e15.json", {"errors", "0", "wrong_cpu"}, 0),  // replaced below with cpu 8000
       ""},
      {"hash of another scene", Spoilt("e16.json", Replay + QStringList{"check_hash"}, "0123456789abcdef"),
       "matches neither"},
      {"another seed", Spoilt("e17.json", Replay + QStringList{"seed"}, 1), "matches neither"},
  });
  // The blamed CPU out of this process's reach: both versions' CPUs set far away.
  Cases[Cases.size() - 3].Make = [] {
    QJsonValue D = SetPath(SelfTest, {"errors", "0", "cpu"}, 8000);
    D = SetPath(D, {"errors", "0", "check_cpu"}, 8001);
    return Write("e15.json", Json(D.toObject()));
  };
  Cases[Cases.size() - 3].Said = "not among the CPUs";
  for (const THostile& C : Cases) {
    const QString Path = C.Make();
    const TLoadRunResult R = RunLoadProgram({"--replay", Path}, 30'000);
    ASSERT_FALSE(R.Crashed) << C.Name << " crashed or hung";
    EXPECT_EQ(R.Status, 3) << C.Name << ": " << R.Out.toStdString() << R.Err.toStdString();
    EXPECT_EQ(Lines(R).size(), 1) << C.Name << ": " << R.Out.toStdString() << R.Err.toStdString();
    EXPECT_TRUE((R.Out + R.Err).contains(C.Said)) << C.Name << ": " << R.Out.toStdString() << R.Err.toStdString();
    EXPECT_FALSE((R.Out + R.Err).contains('\x1b')) << C.Name << ": a control character reached the terminal";
  }
}

TEST_F(LoadDocuments, ARunWithoutMismatchesHasNothingToReplay) {
  const QString Path = Write("clean.json", Json(SetPath(SelfTest, {"errors"}, QJsonArray{}).toObject()));
  const TLoadRunResult R = RunLoadProgram({"--replay", Path});
  EXPECT_EQ(R.Status, 0) << R.Err.toStdString();
  EXPECT_TRUE(R.Out.contains("nothing to replay")) << R.Out.toStdString();
}

// A document of SelfTest's run on another host, changed by the pairs of
// path and value.
QString RunOn(const char* Host, const std::vector<std::pair<QStringList, QJsonValue>>& Changes = {}) {
  QJsonValue D = SetPath(SelfTest_(), {"context", "host"}, QString(Host));
  for (const auto& [Path, Value] : Changes)
    D = SetPath(D, Path, Value);
  return Write_(QString(Host) + ".json", Json(D.toObject()));
}

TEST_F(LoadDocuments, MergeNamesTheHostAndCpuThatComputedWrong) {
  const int Cpu = SelfTest["errors"][0]["cpu"].toInt();
  QJsonArray Cpus = SelfTest["summary"].toObject()["cpus"].toArray();
  QJsonArray Unclocked = Cpus;  // as a run with --no-telemetry writes them
  for (int i = 0; i < Cpus.size(); ++i) {
    QJsonObject C = Cpus[i].toObject();
    C["clock_mhz_median"] = 3000 + 100 * i;
    Cpus[i] = C;
    C["clock_mhz_median"] = QJsonValue::Null;
    Unclocked[i] = C;
  }
  const QString A = RunOn("node-a", {{{"summary", "cpus"}, Unclocked}});
  // node-b's CPU computed wrong: the recorded mismatch is a real one there,
  // settled against it by a third CPU (which a run here on two CPUs has not).
  const QString B = RunOn("node-b", {{{"summary", "errors"}, 1},
                                     {{"errors", "0", "injected"}, false},
                                     {{"errors", "0", "wrong_cpu"}, Cpu}});
  const QString C = RunOn("node-c", {{{"summary", "cpus"}, Cpus}});
  const QString Merged = Dir.filePath("merged.json");
  const TLoadRunResult R = RunLoadProgram({"--merge", A, B, C, "--json", Merged});
  ASSERT_FALSE(R.Crashed);
  EXPECT_EQ(R.Status, 1) << R.Out.toStdString() << R.Err.toStdString();
  EXPECT_TRUE(R.Err.isEmpty()) << R.Err.toStdString();
  const QStringList Rows = R.Out.split('\n');
  const auto RowOf = [&](const char* Host) {
    for (const QString& Row : Rows)
      if (Row.startsWith(Host))
        return Row;
    return QString();
  };
  EXPECT_TRUE(RowOf("node-b").contains(QString("MISMATCH: CPU %1 computed wrong").arg(Cpu))) << R.Out.toStdString();
  EXPECT_TRUE(RowOf("node-a").endsWith(" ok")) << R.Out.toStdString();
  EXPECT_TRUE(RowOf("node-a").contains(" - ")) << "no clock in the document: " << R.Out.toStdString();
  const int Clocks = Cpus.size();
  const int MedianClock = Clocks % 2 ? 3000 + 100 * (Clocks / 2) : 3000 + 100 * (Clocks / 2) - 50;
  EXPECT_TRUE(RowOf("node-c").contains(QString(" %1 ").arg(MedianClock))) << R.Out.toStdString();
  EXPECT_TRUE(R.Out.contains("slowest ")) << "the slowest CPUs of the model: " << R.Out.toStdString();
  const QJsonObject Doc = ReadJsonFile(Merged);
  EXPECT_EQ(Doc["runs"].toArray().size(), 3);
  EXPECT_EQ(Doc["mismatches"].toInt(), 1);
  EXPECT_EQ(Doc["runs"][1]["host"].toString(), "node-b");
  EXPECT_EQ(Doc["runs"][1]["wrong_cpus"].toArray(), QJsonArray{Cpu});
  EXPECT_TRUE(Doc["runs"][0]["clock_mhz_median"].isNull());
  EXPECT_EQ(Doc["runs"][2]["clock_mhz_median"].toInt(), MedianClock);
  // The merged document is no run's: merging or replaying it again is refused.
  EXPECT_EQ(RunLoadProgram({"--merge", Merged}).Status, 3);
  // Without the faulty run, the fleet is right.
  EXPECT_EQ(RunLoadProgram({"--merge", A, C}).Status, 0);
}

TEST_F(LoadDocuments, HostileMergeDocumentsGetOneLineEachAndStatus3) {
  const auto WriteIt = [](const QString& Name, const QByteArray& Bytes) { return Write(Name, Bytes); };
  std::vector<THostile> Cases = HostileFiles(WriteIt, Dir.path());
  auto Spoilt = [](const char* Host, const QStringList& Path, const QJsonValue& Value) {
    return [=] { return RunOn(Host, {{Path, Value}}); };
  };
  Cases.insert(Cases.end(), {
      {"no context", Spoilt("m1", {"context"}, QJsonValue::Undefined), "context: missing"},
      {"host a number", Spoilt("m2", {"context", "host"}, 7), "context.host: not a string"},
      {"cpus not a list", Spoilt("m3", {"summary", "cpus"}, 4), "summary.cpus: not an array"},
      {"fewer CPUs than workers", Spoilt("m4", {"summary", "workers"}, 99), "summary.cpus: holds"},
      {"negative throughput", Spoilt("m5", {"summary", "cpus", "0", "mpix_per_s"}, -5), "mpix_per_s: outside"},
      {"clock as text", Spoilt("m6", {"summary", "cpus", "0", "clock_mhz_median"}, "fast"), "clock_mhz_median: not a number"},
      {"mismatches counted, not listed",
       [] { return RunOn("m7", {{{"summary", "errors"}, 2}, {{"errors"}, QJsonArray{}}}); }, "does not list"},
      {"seconds as text", Spoilt("m8", {"summary", "seconds"}, "long"), "summary.seconds: not a number"},
      {"a mismatch record not an object", Spoilt("m9", {"errors", "0"}, "x"), "errors[0]: not an object"},
  });
  const QString Good = RunOn("good-host");
  for (const THostile& C : Cases) {
    const QString Path = C.Make();
    const TLoadRunResult R = RunLoadProgram({"--merge", Good, Path}, 30'000);
    ASSERT_FALSE(R.Crashed) << C.Name << " crashed or hung";
    EXPECT_EQ(R.Status, 3) << C.Name << ": " << R.Err.toStdString();
    const QStringList ErrLines = R.Err.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(ErrLines.size(), 1) << C.Name << ": " << R.Err.toStdString();
    EXPECT_TRUE(ErrLines[0].contains(C.Said)) << C.Name << ": " << R.Err.toStdString();
    EXPECT_TRUE(R.Out.contains("good-host")) << C.Name << ": the sound run is still in the table";
  }
  // A host name with a terminal's control characters is shown, made harmless.
  const TLoadRunResult Escaped = RunLoadProgram({"--merge", RunOn("evil", {{{"context", "host"}, "\x1b]0;owned\x07" "evil"}})});
  EXPECT_EQ(Escaped.Status, 0) << Escaped.Err.toStdString();
  EXPECT_FALSE(Escaped.Out.contains('\x1b'));
  EXPECT_TRUE(Escaped.Out.contains("?]0;owned?evil")) << Escaped.Out.toStdString();
}

TEST_F(LoadDocuments, DocumentModesTakeOnlyTheirOwnOptions) {
  const QStringList Cases[] = {
      {"--merge"},
      {"--merge", SelfTestJson, "--threads", "2"},
      {"--merge", SelfTestJson, "--replay", SelfTestJson},
      {"--replay", SelfTestJson, "--duration", "5"},
      {"--replay", SelfTestJson, "extra.json"},
      {"--merge", SelfTestJson, "--json", SelfTestJson},
  };
  for (const QStringList& Args : Cases) {
    const TLoadRunResult R = RunLoadProgram(Args);
    EXPECT_EQ(R.Status, 2) << Args.join(' ').toStdString() << ": " << R.Err.toStdString();
    EXPECT_EQ(R.Err.split('\n', Qt::SkipEmptyParts).size(), 2) << R.Err.toStdString();
  }
}

}  // namespace
