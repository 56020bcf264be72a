/*
 * Turns small text files under sysfs and /proc into optional figures, with Root put before every
 * path. The sensor constructor scans hwmon and then the thermal zones, and settles on one
 * temperature file per CPU; Read afterwards only opens known paths. The free functions parse steal
 * time, a thread's scheduling times and CPU models on their own and share no state with the
 * sensors. Text that does not parse, or a value out of range, counts as no reading.
 */
#include "load/uLoadSensors.h"

#include "multicore/uProcessorPlan.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <fstream>

namespace {

// The whole of a small kernel file (sysfs values are a line), bounded.
std::optional<std::string> ReadSmall(const std::string& Path) {
  // O_NONBLOCK keeps the open from waiting for a writer should the path turn out to be a pipe, and
  // O_CLOEXEC keeps the descriptor out of programs started meanwhile.
  const int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (Fd < 0)
    return std::nullopt;
  char Buffer[256];
  const ssize_t Got = read(Fd, Buffer, sizeof Buffer - 1);
  close(Fd);
  if (Got < 0)
    return std::nullopt;
  std::string Text(Buffer, size_t(Got));
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == ' '))
    Text.pop_back();
  return Text;
}

// A file holding one whole number and nothing else.
std::optional<int64_t> ReadWhole(const std::string& Path) {
  const std::optional<std::string> Text = ReadSmall(Path);
  if (!Text || Text->empty())
    return std::nullopt;
  int64_t Value = 0;
  const char* End = Text->data() + Text->size();
  const auto [Ptr, Error] = std::from_chars(Text->data(), End, Value);
  // Both checks are needed: from_chars succeeds on a leading number and stops there, so "12 kB"
  // would otherwise pass as 12.
  if (Error != std::errc{} || Ptr != End)
    return std::nullopt;
  return Value;
}

// cpufreq's kHz as MHz, where it is a clock at all.
std::optional<double> ReadKhzAsMhz(const std::string& Path) {
  const std::optional<int64_t> Khz = ReadWhole(Path);
  // The upper limit is 100 GHz in kHz; 3600000 passes and becomes 3600.0 MHz, while zero counts as
  // no clock.
  if (!Khz || *Khz <= 0 || *Khz > 100'000'000)
    return std::nullopt;
  return double(*Khz) / 1000.0;
}

// hwmon and thermal zones give millidegrees; outside what a CPU survives,
// the sensor is broken or unconnected and tells nothing.
std::optional<double> ReadMillidegrees(const std::string& Path) {
  const std::optional<int64_t> Milli = ReadWhole(Path);
  // The limits are -60 and 200 degrees; 45000 gives 45.0.
  if (!Milli || *Milli < -60'000 || *Milli > 200'000)
    return std::nullopt;
  return double(*Milli) / 1000.0;
}

// A negative count is treated as absent, so callers can rely on zero or more.
std::optional<int64_t> ReadCount(const std::string& Path) {
  const std::optional<int64_t> Count = ReadWhole(Path);
  return Count && *Count >= 0 ? Count : std::nullopt;
}

// The names come in whatever order readdir gives them, so callers must not count on sorted
// entries. A folder that cannot be opened gives an empty list, the same as one without matches.
std::vector<std::string> Entries(const std::string& Folder, const std::string& Prefix) {
  std::vector<std::string> Names;
  DIR* Dir = opendir(Folder.c_str());
  if (Dir == nullptr)
    return Names;
  while (const dirent* Entry = readdir(Dir))
    if (std::string Name = Entry->d_name; Name.rfind(Prefix, 0) == 0)
      Names.push_back(std::move(Name));
  closedir(Dir);
  return Names;
}

std::string CpuFolder(const std::string& Root, int32_t Cpu) {
  return Root + "/sys/devices/system/cpu/cpu" + std::to_string(Cpu);
}

