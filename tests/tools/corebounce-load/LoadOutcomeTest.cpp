// The exit status a scheduler acts on: 1 only for the CPUs' own fault, 3
// for a run that could not be done or reported, and 1 winning over 3.
#include "uLoadExit.h"
#include "uLoadOutcome.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: the first fields are copied into the results and the outcome, and Status
// is what they must give. Rows are filled by position, so a field added in the middle shifts the
// values of every row.
struct TCase {
  const char* Name;
  int64_t Errors;
  bool Interrupted;
  int64_t CompletedBatches;
  bool SelfTestRun, SelfTestFlipped, SelfTestCaught;
  bool ReportsWritten;
  int Status;
};

TEST(LoadOutcome, ExitStatusTellsABadCpuFromABadSetUp) {
  // Neighbouring rows differ in little, to show which fact decides. No batch done gives
  // ExitCouldNotRun when interrupted, but one error turns that into ExitMismatch. A self-test that
  // ends by itself before the flip is a mismatch; interrupted before the flip it could not run;
  // interrupted after a missed flip it is a mismatch again.
  const TCase Cases[] = {
      {"clean run", 0, false, 10, false, false, false, true, ExitRight},
      {"interrupted after some batches", 0, true, 3, false, false, false, true, ExitRight},
      {"a mismatch", 2, false, 10, false, false, false, true, ExitMismatch},
      {"a mismatch and no report", 1, false, 10, false, false, false, false, ExitMismatch},
      {"a mismatch, then interrupted", 1, true, 0, false, false, false, true, ExitMismatch},
      {"report not written", 0, false, 10, false, false, false, false, ExitCouldNotRun},
      {"interrupted before any batch", 0, true, 0, false, false, false, true, ExitCouldNotRun},
      {"self-test caught", 0, false, 10, true, true, true, true, ExitRight},
      {"self-test caught, report not written", 0, false, 10, true, true, true, false, ExitCouldNotRun},
      {"self-test flipped but missed", 0, false, 10, true, true, false, true, ExitMismatch},
      {"self-test missed, report not written", 0, false, 10, true, true, false, false, ExitMismatch},
      {"self-test: run ended before the flip", 0, false, 1, true, false, false, true, ExitMismatch},
      {"self-test: interrupted before the flip", 0, true, 1, true, false, false, true, ExitCouldNotRun},
      {"self-test: interrupted after a missed flip", 0, true, 4, true, true, false, true, ExitMismatch},
  };
  for (const TCase& C : Cases) {
    // New results for each row; fields the table does not set keep their defaults.
    TLoadResults R;
    R.Errors = C.Errors;
    R.Interrupted = C.Interrupted;
    R.CompletedBatches = C.CompletedBatches;
    R.SelfTestRun = C.SelfTestRun;
    R.SelfTestFlipped = C.SelfTestFlipped;
    R.SelfTestCaught = C.SelfTestCaught;
    TLoadOutcome Outcome;
    Outcome.ReportsWritten = C.ReportsWritten;
    EXPECT_EQ(LoadExitStatus(R, Outcome), C.Status) << C.Name;
  }
}

}  // namespace
