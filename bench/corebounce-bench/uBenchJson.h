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

// The openmp-passive child's document: its rows and its pictures' digests.
QJsonDocument PeerJson(const TBenchResults& Results);
// Reads the child's document into Results' Runs and Pictures. False with
// Error set when it is not one.
bool ReadPeerJson(const QByteArray& Bytes, TBenchResults& Results, std::string& Error);

// Reads a JSON document saved by --json. False with Error set on failure.
bool ReadBenchJson(const std::string& Path, QJsonDocument& Document, std::string& Error);