// Paths of the temperature inputs found by the two scans, before any is tied to a CPU. Core
// numbers may repeat from one package to the next, hence the pair as key.
struct TTemperatureFiles {
  std::map<std::pair<int64_t, int64_t>, std::string> Core;  // (package, core)
  std::map<int64_t, std::string> Package;
  std::string Single;  // a whole-processor sensor, usable on one package only
};

// coretemp (Intel) labels its inputs "Package id P" and "Core C", one hwmon
// per package; k10temp and zenpower (AMD) give Tctl/Tdie for the processor.
void ScanHwmon(const std::string& Root, TTemperatureFiles& Files) {
  const std::string Class = Root + "/sys/class/hwmon";
  for (const std::string& Hwmon : Entries(Class, "hwmon")) {
    const std::string Folder = Class + "/" + Hwmon;
    const std::string Name = ReadSmall(Folder + "/name").value_or("");
    if (Name != "coretemp" && Name != "k10temp" && Name != "zenpower")
      continue;
    std::optional<int64_t> Package;
    std::vector<std::pair<int64_t, std::string>> Cores;
    for (const std::string& Label : Entries(Folder, "temp")) {
      const size_t Suffix = Label.find("_label");
      // "_label" has six characters and must end the name: in "temp2_label" it starts at 5, and 5
      // + 6 is the length 11, so the input beside it is "temp2_input".
      if (Suffix == std::string::npos || Suffix + 6 != Label.size())
        continue;
      const std::string Input = Folder + "/" + Label.substr(0, Suffix) + "_input";
      const std::string Text = ReadSmall(Folder + "/" + Label).value_or("");
      int64_t Number = 0;
      // True only if the text is the prefix followed by a whole number and nothing more, as in
      // "Core 12", which leaves 12 in Number. After a false return Number may hold anything and
      // must not be used.
      auto NumberAfter = [&](const char* Prefix) {
        const size_t Length = std::char_traits<char>::length(Prefix);
        if (Text.rfind(Prefix, 0) != 0)
          return false;
        const char* End = Text.data() + Text.size();
        const auto [Ptr, Error] = std::from_chars(Text.data() + Length, End, Number);
        return Error == std::errc{} && Ptr == End;
      };
      if (NumberAfter("Package id ")) {
        Package = Number;
        Files.Package[Number] = Input;
      } else if (NumberAfter("Core ")) {
        // Held back until all labels are read, because the package label that completes the key
        // may come after the core labels.
        Cores.emplace_back(Number, Input);
      } else if (Text == "Tdie" || (Text == "Tctl" && Files.Single.empty())) {
        // Tdie replaces whatever is there while Tctl only fills an empty place, so Tdie wins in
        // whichever order the two labels turn up.
        Files.Single = Input;
      }
    }
    // Core labels without their package's label are placed by nothing.
    if (Package)
      for (const auto& [Core, Input] : Cores)
        Files.Core[{*Package, Core}] = Input;
  }
}

// Thermal zones name their kind only; one of the processor's kinds stands
// for the whole processor.
void ScanThermalZones(const std::string& Root, TTemperatureFiles& Files) {
  // A sensor found by hwmon takes precedence, which is why ScanHwmon has to run first.
  if (!Files.Single.empty())
    return;
  const std::string Class = Root + "/sys/class/thermal";
  for (const std::string& Zone : Entries(Class, "thermal_zone")) {
    const std::string Type = ReadSmall(Class + "/" + Zone + "/type").value_or("");
    if (Type == "x86_pkg_temp" || Type == "cpu-thermal" || Type == "cpu_thermal" || Type == "soc_thermal") {
      Files.Single = Class + "/" + Zone + "/temp";
      return;
    }
  }
}

}  // namespace

