// corebounce-load as a program: bad command lines refused before any load,
// the self-test caught and attributed, the duty cycle, SIGINT ending an
// endless run with its summary, and the shape of the JSON document. Each
// run lasts a few seconds where the machine keeps up; a run that waits for
// something to happen waits for it, not for a time. Figures are
// sanity-checked only (the strict ones are measured by scripts/load-check).
#include <gtest/gtest.h>

#include "LoadProgramRun.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

namespace {

const QString Program = QStringLiteral(COREBOUNCE_LOAD_PROGRAM);

// Waits while P runs until Reached() holds, however long a slow or shared
// machine takes, up to a bound only a hung run meets; its standard error
// is gathered into Err meanwhile. Whether it was reached.
bool RunUntil(QProcess& P, const std::function<bool()>& Reached, QByteArray& Err) {
  const auto GiveUp = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (!Reached() && std::chrono::steady_clock::now() < GiveUp && P.state() == QProcess::Running) {
    P.waitForReadyRead(100);
    Err += P.readAllStandardError();
  }
  return Reached();
}

// Interrupts P and waits for it to end; whether it did.
bool Interrupt(QProcess& P, QByteArray& Err) {
  if (P.state() == QProcess::Running)
    ::kill(pid_t(P.processId()), SIGINT);
  const bool Ended = P.waitForFinished(120'000);
  if (!Ended) {
    P.kill();
    P.waitForFinished();
  }
  Err += P.readAllStandardError();
  return Ended;
}

TEST(LoadProgram, BadCommandLinesAreRefusedBeforeAnyLoad) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Json = Dir.filePath("run.json");
  const QStringList Cases[] = {
      {"--bogus"},
      {"--duration", "-1"},
      {"--duration", "ten"},
      {"--threads", "0"},
      {"--threads", QString::number(UsableCpus() + 1)},
      {"--load", "0"},
      {"--load", "101"},
      {"--level", "11"},
      {"--json", Dir.filePath("missing/run.json")},
      {"--json", Dir.path()},
  };
  for (const QStringList& Args : Cases) {
    // The case's own options come last, so they are the ones that count.
    const TLoadRunResult R = RunLoadProgram(QStringList{"--duration=1", "--json", Json} + Args, 20'000);
    const QString Joined = Args.join(' ');
    ASSERT_FALSE(R.Crashed) << Joined.toStdString();
    EXPECT_EQ(R.Status, 2) << Joined.toStdString();
    const QStringList Lines = R.Err.trimmed().split('\n');
    ASSERT_EQ(Lines.size(), 2) << Joined.toStdString() << ": " << R.Err.toStdString();
    EXPECT_TRUE(Lines[0].startsWith("corebounce-load: ")) << R.Err.toStdString();
    EXPECT_TRUE(Lines[1].contains("--help")) << "the usage hint: " << R.Err.toStdString();
    EXPECT_TRUE(R.Out.isEmpty()) << "no table: nothing ran";
  }
  // The --json given first in every case above was never written.
  EXPECT_FALSE(QFile::exists(Json));
  const TLoadRunResult Over = RunLoadProgram({"--threads", QString::number(UsableCpus() + 1)});
  EXPECT_TRUE(Over.Err.contains(QString("the %1 CPUs").arg(UsableCpus()))) << Over.Err.toStdString();
}

// The statuses a run reaches here; 1 needs a faulty CPU (LoadOutcome has
// the run's rule, the merge and replay tests reach 1 from documents). A
// report that cannot be written is the report tests' case.
TEST(LoadProgram, ExitStatusesTellABadSetUpFromABadCpu) {
  struct TCase {
    const char* Name;
    QStringList Args;
    QStringList Env;
    int Status;
    const char* Said;  // on standard error
  };
  // A sanitizer's runtime must otherwise be the first library loaded.
  const QStringList Preload = {QStringLiteral("LD_PRELOAD=" COREBOUNCE_FAIL_AFFINITY),
                               QStringLiteral("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0")};
  const TCase Cases[] = {
      {"clean", {"--threads", "1", "--duration", "1", "--quiet"}, {}, 0, ""},
      {"bad option", {"--threads", "1", "--bogus"}, {}, 2, "unrecognised option"},
      {"affinity unreadable", {"--threads", "1", "--duration", "1"}, Preload, 3, "which CPUs"},
      {"affinity unreadable, bad option", {"--bogus"}, Preload, 2, "unrecognised option"},
  };
  for (const TCase& C : Cases) {
    const TLoadRunResult R = RunLoadProgram(C.Args, 30'000, {}, {}, C.Env);
    ASSERT_FALSE(R.Crashed) << C.Name;
    EXPECT_EQ(R.Status, C.Status) << C.Name << ": " << R.Err.toStdString();
    EXPECT_TRUE(R.Err.contains(C.Said)) << C.Name << ": " << R.Err.toStdString();
  }
}

// Pids of this process's threads named as workers, read from /proc.
bool HasWorkerThreads(qint64 Pid) {
  const QDir Tasks(QString("/proc/%1/task").arg(Pid));
  for (const QString& Tid : Tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile Comm(Tasks.filePath(Tid + "/comm"));
    if (Comm.open(QIODevice::ReadOnly) && Comm.readAll().startsWith("cb-load"))
      return true;
  }
  return false;
}

TEST(LoadProgram, InterruptedBeforeTheFirstBatchSaysNothingAboutTheCpus) {
  QProcess P;
  // Level 10 on one worker: the first batch lasts 100 ms after the workers
  // are named, far longer than the poll below takes to see them.
  P.start(Program, {"--duration", "0", "--threads", "1", "--quiet"});
  ASSERT_TRUE(P.waitForStarted());
  bool Seen = false;
  for (int i = 0; i < 20'000 && !Seen && P.state() == QProcess::Running; ++i) {
    Seen = HasWorkerThreads(P.processId());
    if (!Seen)
      usleep(200);
  }
  ASSERT_TRUE(Seen) << "the workers never appeared";
  ::kill(pid_t(P.processId()), SIGINT);
  ASSERT_TRUE(P.waitForFinished(10'000));
  EXPECT_EQ(P.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(P.exitCode(), 3);
  EXPECT_TRUE(P.readAllStandardError().contains("before the first batch"));
}

// The run goes on until the flipped bit is reported, however long that
// takes, then is interrupted: a fixed duration may end before the flip on a
// slow machine.
TEST(LoadProgram, SelfTestIsCaughtAndPutDownToTheFlippedWorkersCpu) {
  if (UsableCpus() < 2)
    GTEST_SKIP() << "needs 2 usable CPUs";
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Json = Dir.filePath("self.json");
  QProcess P;
  P.start(Program, {"--self-test", "--threads", "2", "--duration", "0", "--json", Json});
  ASSERT_TRUE(P.waitForStarted());
  QByteArray Said;
  const bool Reported = RunUntil(P, [&] { return Said.contains("self-test: mismatch"); }, Said);
  ASSERT_TRUE(Interrupt(P, Said)) << "SIGINT did not end the run";
  ASSERT_EQ(P.exitStatus(), QProcess::NormalExit) << Said.toStdString();
  ASSERT_TRUE(Reported) << "the flipped bit was never reported: " << Said.toStdString();
  const QJsonObject Doc = ReadJsonFile(Json);
  const QJsonObject Self = Doc["summary"]["self_test"].toObject();
  // The check must be made within a second of the flip, which a starved
  // machine cannot always do; everything else is judged all the same.
  const double Latency = Self["latency_s"].toDouble();
  const bool TooSlow = Latency > 1.0 && Said.contains("was caught only");
  const QString Err = QString::fromUtf8(Said);
  if (!TooSlow) {
    EXPECT_EQ(P.exitCode(), 0) << Err.toStdString();
    EXPECT_EQ(Err.count(QStringLiteral("self-test passed")), 1) << Err.toStdString();
    EXPECT_TRUE(Self["caught"].toBool());
    EXPECT_LE(Latency, 1.0);
  }
  const QJsonArray Errors = Doc["errors"].toArray();
  ASSERT_EQ(Errors.size(), 1) << "the flipped bit, and nothing else";
  const QJsonObject E = Errors[0].toObject();
  EXPECT_TRUE(E["injected"].toBool());
  EXPECT_NE(E["cpu"], E["check_cpu"]) << "checked on another CPU";
  // Two CPUs that disagree leave no third to say which was wrong.
  const bool ThreeCpus = UsableCpus() >= 3;
  if (ThreeCpus) {
    EXPECT_EQ(E["wrong_cpu"], E["cpu"]) << "put down to the CPU of the worker that flipped it";
    EXPECT_NE(E["third_cpu"], E["cpu"]) << "the third computation is made by neither CPU that disagreed";
    EXPECT_NE(E["third_cpu"], E["check_cpu"]);
  } else {
    EXPECT_TRUE(E["wrong_cpu"].isNull()) << "no CPU can be named on two";
    if (!TooSlow) {
      EXPECT_TRUE(Err.contains("cannot be put down to one")) << Err.toStdString();
    }
  }
  EXPECT_EQ(Doc["summary"]["errors"].toDouble(), 0) << "the injected bit is not a machine error";
  // A run without the self-test on the same machine finds nothing.
  const TLoadRunResult Clean = RunLoadProgram({"--threads", "2", "--duration", "1", "--quiet"});
  EXPECT_EQ(Clean.Status, 0) << Clean.Err.toStdString();
  EXPECT_TRUE(Clean.Err.isEmpty()) << Clean.Err.toStdString();
  if (TooSlow)
    GTEST_SKIP() << "the machine was too slow to check the flip within a second: " << Err.toStdString();
  if (!ThreeCpus)
    GTEST_SKIP() << "putting the flip down to its CPU needs 3 usable CPUs; caught on " << UsableCpus();
}

TEST(LoadProgram, DutyCycleKeepsEachWorkerNearItsShare) {
  if (UsableCpus() < 2)
    GTEST_SKIP() << "needs 2 usable CPUs";
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Json = Dir.filePath("duty.json");
  // Level 0 (the fill alone): rounds short enough even in a sanitizer build
  // that one round beyond the share is a small part of the period.
  const TLoadRunResult R =
      RunLoadProgram({"--load", "50", "--threads", "2", "--level", "0", "--duration", "3", "--quiet", "--json", Json});
  ASSERT_FALSE(R.Crashed);
  ASSERT_EQ(R.Status, 0) << R.Err.toStdString();
  const QJsonObject Doc = ReadJsonFile(Json);
  const QJsonArray Cpus = Doc["summary"]["cpus"].toArray();
  ASSERT_EQ(Cpus.size(), 2);
  // A shared machine or a sanitizer may take time away, never give more:
  // clearly below full load, and what the worker ran plus what it waited
  // for its CPU (a task pinned beside it takes half) well above zero. The
  // latter is of the periods the batches had (LoadPeriodNs each): a loop
  // kept from its CPU starts fewer of them in a second, and its workers
  // rest while it is late.
  const double Seconds = Doc["summary"]["seconds"].toDouble();
  const double PeriodSeconds = 0.1 * Doc["summary"]["batches"].toDouble();
  ASSERT_GT(PeriodSeconds, 0);
  for (const QJsonValue& C : Cpus) {
    const double Busy = C["busy_percent"].toDouble();
    const double Wanted = (Busy + C["wait_percent"].toDouble(0)) * Seconds / PeriodSeconds;
    EXPECT_GT(Wanted, 20.0) << "busy " << Busy << " % of " << Seconds << " s; " << Doc["summary"]["batches"].toInt()
                            << " batches";
    EXPECT_LT(Busy, 65.0);
  }
}

TEST(LoadProgram, SigintEndsAnEndlessRunWithItsSummary) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Json = Dir.filePath("int.json");
  // The metrics file is first written after the first sample: the run is
  // interrupted once it is there, however long a slow machine takes.
  const QString Metrics = Dir.filePath("int.prom");
  QProcess P;
  P.start(Program, {"--duration", "0", "--threads", "1", "--json", Json, "--openmetrics", Metrics});
  ASSERT_TRUE(P.waitForStarted());
  QByteArray Err;
  const bool Sampled = RunUntil(P, [&] { return QFile::exists(Metrics); }, Err);
  ASSERT_EQ(P.state(), QProcess::Running) << "an endless run ended by itself: " << Err.toStdString();
  ASSERT_TRUE(Interrupt(P, Err)) << "SIGINT did not end the run";
  ASSERT_TRUE(Sampled) << "no sample was taken";
  EXPECT_EQ(P.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(P.exitCode(), 0) << Err.toStdString();
  const QString Out = QString::fromUtf8(P.readAllStandardOutput());
  EXPECT_TRUE(Out.contains("(interrupted)")) << Out.toStdString();
  EXPECT_TRUE(Out.contains("\ntotal ")) << Out.toStdString();
  const QJsonObject Doc = ReadJsonFile(Json);
  EXPECT_TRUE(Doc["summary"]["interrupted"].toBool());
  EXPECT_GE(Doc["samples"].toArray().size(), 1);
  EXPECT_EQ(Doc["summary"]["threads_left"].toInt(), 0) << "every worker joined";
}

TEST(LoadProgram, JsonHasContextOptionsSamplesSummaryAndErrors) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Json = Dir.filePath("shape.json");
  const QString Chart = Dir.filePath("shape.svg");
  const TLoadRunResult R = RunLoadProgram({"--threads", "1", "--duration", "2", "--level", "2", "--json", Json, "--chart", Chart});
  ASSERT_EQ(R.Status, 0) << R.Err.toStdString();
  const QJsonObject Doc = ReadJsonFile(Json);
  for (const char* Key : {"context", "options", "samples", "summary", "errors"})
    EXPECT_TRUE(Doc.contains(Key)) << Key;
  for (const char* Key : {"date", "host", "cpus", "usable_cpus", "cpu_model", "kernel", "build_type", "git_commit"})
    EXPECT_TRUE(Doc["context"].toObject().contains(Key)) << "context." << Key;
  const QJsonObject Options = Doc["options"].toObject();
  EXPECT_EQ(Options["threads"].toInt(), 1);
  EXPECT_EQ(Options["level"].toInt(), 2);
  EXPECT_EQ(Options["duration_s"].toDouble(), 2);
  EXPECT_TRUE(Options["verify"].toBool());
  const QJsonArray Samples = Doc["samples"].toArray();
  ASSERT_GE(Samples.size(), 1);
  ASSERT_LE(Samples.size(), 2) << "one a second";
  const QJsonObject S = Samples[0].toObject();
  for (const char* Key : {"t_s", "fps", "mpix_per_s", "errors", "cpus"})
    EXPECT_TRUE(S.contains(Key)) << "sample." << Key;
  EXPECT_GT(S["mpix_per_s"].toDouble(), 0);
  ASSERT_EQ(S["cpus"].toArray().size(), 1);
  for (const char* Key : {"cpu", "mpix_per_s", "busy_percent"})
    EXPECT_TRUE(S["cpus"][0].toObject().contains(Key)) << "sample.cpus[]." << Key;
  const QJsonObject Summary = Doc["summary"].toObject();
  for (const char* Key : {"seconds", "frames", "fps", "mpix_per_s", "errors", "throttled", "cpus", "threads_left"})
    EXPECT_TRUE(Summary.contains(Key)) << "summary." << Key;
  EXPECT_GT(Summary["cpus"][0]["checked"].toDouble(), 0) << "a single worker is checked too";
  EXPECT_TRUE(Doc["errors"].toArray().isEmpty());
  QFile Svg(Chart);
  ASSERT_TRUE(Svg.open(QIODevice::ReadOnly));
  EXPECT_TRUE(Svg.readAll().contains("<svg"));
}

}  // namespace
