/*
 * Times the passive OpenMP engine by running this executable again as a child and merging its rows
 * into the parent's. The request, the time limit and the picture comparison all derive from
 * results the parent already holds, so its own sweep must come first. Arguments and environment go
 * out, JSON comes back, and the checks must pass before rows are added.
 */
#include "uBenchPeer.h"

#include "uBenchChild.h"
#include "uBenchPeerJson.h"

#include "report/uReportText.h"

#include <algorithm>
#include <cstring>

extern char** environ;

namespace {

constexpr const char* ChildName = "openmp-passive child";

// This environment with OMP_WAIT_POLICY=passive in place of any other value.
std::vector<std::string> PassiveEnvironment() {
  std::vector<std::string> Env;
  // The match includes the equals sign, 16 characters in all, so a variable whose name merely
  // begins alike is kept. Dropping old entries first leaves the child exactly one setting.
  for (char** E = environ; *E != nullptr; ++E)
    if (std::strncmp(*E, "OMP_WAIT_POLICY=", 16) != 0)
      Env.emplace_back(*E);
  Env.emplace_back("OMP_WAIT_POLICY=passive");
  return Env;
}

// The child did the same frames as the parent: its corebounce picture of
// each level must be the parent's.
bool SamePictures(const std::vector<TBenchPicture>& Ours, const std::vector<TBenchPicture>& Theirs,
                  std::string& Error) {
  for (const TBenchPicture& Mine : Ours) {
    const auto Match = std::find_if(Theirs.begin(), Theirs.end(),
                                    [&](const TBenchPicture& P) { return P.Level == Mine.Level; });
    if (Match == Theirs.end()) {
      Error = Cat("the openmp-passive child did not render level ", std::to_string(Mine.Level));
      return false;
    }
    if (Match->Checksum != Mine.Checksum) {
      Error = Cat("the picture of corebounce-child level ", std::to_string(Mine.Level),
                  " differs from corebounce's in this process");
      return false;
    }
  }
  return true;
}

}  // namespace

std::chrono::milliseconds PeerTimeLimit(const TBenchOptions& Options, size_t ThreadCounts,
                                        const TBenchResults& Parent) {
  double SlowestUs = 0;
  for (const TBenchRun& R : Parent.Runs)
    SlowestUs = std::max(SlowestUs, R.RenderUs.Max);
  // The factor 2 is for the child's two engines. One level, two worker counts, 300 frames and 30
  // warm-up frames give 1 * 2 * 2 * 330 = 1320; with pace 0 and a slowest frame of 5000 us the
  // limit is 60 + 10 * 1320 * 0.005 = 126 seconds.
  const double Frames = double(Options.Levels.size() * ThreadCounts * 2) * double(Options.Frames + Options.Warmup);
  const double Seconds = 60 + 10 * Frames * (Options.PaceMs / 1e3 + SlowestUs / 1e6);
  constexpr double Week = 7 * 24 * 3600.0;  // a bound for the arithmetic, past any sweep
  return std::chrono::milliseconds(int64_t(std::min(Seconds, Week) * 1e3));
}

bool RunPassivePeer(const TBenchOptions& Options, const std::vector<int32_t>& Threads, TBenchResults& Results,
                    std::string& Error) {
  if (Threads.empty())
    return true;
  std::vector<std::string> Arguments = PeerChildArguments(Options, Threads);
  Arguments.insert(Arguments.begin(), "corebounce-bench");
  TChildLimits Limits;
  Limits.Time = PeerTimeLimit(Options, Threads.size(), Results);
  std::string Output;
  if (!RunBoundedChild("/proc/self/exe", Arguments, PassiveEnvironment(), Limits, ChildName, Output, Error))
    return false;
  TBenchResults Child;
  const TPeerRequest Asked = PeerRequest(Options.Levels, Threads, Options.Frames, Options.PaceMs, Results);
  if (!ReadPeerJson(QByteArray::fromStdString(Output), Asked, Child, Error) ||
      !SamePictures(Results.Pictures, Child.Pictures, Error))
    return false;
  // Reached after both checks, so a failure leaves Results.Runs as it was. Child.Pictures served
  // the comparison alone and is not merged.
  Results.Runs.insert(Results.Runs.end(), Child.Runs.begin(), Child.Runs.end());
  return true;
}
