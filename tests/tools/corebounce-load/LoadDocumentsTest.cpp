// corebounce-load reading other runs' documents: --replay renders a run's
// recorded mismatches again, --merge puts many runs side by side. A
// document from anywhere (a device, a FIFO, a huge file, another program's
// JSON, fields of the wrong type or range) gets one line and status 3,
// never a crash or a hang.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

const QString Program = QStringLiteral(COREBOUNCE_LOAD_PROGRAM);

struct TResult {
  int Status = -1;
  bool Crashed = false;
  QString Out, Err;
};

TResult RunProgram(const QStringList& Args, int TimeoutMs = 60'000) {
  QProcess P;
  P.start(Program, Args);
  TResult R;
  P.closeWriteChannel();
  if (!P.waitForStarted() || !P.waitForFinished(TimeoutMs)) {
    P.kill();
    P.waitForFinished();
    R.Crashed = true;
    return R;
  }
  R.Crashed = P.exitStatus() != QProcess::NormalExit;
  R.Status = P.exitCode();
  R.Out = QString::fromUtf8(P.readAllStandardOutput());
  R.Err = QString::fromUtf8(P.readAllStandardError());
  return R;
}

int UsableCpus() {
  cpu_set_t Set;
  return sched_getaffinity(0, sizeof Set, &Set) == 0 ? CPU_COUNT(&Set) : 1;
}

QJsonObject ReadJson(const QString& Path) {
  QFile File(Path);
  if (!File.open(QIODevice::ReadOnly))
    return {};
  return QJsonDocument::fromJson(File.readAll()).object();
}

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
QStringList Lines(const TResult& R) {
  return (R.Out + R.Err).split('\n', Qt::SkipEmptyParts);
}

class LoadDocuments : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(Dir.isValid());
    SelfTestJson = Dir.filePath("self.json");
    const int Threads = UsableCpus() >= 2 ? 2 : 1;
    const TResult R = RunProgram({"--self-test", "--threads", QString::number(Threads), "--level", "2", "--duration",
                                  "2", "--quiet", "--json", SelfTestJson});
    ASSERT_EQ(R.Status, 0) << R.Err.toStdString();
    SelfTest = ReadJson(SelfTestJson);
    ASSERT_EQ(SelfTest["errors"].toArray().size(), 1);
  }
  static QString Write(const QString& Name, const QByteArray& Bytes) {
    const QString Path = Dir.filePath(Name);
    EXPECT_TRUE(WriteFile(Path, Bytes));
    return Path;
  }
  static inline QTemporaryDir Dir;
  static inline QString SelfTestJson;
  static inline QJsonObject SelfTest;
};

TEST_F(LoadDocuments, TheSelfTestsFlipReplaysAsNotReproducing) {
  if (UsableCpus() < 2)
    GTEST_SKIP() << "needs 2 usable CPUs (the reference is rendered on another than the blamed one)";
  const TResult R = RunProgram({"--replay", SelfTestJson});
  ASSERT_FALSE(R.Crashed);
  EXPECT_EQ(R.Status, 0) << R.Out.toStdString() << R.Err.toStdString();
  ASSERT_EQ(Lines(R).size(), 1) << R.Out.toStdString() << R.Err.toStdString();
  EXPECT_TRUE(R.Out.contains("does not reproduce (transient)")) << R.Out.toStdString();
  EXPECT_TRUE(R.Out.contains("the self-test's flipped bit")) << R.Out.toStdString();
  const int Blamed = SelfTest["errors"][0]["wrong_cpu"].toInt();
  EXPECT_TRUE(R.Out.contains(QString("on CPU %1 (blamed)").arg(Blamed))) << R.Out.toStdString();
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
    const TResult R = RunProgram({"--replay", Path}, 30'000);
    ASSERT_FALSE(R.Crashed) << C.Name << " crashed or hung";
    EXPECT_EQ(R.Status, 3) << C.Name << ": " << R.Out.toStdString() << R.Err.toStdString();
    EXPECT_EQ(Lines(R).size(), 1) << C.Name << ": " << R.Out.toStdString() << R.Err.toStdString();
    EXPECT_TRUE((R.Out + R.Err).contains(C.Said)) << C.Name << ": " << R.Out.toStdString() << R.Err.toStdString();
    EXPECT_FALSE((R.Out + R.Err).contains('\x1b')) << C.Name << ": a control character reached the terminal";
  }
}

TEST_F(LoadDocuments, ARunWithoutMismatchesHasNothingToReplay) {
  const QString Path = Write("clean.json", Json(SetPath(SelfTest, {"errors"}, QJsonArray{}).toObject()));
  const TResult R = RunProgram({"--replay", Path});
  EXPECT_EQ(R.Status, 0) << R.Err.toStdString();
  EXPECT_TRUE(R.Out.contains("nothing to replay")) << R.Out.toStdString();
}

}  // namespace
