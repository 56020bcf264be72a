/*
 * Looks up pairs of rows in one run and turns their medians into ratios set beside fixed limits.
 * FillEfficiencies has to run before JudgeTargets, because the efficiency targets only read what
 * it stored in the rows. A target whose rows are absent stays in the list with a note giving the
 * reason instead of a ratio. Ratio and limit are only recorded here, not compared.
 */
#include "uBenchTargets.h"

#include "bench/report/uReportText.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// The first match wins. Names must match exactly, so "corebounce-child" and "openmp-passive" rows
// never stand in for "corebounce" and "openmp". The pointer is into Runs and lasts only while that
// vector is unchanged.
const TBenchRun* FindRun(const std::vector<TBenchRun>& Runs, const std::string& Engine, const std::string& Mode,
                         int32_t Level, int32_t Threads) {
  for (const TBenchRun& Run : Runs)
    if (Run.Engine == Engine && Run.Mode == Mode && Run.Level == Level && Run.Threads == Threads)
      return &Run;
  return nullptr;
}

std::string Workers(int32_t N) { return Cat(std::to_string(N), N == 1 ? " worker" : " workers"); }

// Why a configuration is missing from the run.
std::string Missing(const std::vector<TBenchRun>& Runs, int32_t Level, int32_t Threads, int32_t Usable,
                    const std::string& Engine, const std::string& Mode) {
  // Checked from the broadest cause to the narrowest, so the note names the machine's limit before
  // blaming the choice of levels, worker counts or engines.
  if (Threads > Usable)
    return Cat("skipped: this machine has ", std::to_string(Usable), " usable CPUs");
  const bool HasLevel = std::any_of(Runs.begin(), Runs.end(), [&](const TBenchRun& R) { return R.Level == Level; });
  if (!HasLevel)
    return Cat("level ", std::to_string(Level), " not in this run");
  // Corebounce rows stand for the worker counts of the run, as the sweep gives corebounce a slot
  // at each count, while the other engines can be switched off.
  const bool HasThreads = std::any_of(Runs.begin(), Runs.end(), [&](const TBenchRun& R) {
    return R.Engine == "corebounce" && R.Threads == Threads;
  });
  if (!HasThreads)
    return Cat(Workers(Threads), " not in this run");
  return Mode.empty() ? Cat(Engine, " not in this run") : Cat(Engine, " (", Mode, ") not in this run");
}

// A target on Ours' median over Theirs' median.
TBenchTarget TimeRatio(const std::vector<TBenchRun>& Runs, std::string Id, int32_t Level, int32_t Threads,
                       const std::string& Engine, const std::string& Mode, int32_t TheirThreads, double Limit,
                       const std::string& Against, int32_t Usable) {
  // Below 1 means corebounce is faster: medians of 600 us against 1000 us give 0.60, within a
  // limit of 0.65. If their median is 0, neither ratio nor note is set.
  TBenchTarget T;
  T.Id = std::move(Id);
  T.Configuration = Cat("level ", std::to_string(Level), ", ", Workers(Threads));
  char Goal[96];
  std::snprintf(Goal, sizeof Goal, "corebounce <= %.2f x %s", Limit, Against.c_str());
  T.Goal = Goal;
  T.Limit = Limit;
  const TBenchRun* Ours = FindRun(Runs, "corebounce", "banded", Level, Threads);
  const TBenchRun* Theirs = FindRun(Runs, Engine, Mode, Level, TheirThreads);
  if (Ours == nullptr)
    T.Note = Missing(Runs, Level, Threads, Usable, "corebounce", "");
  else if (Theirs == nullptr)
    T.Note = Missing(Runs, Level, TheirThreads, Usable, Engine, Mode);
  else if (Theirs->RenderUs.Median > 0)
    T.Ratio = Ours->RenderUs.Median / Theirs->RenderUs.Median;
  return T;
}

TBenchTarget EfficiencyAt(const std::vector<TBenchRun>& Runs, std::string Id, int32_t Threads, double Limit,
                          int32_t Usable) {
  TBenchTarget T;
  T.Id = std::move(Id);
  T.Configuration = Cat("level 10, ", Workers(Threads));
  char Goal[96];
  std::snprintf(Goal, sizeof Goal, "parallel efficiency >= %.2f", Limit);
  T.Goal = Goal;
  T.Limit = Limit;
  // Here a higher figure is better, the reverse of the time ratios.
  T.AtLeast = true;
  const TBenchRun* Ours = FindRun(Runs, "corebounce", "banded", 10, Threads);
  if (Ours == nullptr)
    T.Note = Missing(Runs, 10, Threads, Usable, "corebounce", "");
  else if (!Ours->Efficiency)
    T.Note = "needs the 1-worker row in the same run";
  else
    T.Ratio = Ours->Efficiency;
  return T;
}

}  // namespace

std::vector<TBenchTarget> JudgeTargets(const std::vector<TBenchRun>& Runs, int32_t Usable) {
  // With 8 usable CPUs target 6 repeats the configuration of target 2; with 32 it is held at 16
  // workers.
  const int32_t Top = std::min(Usable, 16);
  std::vector<TBenchTarget> Targets;
  Targets.push_back(TimeRatio(Runs, "1", 10, 1, "pixman", "single", 1, 0.65, "pixman (single thread)", Usable));
  Targets.push_back(TimeRatio(Runs, "2", 10, 8, "pixman", "banded", 8, 0.50, "pixman (banded)", Usable));
  Targets.push_back(EfficiencyAt(Runs, "3a", 4, 0.85, Usable));
  Targets.push_back(EfficiencyAt(Runs, "3b", 8, 0.70, Usable));
  Targets.push_back(TimeRatio(Runs, "4", 10, 8, "openmp", "banded", 8, 1.00, "openmp", Usable));
  Targets.push_back(TimeRatio(Runs, "5", 2, 8, "openmp", "banded", 8, 1.25, "openmp", Usable));
  Targets.push_back(TimeRatio(Runs, "6", 10, Top, "pixman", "banded", Top, 0.50, "pixman (banded)", Usable));
  return Targets;
}

void FillEfficiencies(std::vector<TBenchRun>& Runs) {
  for (TBenchRun& R : Runs) {
    // Clears any earlier value, so a row without a 1-worker partner ends up empty rather than
    // stale.
    R.Efficiency.reset();
    if (R.Mode != "banded")
      continue;
    // The 1-worker row also matches itself. Should several match, the last one counts.
    for (const TBenchRun& One : Runs)
      if (One.Engine == R.Engine && One.Mode == R.Mode && One.Level == R.Level && One.Threads == 1)
        R.Efficiency = ParallelEfficiency(One.RenderUs.Median, R.RenderUs.Median, R.Threads);
  }
}
