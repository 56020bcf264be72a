#pragma once
// What the rows of one run say together: parallel efficiencies and the
// speed targets, from the medians (ratios within the run, so the machine's
// noise cancels).

#include "uBenchResults.h"

#include <vector>

// Usable: the machine's usable worker count (the "usable maximum" row).
std::vector<TBenchTarget> JudgeTargets(const std::vector<TBenchRun>& Runs, int32_t Usable);

// Fills each row's efficiency against the 1-worker row of the same engine,
// mode and level, where there is one.
void FillEfficiencies(std::vector<TBenchRun>& Runs);
