/*
 * Builds the report as one string and returns it, so printing is left to the caller. BenchReport
 * appends the sections in reading order; for the table, RunsTable first turns every run into
 * finished text cells, and AlignedTable then sizes the columns from that text. Sections with
 * nothing measured or nothing to tell add no line.
 */
#include "uBenchTable.h"

#include "report/uReportFigures.h"
#include "report/uReportText.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string RunsTable(const std::vector<TBenchRun>& Runs) {
  std::vector<std::vector<std::string>> Rows{{"engine", "mode", "level", "sprites", "workers", "min us",
                                              "median us", "p95 us", "max us", "fps", "Mpix/s", "efficiency"}};
  for (const TBenchRun& R : Runs)
    Rows.push_back({R.Engine, R.Mode, std::to_string(R.Level), std::to_string(R.Objects), std::to_string(R.Threads),
                    Fixed(R.RenderUs.Min, 0), Fixed(R.RenderUs.Median, 0), Fixed(R.RenderUs.P95, 0),
                    Fixed(R.RenderUs.Max, 0), Fixed(R.Fps, 0), Fixed(R.MpixPerS, 0),
                    R.Efficiency ? Fixed(*R.Efficiency, 2) : "-"});
  // One flag per header cell, in the same order: engine and mode are text, the ten after them
  // numbers. A new column needs its cell in the header, in the row and here.
  return AlignedTable(Rows, {false, false, true, true, true, true, true, true, true, true, true, true});
}

}  // namespace

std::string AlignedTable(const std::vector<std::vector<std::string>>& Rows, const std::vector<bool>& RightAligned) {
  // Widths must be complete before the first line is built, hence two passes. Rows may differ in
  // length: cells "a", "bbb" over "cc", "d" give widths 2 and 3.
  std::vector<size_t> Widths;
  for (const auto& Row : Rows) {
    Widths.resize(std::max(Widths.size(), Row.size()), 0);
    for (size_t c = 0; c < Row.size(); ++c)
      Widths[c] = std::max(Widths[c], Row[c].size());
  }
  std::string Out;
  for (const auto& Row : Rows) {
    std::string Line;
    for (size_t c = 0; c < Row.size(); ++c) {
      const std::string Pad(Widths[c] - Row[c].size(), ' ');
      const bool Right = c < RightAligned.size() && RightAligned[c];
      if (c > 0)
        Line += "  ";
      // A left-aligned last cell gets no padding, so lines do not end in spaces.
      Line += Right ? Pad + Row[c] : Row[c] + (c + 1 < Row.size() ? Pad : "");
    }
    Out += Line + "\n";
  }
  return Out;
}

std::string BenchReport(const TReportContext& Context, const TBenchResults& Results) {
  std::string Out = Cat("corebounce-bench ", Context.Version, " on ", ReportContextLine(Context), "\n");
  if (const TWakeFloor& W = Results.WakeFloor; W.Threads > 0)
    Out += Cat("wake floor (sleeping threads woken and seen running): 1 thread ", Fixed(W.OneUs, 1), " us, ",
               std::to_string(W.Threads), " one after another ", Fixed(W.SequenceUs, 1), " us\n");
  // The first run's pace speaks for the whole table; without runs it counts as 0.
  const int32_t Pace = Results.Runs.empty() ? 0 : Results.Runs.front().PaceMs;
  Out += Pace > 0 ? Cat("frames start at most every ", std::to_string(Pace), " ms\n\n") : "frames back to back\n\n";
  Out += RunsTable(Results.Runs);
  if (Results.MachineScaling.size() > 1) {
    Out += "machine scaling (the same private work on every worker):";
    for (const TMachineScaling& S : Results.MachineScaling)
      Out += Cat(" ", std::to_string(S.Threads), ": ", Fixed(S.Efficiency, 2));
    Out += "\n";
  }
  for (const int32_t N : Results.SkippedThreads)
    Out += Cat("skipped: ", std::to_string(N), " workers (this machine has ", std::to_string(Context.UsableCpus),
               " usable CPUs)\n");
  for (const std::string& W : Results.Warnings)
    Out += Cat("warning: ", W, "\n");
  return Out;
}
