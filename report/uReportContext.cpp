/*
 * Collects facts about the machine and the build into a TReportContext and formats them as JSON or
 * as one line of text. The small readers return an empty string or "unknown" when a source is
 * missing, so ReadReportContext carries on without it. The two formatters use only the struct they
 * are given, so one reading can serve both outputs.
 */
#include "report/uReportContext.h"

#include "report/uReportFigures.h"

#include "uReportGitCommit.h"

#include "multicore/uMultiCore.h"
#include "render/uKernels.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

namespace {

std::string Trimmed(std::string Text) {
  const size_t First = Text.find_first_not_of(" \t\r\n");
  const size_t Last = Text.find_last_not_of(" \t\r\n");
  // Blank text is caught here, before substr could be given npos as a start, which throws.
  return First == std::string::npos ? std::string() : Text.substr(First, Last - First + 1);
}

// The value of the first "Key : value" line of /proc/cpuinfo.
std::string CpuInfo(const std::string& Key) {
  std::ifstream File("/proc/cpuinfo");
  std::string Line;
  while (std::getline(File, Line)) {
    // Splits at the first colon, so a value may itself contain colons. The key is trimmed because
    // the file pads it with tabs.
    const size_t Colon = Line.find(':');
    if (Colon != std::string::npos && Trimmed(Line.substr(0, Colon)) == Key)
      return Trimmed(Line.substr(Colon + 1));
  }
  return {};
}

// A file that cannot be opened leaves Line empty, which callers take as "not available".
std::string FirstLine(const char* Path) {
  std::ifstream File(Path);
  std::string Line;
  std::getline(File, Line);
  return Trimmed(Line);
}

std::string UtcNow() {
  const std::time_t Now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  // gmtime_r fills this local struct instead of the static one gmtime shares between callers.
  std::tm Utc{};
  gmtime_r(&Now, &Utc);
  char Text[32];
  std::strftime(Text, sizeof Text, "%Y-%m-%dT%H:%M:%SZ", &Utc);
  return Text;
}

std::string HostName() {
  // The zeroed array and the length one short keep the name terminated even when it is cut.
  char Name[256] = {};
  if (gethostname(Name, sizeof Name - 1) != 0)
    return "unknown";
  return Name;
}

std::string SystemName() {
  utsname Info{};
  if (uname(&Info) != 0)
    return "unknown";
  return std::string(Info.sysname) + " " + Info.release;
}

QString Text(const std::string& S) { return QString::fromStdString(S); }

}  // namespace

std::string ReportVersion() { return COREBOUNCE_REPORT_VERSION; }

std::string ReportGitCommit() { return COREBOUNCE_GIT_COMMIT; }

TReportContext ReadReportContext() {
  TReportContext C;
  C.Version = ReportVersion();
  C.Date = UtcNow();
  C.Host = HostName();
  C.Cpus = int(sysconf(_SC_NPROCESSORS_ONLN));
  C.UsableCpus = UsableThreadCount(MaxUsableThreads);
  C.CpuModel = CpuInfo("model name");
  if (C.CpuModel.empty())
    C.CpuModel = "unknown";
  // The current clock of CPU 0 where cpufreq tells it, else the boot value.
  const std::string Khz = FirstLine("/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq");
  // cpufreq reports kHz, so 3200000 becomes 3200, while /proc/cpuinfo is already in MHz. With
  // neither source, atof of an empty string gives 0.
  C.Mhz = !Khz.empty() ? std::atof(Khz.c_str()) / 1000.0 : std::atof(CpuInfo("cpu MHz").c_str());
  C.Governor = FirstLine("/sys/devices/system/cpu/cpu0/cpufreq/scaling_governor");
  if (C.Governor.empty())
    C.Governor = "unknown";
  C.Kernel = KernelName(ActiveKernel());
  C.BuildType = COREBOUNCE_REPORT_BUILD_TYPE;
  C.GitCommit = ReportGitCommit();
  C.Compiler = __VERSION__;
  C.System = SystemName();
  return C;
}

QJsonObject ReportContextJson(const TReportContext& C) {
  // QJsonObject keeps its keys sorted, so the order here does not set the order in the output.
  return QJsonObject{
      {"date", Text(C.Date)},            {"host", Text(C.Host)},
      {"cpus", C.Cpus},                  {"usable_cpus", C.UsableCpus},
      {"cpu_model", Text(C.CpuModel)},   {"mhz", Rounded(C.Mhz, 1)},
      {"governor", Text(C.Governor)},    {"kernel", Text(C.Kernel)},
      {"build_type", Text(C.BuildType)}, {"git_commit", Text(C.GitCommit)},
      {"compiler", Text(C.Compiler)},    {"system", Text(C.System)},
  };
}

std::string ReportContextLine(const TReportContext& C) {
  return C.Host + ": " + C.CpuModel + ", " + std::to_string(C.UsableCpus) + " usable CPUs, " + C.Kernel +
         " kernels, " + C.BuildType + " build";
}

