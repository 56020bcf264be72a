#pragma once
// The --json document: context, options, one object per measured row, what
// was skipped and what was only warned about.

#include "report/uReportContext.h"
#include "uBenchOptions.h"
#include "uBenchResults.h"

#include <QJsonDocument>
#include <string>
#include <vector>

QJsonDocument BenchJson(const TReportContext& Context, const TBenchOptions& Options,
                        const std::vector<int32_t>& ThreadsRun, const TBenchResults& Results);

// Reads a JSON document saved by --json, for charting. False with Error set
// (one line, naming Path) when it cannot be read, is not one, or holds a
// figure the chart reads out of range (uBenchDocument.h).
bool ReadBenchJson(const std::string& Path, QJsonDocument& Document, std::string& Error);