TCpuSensors::TCpuSensors(std::string Root, const std::vector<int32_t>& Cpus) : FRoot(std::move(Root)) {
  TTemperatureFiles Files;
  ScanHwmon(FRoot, Files);
  ScanThermalZones(FRoot, Files);
  std::map<int32_t, int64_t> PackageOf;
  // Counts the distinct packages among the given CPUs, not those of the whole machine. CPUs
  // without a readable package number add nothing, so the size can be 0.
  std::map<int64_t, int> Packages;
  for (const int32_t Cpu : Cpus) {
    const std::string Topology = CpuFolder(FRoot, Cpu) + "/topology/";
    const std::optional<int64_t> Package = ReadWhole(Topology + "physical_package_id");
    const std::optional<int64_t> Core = ReadWhole(Topology + "core_id");
    if (Package) {
      PackageOf[Cpu] = *Package;
      ++Packages[*Package];
    }
    // The core's own sensor is preferred, then its package's. The emplace further down leaves
    // these entries alone and gives the single sensor only to CPUs that found neither.
    if (Package && Core && Files.Core.count({*Package, *Core}))
      FTemperatureFile[Cpu] = Files.Core[{*Package, *Core}];
    else if (Package && Files.Package.count(*Package))
      FTemperatureFile[Cpu] = Files.Package[*Package];
  }
  // A whole-processor sensor fits every CPU only where there is one package.
  if (!Files.Single.empty() && Packages.size() <= 1)
    for (const int32_t Cpu : Cpus)
      FTemperatureFile.emplace(Cpu, Files.Single);
}

// Each file is read separately, so one that is missing leaves just its own field empty. A CPU the
// constructor was not given has no temperature, but its other readings are still tried.
TCpuReadings TCpuSensors::Read(int32_t Cpu) const {
  const std::string Folder = CpuFolder(FRoot, Cpu);
  TCpuReadings R;
  R.CurrentMhz = ReadKhzAsMhz(Folder + "/cpufreq/scaling_cur_freq");
  R.MaxMhz = ReadKhzAsMhz(Folder + "/cpufreq/cpuinfo_max_freq");
  if (const auto File = FTemperatureFile.find(Cpu); File != FTemperatureFile.end())
    R.TemperatureC = ReadMillidegrees(File->second);
  R.CoreThrottles = ReadCount(Folder + "/thermal_throttle/core_throttle_count");
  R.PackageThrottles = ReadCount(Folder + "/thermal_throttle/package_throttle_count");
  return R;
}

// The result grows to the highest CPU number read, and numbers skipped on the way stay empty.
// Without a readable file it is an empty vector, so callers must check the size before indexing.
std::vector<std::optional<double>> ReadStealSeconds(const std::string& Root) {
  std::vector<std::optional<double>> Steal;
  std::ifstream Stat(Root + "/proc/stat");
  const double TicksPerSecond = double(sysconf(_SC_CLK_TCK));
  std::string Line;
  // The per-CPU lines come first; the rest of the file (interrupt counts,
  // long on big machines) is not read.
  while (std::getline(Stat, Line) && Line.rfind("cpu", 0) == 0) {
    const char* P = Line.data() + 3;
    const char* End = Line.data() + Line.size();
    int64_t Cpu = 0;
    const auto [AfterCpu, CpuError] = std::from_chars(P, End, Cpu);
    // In the line of all CPUs a space follows "cpu", which from_chars does not skip, so the parse
    // fails and the line is passed over. The limit also bounds how far the vector can grow.
    if (CpuError != std::errc{} || Cpu < 0 || Cpu >= int64_t(CPU_SETSIZE))
      continue;  // the "cpu" line of all CPUs together, or something foreign
    P = AfterCpu;
    // user nice system idle iowait irq softirq steal ...
    int64_t Field = 0;
    int Fields = 0;
    for (; Fields < 8 && P < End; ++Fields) {
      while (P < End && *P == ' ')
        ++P;
      const auto [Next, Error] = std::from_chars(P, End, Field);
      if (Error != std::errc{})
        break;
      P = Next;
    }
    // Field keeps the last number parsed, which is steal only if all eight were there. With 100
    // ticks a second, a count of 250 gives 2.5 seconds.
    if (Fields == 8 && Field >= 0 && TicksPerSecond > 0) {
      if (Steal.size() <= size_t(Cpu))
        Steal.resize(size_t(Cpu) + 1);
      Steal[size_t(Cpu)] = double(Field) / TicksPerSecond;
    }
  }
  return Steal;
}

