#pragma once
// The --chart SVG: the run's throughput second by second, in total and per CPU.

#include "load/uLoadResults.h"

#include <string>

std::string LoadChartSvg(const TLoadResults& Results, const std::string& Title);
