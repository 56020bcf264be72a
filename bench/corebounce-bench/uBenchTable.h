#pragma once
// The human report: the machine and its wake floor, an aligned table with
// one row per configuration, then the machine's scaling and what was skipped.

#include "report/uReportContext.h"
#include "uBenchResults.h"

#include <string>
#include <vector>

// Cells padded to their column's width; columns listed in RightAligned are
// right-aligned (numbers), the others left-aligned. Row 0 is the header.
std::string AlignedTable(const std::vector<std::vector<std::string>>& Rows, const std::vector<bool>& RightAligned);

std::string BenchReport(const TReportContext& Context, const TBenchResults& Results);
