#pragma once
// --openmetrics: the run's metrics file, replaced after every second and at
// the end. A write that fails is said on standard error (once for one error,
// however often it recurs) and tried again the next second; only the last one
// decides whether the report was written.

#include "uLoadOpenMetrics.h"
#include "uLoadOptions.h"

#include <string>

class TLoadMetricsOutput {
public:
  explicit TLoadMetricsOutput(const TLoadOptions& Options);
  // Rewrites the file (if asked for) with the run as it is now.
  bool Write(const TLoadResults& Results, TLoadRunState State);

private:
  std::string FPath;
  TLoadMetricsRun FRun;
  std::string FSaid;  // the last failure said
};

// The state a finished run ends in.
TLoadRunState FinalState(const TLoadOptions& Options, const TLoadResults& Results);
