#pragma once
// Checking a saved --json document before --chart-from draws it: every
// figure the chart reads (each run's engine, mode, level, workers, median
// and efficiency; the context's machine scaling, wake floor and CPU count;
// the pace) must be one the bench can have written, so that a hostile or
// damaged document gives one line instead of a chart that never ends.

#include <QJsonObject>
#include <string>

// Far more rows than any sweep writes (11 levels x 16 worker counts x 5
// engines, and the single-thread rows).
constexpr int MaxChartRuns = 10'000;

// False with Why set ("run 1: \"efficiency\" 1e+300 is outside 0 .. 100").
bool CheckChartDocument(const QJsonObject& Root, std::string& Why);
