#include "uLoadOutcome.h"

#include "uLoadExit.h"

bool InterruptedBeforeAnyBatch(const TLoadResults& Results) {
  return Results.Interrupted && Results.CompletedBatches == 0;
}

int LoadExitStatus(const TLoadResults& Results, const TLoadOutcome& Outcome) {
  if (Results.Errors > 0)
    return ExitMismatch;
  if (InterruptedBeforeAnyBatch(Results))
    return ExitCouldNotRun;
  if (Results.SelfTestRun && !Results.SelfTestCaught) {
    // Interrupted before the bit was flipped, the check was never tried;
    // flipped and missed, the check cannot be trusted.
    if (Results.Interrupted && !Results.SelfTestFlipped)
      return ExitCouldNotRun;
    return ExitMismatch;
  }
  return Outcome.ReportsWritten ? ExitRight : ExitCouldNotRun;
}
