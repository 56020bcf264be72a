// corebounce-load's telemetry as a program: every per-second reading is in
// the JSON, a number where the machine has it and null where it does not;
// and a busy loop pinned to a worker's CPU half-way through is named as
// another task taking that CPU. Figures are sanity-checked only; the clock's
// accuracy and the telemetry's cost are measured by scripts/load-check.
#include "LoadProgramRun.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <utility>

namespace {

const char* const SampleReadings[] = {"wait_percent", "steal_percent", "clock_mhz", "cpufreq_mhz", "temperature_c"};

TEST(LoadTelemetry, EveryReadingIsThereAsANumberOrNull) {
  if (AllowedCpus().size() < 2)
    GTEST_SKIP() << "needs 2 usable CPUs";
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const bool HasCpufreq = QFileInfo::exists("/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq");
  for (const bool Telemetry : {true, false}) {
    const QString Json = Dir.filePath(Telemetry ? "on.json" : "off.json");
    // A slow machine (a sanitizer, other work) may start so late that a
    // short run holds one sample only; the run is made again, longer.
    QJsonObject Read;
    for (int Seconds = 3; Seconds <= 24 && std::as_const(Read)["samples"].toArray().size() < 2; Seconds *= 2) {
      QStringList Args{"--threads", "2", "--duration", QString::number(Seconds), "--quiet", "--json", Json};
      if (!Telemetry)
        Args << "--no-telemetry";
      const TLoadRunResult R = RunLoadProgram(Args);
      ASSERT_FALSE(R.Crashed);
      ASSERT_EQ(R.Status, 0) << R.Err.toStdString();
      Read = ReadJsonFile(Json);
    }
    const QJsonObject Doc = Read;
    // What the telemetry itself cost in CPU time: some with it, none without.
    const QJsonValue Cost = Doc["summary"]["telemetry_cpu_percent"];
    ASSERT_TRUE(Cost.isDouble());
    if (Telemetry) {
      EXPECT_GT(Cost.toDouble(), 0);
    } else {
      EXPECT_EQ(Cost.toDouble(), 0);
    }
    const QJsonArray Samples = Doc["samples"].toArray();
    ASSERT_GE(Samples.size(), 2);
    for (qsizetype i = 1; i < Samples.size(); ++i)
      for (const QJsonValue& Cpu : Samples[i]["cpus"].toArray()) {
        for (const char* Key : SampleReadings) {
          const QJsonObject C = Cpu.toObject();
          ASSERT_TRUE(C.contains(Key)) << Key << ": never missing";
          EXPECT_TRUE(C[Key].isDouble() || C[Key].isNull()) << Key;
          if (!Telemetry) {
            EXPECT_TRUE(C[Key].isNull()) << Key << " with --no-telemetry";
          }
        }
        if (Telemetry) {
          // Any CPU of the last decades, turbo or throttled; not /proc/cpuinfo's figure copied.
          EXPECT_GT(Cpu["clock_mhz"].toDouble(), 200) << "second " << i;
          EXPECT_LT(Cpu["clock_mhz"].toDouble(), 10'000);
          EXPECT_TRUE(Cpu["wait_percent"].isDouble()) << "schedstat is there on Linux";
          EXPECT_EQ(Cpu["cpufreq_mhz"].isDouble(), HasCpufreq) << "only where cpufreq is";
        }
      }
    for (const QJsonValue& Cpu : Doc["summary"]["cpus"].toArray())
      for (const char* Key : {"clock_mhz_min", "clock_mhz_median", "cpufreq_max_mhz", "temperature_max_c",
                              "thermal_throttle_events", "wait_percent", "steal_percent", "pixels_per_cycle",
                              "slowed"})
        EXPECT_TRUE(Cpu.toObject().contains(Key)) << Key;
  }
}

// Spins on one CPU until told to stop: the "other task".
class TBusyLoop {
public:
  explicit TBusyLoop(int Cpu) : FThread([this, Cpu] { Spin(Cpu); }) {}
  ~TBusyLoop() {
    FStop = true;
    FThread.join();
  }

private:
  void Spin(int Cpu) {
    cpu_set_t Set;
    CPU_ZERO(&Set);
    CPU_SET(Cpu, &Set);
    pthread_setaffinity_np(pthread_self(), sizeof Set, &Set);
    while (!FStop.load(std::memory_order_relaxed)) {
    }
  }
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

// Each CPU's idle time so far, from /proc/stat (idle and iowait).
std::map<int, long long> IdleTicks() {
  std::map<int, long long> Idle;
  std::ifstream Stat("/proc/stat");
  std::string Line;
  while (std::getline(Stat, Line)) {
    // "cpuN ...", not the machine's total line "cpu  ...".
    int Cpu = -1;
    if (Line.compare(0, 3, "cpu") != 0 || Line.size() < 4 || !std::isdigit(static_cast<unsigned char>(Line[3])) ||
        std::sscanf(Line.c_str(), "cpu%d", &Cpu) != 1)
      continue;
    std::istringstream Fields(Line.substr(Line.find(' ')));
    long long User = 0, Nice = 0, System = 0, IdleNow = 0, IoWait = 0;
    Fields >> User >> Nice >> System >> IdleNow >> IoWait;
    Idle[Cpu] = IdleNow + IoWait;
  }
  return Idle;
}

// The test's two CPUs that were idle longest over a moment: on a shared
// machine other programs pin their own loads too, and a CPU another task
// already holds half of cannot show the loop's effect.
std::vector<int> QuietestTwo(const std::vector<int>& Cpus) {
  const std::map<int, long long> Before = IdleTicks();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::map<int, long long> After = IdleTicks();
  std::vector<std::pair<long long, int>> Ranked;
  for (const int Cpu : Cpus) {
    const auto B = Before.find(Cpu), A = After.find(Cpu);
    Ranked.push_back({B != Before.end() && A != After.end() ? A->second - B->second : 0, Cpu});
  }
  std::stable_sort(Ranked.begin(), Ranked.end(), [](const auto& X, const auto& Y) { return X.first > Y.first; });
  return {Ranked[0].second, Ranked[1].second};
}

// A CPU that other programs keep waiting this much of a run shows no
// slowdown when one more task joins it.
constexpr double CrowdedWaitPercent = 25;

// The run's wait for CPU Cpu, in per cent, from its summary (0 if absent).
double WaitPercent(const QJsonObject& Doc, int Cpu) {
  for (const QJsonValue& Row : Doc["summary"]["cpus"].toArray())
    if (Row["cpu"].toInt() == Cpu)
      return Row["wait_percent"].toDouble();
  return 0;
}

// CPU Cpu's mean wait over the run's first five seconds, from its samples.
double FirstWindowWaitPercent(const QJsonObject& Doc, int Cpu) {
  double Sum = 0;
  int Count = 0;
  for (const QJsonValue& Sample : Doc["samples"].toArray()) {
    if (Sample["t_s"].toDouble() > 6) break;
    for (const QJsonValue& Row : Sample["cpus"].toArray())
      if (Row["cpu"].toInt() == Cpu && Row["wait_percent"].isDouble()) {
        Sum += Row["wait_percent"].toDouble();
        ++Count;
      }
  }
  return Count > 0 ? Sum / Count : 0;
}

// The run's two CPUs are the test's quietest two; the loop joins the second
// one half-way, once the first window (seconds 1-5) is over.
TEST(LoadTelemetry, ABusyLoopOnAWorkersCpuIsNamedAsAnotherTask) {
  const std::vector<int> Cpus = AllowedCpus();
  if (Cpus.size() < 2)
    GTEST_SKIP() << "needs 2 usable CPUs";
  const std::vector<int> Chosen = QuietestTwo(Cpus);
  const int Quiet = Chosen[0], Shared = Chosen[1];
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Json = Dir.filePath("shared.json");
  std::unique_ptr<TBusyLoop> Loop;
  const TLoadRunResult R = RunLoadProgram(
      {"--threads", "2", "--duration", "13", "--json", Json}, 60'000,
      [Quiet, Shared] {
        cpu_set_t Set;
        CPU_ZERO(&Set);
        CPU_SET(Quiet, &Set);
        CPU_SET(Shared, &Set);
        sched_setaffinity(0, sizeof Set, &Set);
      },
      [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(6500));
        Loop = std::make_unique<TBusyLoop>(Shared);
      });
  Loop.reset();
  ASSERT_FALSE(R.Crashed);
  ASSERT_EQ(R.Status, 0) << R.Err.toStdString();
  const QString Named = QString("warning: CPU %1: ").arg(Shared);
  const qsizetype At = R.Out.indexOf(Named);
  const QJsonObject Doc = ReadJsonFile(Json);
  // Named or not: where even the loop-free CPU waited this long (other
  // programs, or on a small machine under a sanitizer the program's own
  // other threads), the shared CPU already waited before the loop came, and
  // the loop's extra wait is too little to be named as the cause.
  if (WaitPercent(Doc, Quiet) > CrowdedWaitPercent)
    GTEST_SKIP() << "even the loop-free CPU " << Quiet << " waited " << WaitPercent(Doc, Quiet)
                 << " % of the run: too crowded to see the loop";
  if (FirstWindowWaitPercent(Doc, Shared) > CrowdedWaitPercent)
    GTEST_SKIP() << "CPU " << Shared << " waited " << FirstWindowWaitPercent(Doc, Shared)
                 << " % of its first seconds, before the loop came: too crowded to see the loop";
  ASSERT_GE(At, 0) << "the shared CPU is named: " << R.Out.toStdString();
  const QString Line = R.Out.mid(At, R.Out.indexOf('\n', At) - At);
  EXPECT_TRUE(Line.contains("another task took the CPU")) << Line.toStdString();
  EXPECT_FALSE(Line.contains("the clock fell")) << Line.toStdString();
  for (const QJsonValue& Cpu : Doc["summary"]["cpus"].toArray()) {
    if (Cpu["cpu"].toInt() == Shared) {
      EXPECT_EQ(Cpu["slowed"]["cause"].toString(), "other_task");
    }
  }
}

}  // namespace
