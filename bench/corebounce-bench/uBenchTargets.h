#pragma once
// The speed targets, judged from the medians of one run (ratios within the
// run, so the machine's noise cancels).

#include "uBenchResults.h"

#include <vector>

// Usable: the machine's usable worker count (the "usable maximum" row).
std::vector<TBenchTarget> JudgeTargets(const std::vector<TBenchRun>& Runs, int32_t Usable);
