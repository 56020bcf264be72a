#pragma once
// The --json document: context, options, one object per measured row, the
// speed targets, what was skipped and what was only warned about.

#include "uBenchContext.h"
#include "uBenchOptions.h"
#include "uBenchResults.h"

#include <QJsonDocument>
#include <string>
#include <vector>

QJsonDocument BenchJson(const TBenchContext& Context, const TBenchOptions& Options,
                        const std::vector<int32_t>& ThreadsRun, const TBenchResults& Results);

// Writes Text to Path ("-": standard output), replacing a file only once the
// whole text is written. False with Error set on failure.
bool WriteTextFile(const std::string& Path, const std::string& Text, std::string& Error);
// Reads a JSON document saved by --json. False with Error set on failure.
bool ReadJsonFile(const std::string& Path, QJsonDocument& Document, std::string& Error);
