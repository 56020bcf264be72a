/*
 * Reads the recorded mismatches, replays them one after another and prints a line for each. Two
 * flags gather the outcome over the loop, and the exit status is decided from them at the end.
 */
#include "uLoadReplayCommand.h"

#include "uLoadDocument.h"
#include "uLoadExit.h"
#include "uLoadReplayFile.h"

#include "load/uLoadReplay.h"
#include "report/uReportText.h"

#include <algorithm>
#include <cstdio>

namespace {

// Replaying takes a fraction of a second a mismatch; a run that went on
// counting thousands of them has said what it has to say in the first few.
constexpr size_t ReplayMaxMismatches = 16;

std::string CaseName(size_t Index, const TLoadReplayCase& C) {
  return Cat("mismatch ", std::to_string(Index + 1), " (frame ", std::to_string(C.Frame), ", picture ",
             std::to_string(C.Picture), ", band ", std::to_string(C.Band), " of ", std::to_string(C.Bands),
             ", batch ", std::to_string(C.Batch), C.Injected ? "; the self-test's flipped bit" : "", ")");
}

}  // namespace

int ReplayCommand(const std::string& Path, int64_t Renders) {
  QJsonObject Document;
  std::vector<TLoadReplayEntry> Entries;
  std::string Error;
  if (!ReadLoadDocument(Path, Document, Error) || !ReadReplayEntries(Document, Entries, Error)) {
    std::fprintf(stderr, "corebounce-load: --replay: %s\n", Error.c_str());
    return ExitCouldNotRun;
  }
  if (Entries.empty()) {
    std::printf("no mismatch recorded in '%s'; nothing to replay\n", PrintableText(Path, 200).c_str());
    return ExitRight;
  }
  TLoadReplayPlan Plan;
  Plan.Usable = ProcessAffinity();
  Plan.BlamedRenders = Renders;
  // Integer division gives 0 for fewer than 10 renders, hence the minimum: 4000 becomes 400, and 5
  // becomes 1.
  Plan.OtherRenders = std::max<int64_t>(1, Renders / 10);
  bool Reproduced = false, Failed = false;
  for (size_t i = 0; i < Entries.size() && i < ReplayMaxMismatches; ++i) {
    const TLoadReplayEntry& E = Entries[i];
    // A record that cannot be read does not stop the others; it only counts as a failure in the
    // exit status.
    if (!E.Problem.empty()) {
      std::printf("mismatch %zu cannot be replayed: %s\n", i + 1, E.Problem.c_str());
      Failed = true;
      continue;
    }
    const TLoadReplayVerdict Verdict = ReplayMismatch(E.Case, Plan);
    std::printf("%s: %s\n", CaseName(i, E.Case).c_str(), ReplayVerdictLine(Verdict).c_str());
    // Flushed per mismatch, so each verdict shows before the next replay starts, even when the
    // output is a pipe.
    std::fflush(stdout);
    Reproduced = Reproduced || Verdict.Reproduces;
    Failed = Failed || !Verdict.Problem.empty();
  }
  // With 20 recorded mismatches, 16 are handled above and this reports 4 more.
  if (Entries.size() > ReplayMaxMismatches)
    std::printf("%zu more mismatches not replayed\n", Entries.size() - ReplayMaxMismatches);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "corebounce-load: cannot write to standard output\n");
    // A reproduced mismatch keeps its own status even when the output is lost, because the status
    // is then all the caller gets.
    return Reproduced ? ExitMismatch : ExitCouldNotRun;
  }
  // Reproduction outranks failure: one reproduced mismatch decides the status even if other
  // records could not be replayed.
  return Reproduced ? ExitMismatch : Failed ? ExitCouldNotRun : ExitRight;
}
