// corebounce-load --openmetrics: the file passes Debian's promtool, a real
// node_exporter started here on a loopback port serves it through its
// textfile collector, a reader never sees it half-written while it is
// replaced, and a folder that goes away is said and fails the run. Tests
// that need promtool or node_exporter are skipped where the package is not
// installed (scripts/setup.sh installs them).
#include "LoadProgramRun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace {

QString Tool(const char* Name) { return QStandardPaths::findExecutable(Name); }

// The metrics file's text, or "" while there is none.
QByteArray ReadAll(const QString& Path) {
  QFile File(Path);
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

TEST(LoadMetrics, PromtoolFindsNothingToSay) {
  const QString Promtool = Tool("promtool");
  if (Promtool.isEmpty())
    GTEST_SKIP() << "promtool is not installed (Debian package prometheus)";
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Metrics = Dir.filePath("corebounce.prom");
  const TLoadRunResult R = RunLoadProgram({"--threads", "2", "--duration", "3", "--quiet", "--openmetrics", Metrics});
  ASSERT_FALSE(R.Crashed);
  ASSERT_EQ(R.Status, 0) << R.Err.toStdString();
  const QByteArray Text = ReadAll(Metrics);
  EXPECT_TRUE(Text.contains("corebounce_load_state{state=\"passed\"} 1")) << Text.toStdString();
  EXPECT_TRUE(Text.contains("corebounce_load_cpu_clock_hertz{cpu=")) << "the measured clock is always there";
  QProcess Check;
  Check.setStandardInputFile(Metrics);
  Check.start(Promtool, {"check", "metrics"});
  ASSERT_TRUE(Check.waitForFinished(30'000));
  EXPECT_EQ(Check.exitCode(), 0);
  EXPECT_EQ(Check.readAllStandardOutput() + Check.readAllStandardError(), QByteArray()) << "no lint remarks";
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{"corebounce.prom"}) << "nothing left beside it";
}

// Every read of the file while the run replaces it each second is one whole
// document: it ends with the last family's last sample, for every worker.
// The run is endless and interrupted once the reader has met enough
// replacements, however long a slow or shared machine takes to get there.
TEST(LoadMetrics, AReaderNeverSeesTheFileHalfWritten) {
  constexpr int EnoughReads = 100;
  constexpr size_t EnoughVersions = 3;
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Metrics = Dir.filePath("corebounce.prom");
  std::atomic<bool> Done{false};
  // Written by the reader only; the counts are read here while it runs.
  std::atomic<int> Reads{0}, Whole{0};
  std::atomic<size_t> VersionCount{0};
  QByteArray Broken;
  std::set<QByteArray> Versions;  // the elapsed-time lines seen: each replacement has its own
  const auto Read = [&] {
    while (!Done.load()) {
      const QByteArray Text = ReadAll(Metrics);
      if (Text.isEmpty())
        continue;
      const bool Complete = Text.startsWith("# HELP corebounce_load_info ") && Text.endsWith("\n") &&
                            Text.count("corebounce_load_cpu_slowed{") == 2;
      Whole += Complete;
      if (!Complete && Broken.isEmpty())
        Broken = Text;
      const qsizetype At = Text.indexOf("\ncorebounce_load_elapsed_seconds ");
      if (At >= 0)
        Versions.insert(Text.mid(At, Text.indexOf('\n', At + 1) - At));
      VersionCount = Versions.size();
      ++Reads;
    }
  };
  QProcess P;
  P.start(QStringLiteral(COREBOUNCE_LOAD_PROGRAM),
          {"--threads", "2", "--duration", "0", "--quiet", "--openmetrics", Metrics});
  ASSERT_TRUE(P.waitForStarted());
  // Started after the fork (see RunLoadProgram).
  std::thread Reader(Read);
  const auto GiveUp = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while ((Reads.load() <= EnoughReads || VersionCount.load() < EnoughVersions) &&
         std::chrono::steady_clock::now() < GiveUp && !P.waitForFinished(100)) {
  }
  const bool RanOn = P.state() == QProcess::Running;
  if (RanOn)
    ::kill(pid_t(P.processId()), SIGINT);
  const bool Ended = P.waitForFinished(120'000);
  Done = true;
  Reader.join();
  if (!Ended)
    P.kill();
  ASSERT_TRUE(RanOn) << "an endless run ended by itself: " << P.readAllStandardError().toStdString();
  ASSERT_TRUE(Ended) << "SIGINT did not end the run";
  EXPECT_EQ(P.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(P.exitCode(), 0) << P.readAllStandardError().toStdString();
  EXPECT_EQ(Whole.load(), Reads.load()) << Broken.toStdString();
  EXPECT_GE(Versions.size(), EnoughVersions) << "the file was not replaced every second: " << Reads.load() << " reads";
  if (Reads.load() <= EnoughReads)
    GTEST_SKIP() << "only " << Reads.load() << " reads in three minutes: too few to meet the replacements";
}

TEST(LoadMetrics, AFolderThatGoesAwayIsSaidAndFailsTheRun) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Folder = Dir.filePath("textfile");
  ASSERT_TRUE(QDir().mkpath(Folder));
  const TLoadRunResult R =
      RunLoadProgram({"--threads", "1", "--duration", "3", "--quiet", "--openmetrics", Folder + "/corebounce.prom"},
                     60'000, {}, [&] {
                       std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                       QDir(Folder).removeRecursively();
                     });
  ASSERT_FALSE(R.Crashed);
  EXPECT_NE(R.Status, 0) << "the report was not written";
  EXPECT_NE(R.Status, 1) << "a file that cannot be written says nothing about the CPUs";
  EXPECT_TRUE(R.Err.contains("--openmetrics: cannot write")) << R.Err.toStdString();
  EXPECT_LE(R.Err.count("--openmetrics:"), 2) << "said once while running, once at the end";
}

// A port on the loopback that nothing listens on now.
int FreeLoopbackPort() {
  const int Fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Size = sizeof A;
  const bool Bound = bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0 &&
                     getsockname(Fd, reinterpret_cast<sockaddr*>(&A), &Size) == 0;
  close(Fd);
  return Bound ? ntohs(A.sin_port) : -1;
}

// GET /metrics from 127.0.0.1:Port; "" when nothing answers.
QByteArray ScrapeMetrics(int Port) {
  const int Fd = socket(AF_INET, SOCK_STREAM, 0);
  timeval Timeout{5, 0};
  setsockopt(Fd, SOL_SOCKET, SO_RCVTIMEO, &Timeout, sizeof Timeout);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_port = htons(uint16_t(Port));
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  QByteArray Reply;
  if (connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0) {
    const char Request[] = "GET /metrics HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (write(Fd, Request, sizeof Request - 1) == ssize_t(sizeof Request - 1)) {
      char Buffer[65536];
      for (ssize_t Got; Reply.size() < (64 << 20) && (Got = read(Fd, Buffer, sizeof Buffer)) > 0;)
        Reply.append(Buffer, Got);
    }
  }
  close(Fd);
  return Reply;
}

// node_exporter started before the run: its scrapes during the run show the
// run as running, after it as passed, and never a fault of the collector.
TEST(LoadMetrics, NodeExporterServesTheFileFromItsTextfileFolder) {
  const QString Exporter = Tool("prometheus-node-exporter");
  if (Exporter.isEmpty())
    GTEST_SKIP() << "node_exporter is not installed (Debian package prometheus-node-exporter)";
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  // Its own instance, on the loopback only, with only the textfile collector.
  QProcess Server;
  int Port = -1;
  QByteArray Reply;
  for (int Try = 0; Try < 3 && Reply.isEmpty(); ++Try) {
    Port = FreeLoopbackPort();
    ASSERT_GT(Port, 0);
    Server.start(Exporter, {QString("--web.listen-address=127.0.0.1:%1").arg(Port), "--collector.disable-defaults",
                            "--collector.textfile", "--collector.textfile.directory=" + Dir.path()});
    ASSERT_TRUE(Server.waitForStarted());
    for (int Wait = 0; Wait < 100 && Reply.isEmpty() && Server.state() == QProcess::Running; ++Wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      Reply = ScrapeMetrics(Port);
    }
    if (Reply.isEmpty()) {
      Server.kill();
      Server.waitForFinished();
    }
  }
  ASSERT_FALSE(Reply.isEmpty()) << "node_exporter did not answer on 127.0.0.1:" << Port;
  QByteArray Running;
  bool ScrapeFault = false;
  const TLoadRunResult R = RunLoadProgram(
      {"--threads", "2", "--duration", "4", "--quiet", "--openmetrics", Dir.filePath("corebounce.prom")}, 60'000, {},
      [&] {
        // Until it shows the run running, or the run is over (a slow start
        // on a loaded machine is no fault).
        for (int Scrape = 0; Scrape < 300 && Running.isEmpty(); ++Scrape) {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          const QByteArray Now = ScrapeMetrics(Port);
          ScrapeFault |= Now.contains("\nnode_textfile_scrape_error 1\n");
          if (Now.contains("\ncorebounce_load_state{state=\"running\"} 1\n"))
            Running = Now;
          if (Now.contains("\ncorebounce_load_state{state=\"passed\"} 1\n"))
            break;
        }
      });
  ASSERT_EQ(R.Status, 0) << R.Err.toStdString();
  Reply = ScrapeMetrics(Port);
  Server.terminate();
  Server.waitForFinished(5000);
  EXPECT_FALSE(Running.isEmpty()) << "no scrape during the run showed it running";
  EXPECT_TRUE(Running.contains("\ncorebounce_load_cpu_clock_hertz{cpu=")) << Running.toStdString();
  EXPECT_FALSE(ScrapeFault) << "the collector met a file it could not read";
  EXPECT_TRUE(Reply.startsWith("HTTP/1.0 200") || Reply.startsWith("HTTP/1.1 200")) << Reply.left(200).toStdString();
  EXPECT_TRUE(Reply.contains("\ncorebounce_load_state{state=\"passed\"} 1\n")) << Reply.toStdString();
  EXPECT_TRUE(Reply.contains("\ncorebounce_load_cpu_checks_total{cpu=")) << "per-CPU counters";
  EXPECT_TRUE(Reply.contains("\nnode_textfile_scrape_error 0\n")) << "the collector read the file without a fault";
}

}  // namespace
