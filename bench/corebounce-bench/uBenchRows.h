#pragma once
// One table row (TBenchRun) as a JSON object, and back. Reading checks every
// field against what the bench can have written: the ranges below, the
// render times in order (min <= median <= p95 <= max), no more processors
// than workers.

#include "uBenchResults.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <string>
#include <vector>

// Far beyond any frame this renderer takes (1000 s) and any ratio of two
// times that measure the same work (parallel efficiency, machine scaling).
constexpr double BenchMaxRenderUs = 1e9;
// A frame's CPU time over all its threads, the wait before it included.
constexpr double BenchMaxCpuUs = BenchMaxRenderUs * 1024;
constexpr double BenchMaxEfficiency = 100;
// Sprite pixels of a frame, frames or megapixels a second: far beyond any
// 800 x 600 scene.
constexpr double BenchMaxRate = 1e12;
constexpr int32_t BenchMaxProcessor = 1023;  // as the kernel's CPU_SETSIZE

QJsonObject RunJson(const TBenchRun& Run);

// The pieces the bench's documents are written with.
QString JsonText(const std::string& S);
QJsonArray JsonNumbers(const std::vector<int32_t>& Values);

// Reads Value into Run; false with Why ("run 3: \"threads\" 99 is outside
// 1 .. 16") when a field is missing, of the wrong type or out of range.
// Where names the row in that message.
bool RunFromJson(const QJsonValue& Value, const std::string& Where, TBenchRun& Run, std::string& Why);
