// The kernel's per-CPU readings from fake trees laid out like / : what a
// machine has is read, what it lacks is absent (never zero, never a guess),
// and files holding something else than a number count as absent too.
#include "load/uLoadSensors.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

#include <map>
#include <string>

namespace {

using TTree = std::map<std::string, std::string>;  // path under the root -> contents

// Writes a map of paths and contents into a temporary directory that stands in for the root.
// QTemporaryDir deletes the tree with the object, so it has to outlive the readings taken from it.
class TFakeRoot {
public:
  explicit TFakeRoot(const TTree& Files) {
    for (const auto& [Path, Text] : Files) {
      const QString Full = FDir.filePath(QString::fromStdString(Path));
      // QFile does not create missing directories, so the path has to exist before the file is
      // opened.
      QDir().mkpath(QFileInfo(Full).path());
      QFile File(Full);
      if (File.open(QIODevice::WriteOnly))
        File.write(Text.data(), qint64(Text.size()));
    }
  }
  std::string Root() const { return FDir.path().toStdString(); }

private:
  QTemporaryDir FDir;
};

// No leading slash: QDir::filePath returns an absolute path unchanged, which would lead out of the
// temporary directory into the real /sys.
const std::string Cpu0 = "sys/devices/system/cpu/cpu0/";
const std::string Cpu1 = "sys/devices/system/cpu/cpu1/";

// Two CPUs in one package, on cores 0 and 4. The gap in the core numbers lets a case tell a lookup
// by core_id from one by CPU number.
TTree Topology() {
  return {{Cpu0 + "topology/physical_package_id", "0\n"},
          {Cpu0 + "topology/core_id", "0\n"},
          {Cpu1 + "topology/physical_package_id", "0\n"},
          {Cpu1 + "topology/core_id", "4\n"}};
}

// Base is a copy, so the caller's tree stays as it was. Map insertion does not overwrite: for a
// path in both trees, Base's text stays.
TTree With(TTree Base, const TTree& More) {
  Base.insert(More.begin(), More.end());
  return Base;
}

TEST(LoadSensors, ReadsWhatTheMachineHasAndLeavesTheRestAbsent) {
  // Temperatures are in thousandths of a degree, so 65500 is 65.5. CPU 0 is on core 0 and gets
  // that value; CPU 1 is on core 4, which has no label here, and falls back to the package's 71.
  const TTree Coretemp = {{"sys/class/hwmon/hwmon2/name", "coretemp\n"},
                          {"sys/class/hwmon/hwmon2/temp1_label", "Package id 0\n"},
                          {"sys/class/hwmon/hwmon2/temp1_input", "71000\n"},
                          {"sys/class/hwmon/hwmon2/temp2_label", "Core 0\n"},
                          {"sys/class/hwmon/hwmon2/temp2_input", "65500\n"}};
  const struct {
    const char* Name;
    TTree Files;
    // An empty initializer means that the reading must be absent. Temperatures are expected for
    // both CPUs, while clocks and throttle counts are those of CPU 0.
    std::optional<double> Mhz, MaxMhz, Temperature0, Temperature1;
    std::optional<int64_t> CoreThrottles;
  } Cases[] = {
      {"a virtual machine: nothing", Topology(), {}, {}, {}, {}, {}},
      {"cpufreq in kHz",
       With(Topology(), {{Cpu0 + "cpufreq/scaling_cur_freq", "2400000\n"}, {Cpu0 + "cpufreq/cpuinfo_max_freq", "3600000"}}),
       2400, 3600, {}, {}, {}},
      {"coretemp: the core's own, else the package's", With(Topology(), Coretemp), {}, {}, 65.5, 71, {}},
      {"k10temp's Tdie for a single package",
       With(Topology(), {{"sys/class/hwmon/hwmon0/name", "k10temp\n"},
                         {"sys/class/hwmon/hwmon0/temp1_label", "Tctl\n"},
                         {"sys/class/hwmon/hwmon0/temp1_input", "80000\n"},
                         {"sys/class/hwmon/hwmon0/temp2_label", "Tdie\n"},
                         {"sys/class/hwmon/hwmon0/temp2_input", "60000\n"}}),
       {}, {}, 60, 60, {}},
      {"a processor thermal zone", With(Topology(), {{"sys/class/thermal/thermal_zone0/type", "x86_pkg_temp\n"},
                                                     {"sys/class/thermal/thermal_zone0/temp", "55000\n"}}),
       {}, {}, 55, 55, {}},
      {"other hwmon chips and zones are not the CPU's",
       With(Topology(), {{"sys/class/hwmon/hwmon0/name", "nvme\n"},
                         {"sys/class/hwmon/hwmon0/temp1_label", "Composite\n"},
                         {"sys/class/hwmon/hwmon0/temp1_input", "40000\n"},
                         {"sys/class/thermal/thermal_zone0/type", "acpitz\n"},
                         {"sys/class/thermal/thermal_zone0/temp", "27800\n"}}),
       {}, {}, {}, {}, {}},
      {"throttle counters", With(Topology(), {{Cpu0 + "thermal_throttle/core_throttle_count", "17\n"}}), {}, {}, {}, {},
       17},
      {"garbage is no reading",
       With(Topology(), {{Cpu0 + "cpufreq/scaling_cur_freq", "fast\n"},
                         {Cpu0 + "cpufreq/cpuinfo_max_freq", "-5\n"},
                         {Cpu0 + "thermal_throttle/core_throttle_count", "12 13\n"},
                         {"sys/class/thermal/thermal_zone0/type", "x86_pkg_temp\n"},
                         {"sys/class/thermal/thermal_zone0/temp", "999999999\n"}}),
       {}, {}, {}, {}, {}},
      {"an empty file is no reading", With(Topology(), {{Cpu0 + "cpufreq/scaling_cur_freq", ""}}), {}, {}, {}, {}, {}},
  };
  for (const auto& C : Cases) {
    const TFakeRoot Root(C.Files);
    const TCpuSensors Sensors(Root.Root(), {0, 1});
    const TCpuReadings R0 = Sensors.Read(0), R1 = Sensors.Read(1);
    // Comparing optionals also compares whether they hold a value, so a reading of 0 where none is
    // expected fails.
    EXPECT_EQ(R0.CurrentMhz, C.Mhz) << C.Name;
    EXPECT_EQ(R0.MaxMhz, C.MaxMhz) << C.Name;
    EXPECT_EQ(R0.TemperatureC, C.Temperature0) << C.Name;
    EXPECT_EQ(R1.TemperatureC, C.Temperature1) << C.Name;
    EXPECT_EQ(R0.CoreThrottles, C.CoreThrottles) << C.Name;
    EXPECT_FALSE(R0.PackageThrottles) << C.Name;
    // No tree gives CPU 1 a cpufreq file, so a clock here would have been taken from CPU 0.
    EXPECT_FALSE(R1.CurrentMhz) << C.Name;
  }
}

// Two packages and one whole-processor sensor: which package it is of is not
// known, so no CPU gets it.
TEST(LoadSensors, AWholeProcessorSensorIsNotGuessedOntoTwoPackages) {
  // The same zone type serves both CPUs in the table above, where they share package 0. Here the
  // package ids are 0 and 1.
  const TFakeRoot Root(TTree{{Cpu0 + "topology/physical_package_id", "0"},
                        {Cpu1 + "topology/physical_package_id", "1"},
                        {"sys/class/thermal/thermal_zone0/type", "x86_pkg_temp"},
                        {"sys/class/thermal/thermal_zone0/temp", "50000"}});
  const TCpuSensors Sensors(Root.Root(), {0, 1});
  EXPECT_FALSE(Sensors.Read(0).TemperatureC);
  EXPECT_FALSE(Sensors.Read(1).TemperatureC);
}

TEST(LoadSensors, StealTimeOfEachCpuFromProcStat) {
  // The kernel counts steal time in clock ticks. Asking for their length keeps the expected
  // seconds right at any tick rate; at 100 a second, 400 ticks are 4 s.
  const double Tick = 1.0 / double(sysconf(_SC_CLK_TCK));
  // Steal is the eighth number after the name: 3 for cpu0 and 400 for cpu2. The first line sums
  // all CPUs, and its 7 must not be taken for one of them.
  const TFakeRoot Root(TTree{{"proc/stat", "cpu  10 0 10 100 0 0 0 7 0 0\n"
                                      "cpu0 5 0 5 50 0 0 0 3 0 0\n"
                                      "cpu2 5 0 5 50 0 0 0 400 0 0\n"
                                      "cpu3 5 0 5 50\n"  // an old kernel's line: no steal column
                                      "intr 12345 0 0\n"
                                      "cpu4 1 1 1 1 1 1 1 1\n"}});  // past the CPU lines: not read
  const std::vector<std::optional<double>> Steal = ReadStealSeconds(Root.Root());
  // The index is the CPU number, so the unlisted cpu1 still takes a place. The size ends at cpu2,
  // because cpu3 has no steal value and cpu4 comes after the intr line.
  ASSERT_EQ(Steal.size(), 3u);
  // Steal is not negative here, so -1 makes an absent value fail the comparison instead of
  // throwing.
  EXPECT_DOUBLE_EQ(Steal[0].value_or(-1), 3 * Tick);
  EXPECT_FALSE(Steal[1]) << "a CPU not listed";
  EXPECT_DOUBLE_EQ(Steal[2].value_or(-1), 400 * Tick);
  EXPECT_TRUE(ReadStealSeconds(Root.Root() + "/nothing").empty());
}

TEST(LoadSensors, SchedStatGivesRunAndWaitOrNothing) {
  // The first two numbers are run and wait time in nanoseconds, so 500000000 is 0.5 s. A wait of 0
  // is a true reading; a missing, negative or non-numeric field voids the whole record.
  const struct {
    const char* Text;
    std::optional<double> Wait;
  } Cases[] = {
      {"2000000000 500000000 1234\n", 0.5},
      {"2000000000 0 1\n", 0.0},
      {"2000000000\n", std::nullopt},
      {"x 1 2\n", std::nullopt},
      {"1 -2 3\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& C : Cases) {
    const TFakeRoot Root(TTree{{"proc/self/task/42/schedstat", C.Text}});
    const std::optional<TSchedStat> S = ReadSchedStat(Root.Root(), 42);
    EXPECT_EQ(S ? std::optional<double>(S->WaitSeconds) : std::nullopt, C.Wait) << C.Text;
    if (S) {
      // Both texts that are accepted start with 2000000000, so one expected run time serves them.
      EXPECT_DOUBLE_EQ(S->RunSeconds, 2.0);
    }
  }
  const TFakeRoot Empty(TTree{});
  EXPECT_FALSE(ReadSchedStat(Empty.Root(), 42)) << "a thread that is gone";
}

TEST(LoadSensors, CpuModelsWithTheCoreTypeOfHybridProcessors) {
  // Processor 2 is left out, and processor 3 has a part number but no model name. The cpu_core and
  // cpu_atom lists say which type a CPU is.
  const TFakeRoot Root(TTree{{"proc/cpuinfo", "processor\t: 0\nmodel name\t: Example CPU 9000\n\n"
                                         "processor\t: 1\nmodel name\t: Example CPU 9000\n\n"
                                         "processor\t: 3\nCPU part\t: 0xd0c\n\n"},
                        {"sys/devices/cpu_core/cpus", "0\n"},
                        {"sys/devices/cpu_atom/cpus", "1\n"}});
  const std::vector<std::string> Models = ReadCpuModels(Root.Root());
  // One entry for each number up to the highest listed, 3, with an empty name for the gap.
  ASSERT_EQ(Models.size(), 4u);
  EXPECT_EQ(Models[0], "Example CPU 9000 (core)");
  EXPECT_EQ(Models[1], "Example CPU 9000 (atom)");
  EXPECT_EQ(Models[2], "");
  // Without a model name the part number stands in, and a CPU in neither type list gets no suffix.
  EXPECT_EQ(Models[3], "0xd0c");
}

}  // namespace
