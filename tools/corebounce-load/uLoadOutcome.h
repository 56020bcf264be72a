#pragma once
// The exit status of a load run (uLoadExit.h), from what the run found and
// whether it could be done and reported. A CPU known to compute wrong is
// said first: a scheduler drains that node whatever else failed.

#include "load/uLoadResults.h"

struct TLoadOutcome {
  bool ReportsWritten = true;  // the table, the JSON and the chart, where asked for
};

// True when the run was interrupted before its first batch was done, so it
// says nothing about the CPUs.
bool InterruptedBeforeAnyBatch(const TLoadResults& Results);

int LoadExitStatus(const TLoadResults& Results, const TLoadOutcome& Outcome);
