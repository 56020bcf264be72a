#pragma once
// The parallel efficiency of each row, T(1) / (N x T(N)) of the medians,
// against the 1-worker row of the same engine, mode and level in the same
// run (so the machine's noise largely cancels).

#include "uBenchResults.h"

#include <vector>

// Fills each banded row's efficiency where the run has its 1-worker row;
// single-thread rows and rows without one get none.
void FillEfficiencies(std::vector<TBenchRun>& Runs);