// The first two numbers are nanoseconds on a CPU and nanoseconds waiting for one: "1500000000
// 20000000 7" gives 1.5 and 0.02 seconds. What follows the second number is ignored, but both must
// be present.
std::optional<TSchedStat> ReadSchedStat(const std::string& Root, int64_t Tid) {
  const std::optional<std::string> Text = ReadSmall(Root + "/proc/self/task/" + std::to_string(Tid) + "/schedstat");
  if (!Text)
    return std::nullopt;
  const char* P = Text->data();
  const char* End = P + Text->size();
  int64_t Run = 0, Wait = 0;
  auto [AfterRun, RunError] = std::from_chars(P, End, Run);
  if (RunError != std::errc{} || AfterRun == End || *AfterRun != ' ')
    return std::nullopt;
  auto [AfterWait, WaitError] = std::from_chars(AfterRun + 1, End, Wait);
  if (WaitError != std::errc{} || Run < 0 || Wait < 0 || (AfterWait != End && *AfterWait != ' '))
    return std::nullopt;
  return TSchedStat{double(Run) * 1e-9, double(Wait) * 1e-9};
}

std::vector<std::string> ReadCpuModels(const std::string& Root) {
  std::vector<std::string> Models;
  std::ifstream Info(Root + "/proc/cpuinfo");
  std::string Line;
  int64_t Cpu = -1;
  // The text after the first colon of the current Line without its leading spaces, or "" where
  // there is no colon.
  auto Value = [&] {
    const size_t Colon = Line.find(':');
    std::string V = Colon == std::string::npos ? "" : Line.substr(Colon + 1);
    while (!V.empty() && V.front() == ' ')
      V.erase(V.begin());
    return V;
  };
  // The cap on lines guarantees an end however long the file is.
  for (int Lines = 0; Lines < 1'000'000 && std::getline(Info, Line); ++Lines) {
    if (Line.rfind("processor", 0) == 0) {
      const std::string V = Value();
      // Reset before parsing, so that after a processor line without a usable number the model
      // lines that follow are not credited to the previous CPU.
      Cpu = -1;
      int64_t N = 0;
      const auto [Ptr, Error] = std::from_chars(V.data(), V.data() + V.size(), N);
      if (Error == std::errc{} && Ptr == V.data() + V.size() && N >= 0 && N < int64_t(CPU_SETSIZE)) {
        Cpu = N;
        if (Models.size() <= size_t(Cpu))
          Models.resize(size_t(Cpu) + 1);
      }
    } else if (Cpu >= 0 && (Line.rfind("model name", 0) == 0 || (Line.rfind("CPU part", 0) == 0 &&
                                                                   Models[size_t(Cpu)].empty()))) {
      // A "model name" replaces what is there, whereas a "CPU part" is taken only while the entry
      // is empty, so the readable name wins in either order.
      Models[size_t(Cpu)] = Value();
    }
  }
  // Hybrid processors give both kinds of core one model name.
  for (const char* Kind : {"core", "atom"}) {
    TProcessorMask Mask;
    const std::optional<std::string> List = ReadSmall(Root + "/sys/devices/cpu_" + Kind + "/cpus");
    // A kind whose list is absent or does not parse adds no suffix; otherwise each listed CPU's
    // model gains " (core)" or " (atom)".
    if (!List || !ParseCpuList(*List, Mask))
      continue;
    for (size_t Cpu = 0; Cpu < Models.size() && Cpu < Mask.size(); ++Cpu)
      if (Mask.test(Cpu))
        Models[Cpu] += std::string(" (") + Kind + ")";
  }
  return Models;
}
