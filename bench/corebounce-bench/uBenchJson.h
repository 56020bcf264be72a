#pragma once
// The --json document: context, options, one object per measured row, the
// speed targets, what was skipped and what was only warned about.

#include "bench/report/uReportContext.h"
#include "uBenchOptions.h"
#include "uBenchResults.h"

#include <QJsonDocument>
#include <string>
#include <vector>

QJsonDocument BenchJson(const TReportContext& Context, const TBenchOptions& Options,
                        const std::vector<int32_t>& ThreadsRun, const TBenchResults& Results);

// Reads a JSON document saved by --json. False with Error set on failure.
bool ReadBenchJson(const std::string& Path, QJsonDocument& Document, std::string& Error);
