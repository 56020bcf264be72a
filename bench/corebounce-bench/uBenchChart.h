#pragma once
// An SVG chart of a --json document: median render time (log scale) and
// parallel efficiency against the worker count, one line per engine and level.

#include <QJsonDocument>
#include <string>

std::string BenchChartSvg(const QJsonDocument& Document);
