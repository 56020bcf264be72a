#pragma once
// The end-of-run report: a line about the run, the table per CPU with a
// total, the verification summary and the throttling warning.

#include "uLoadOptions.h"
#include "load/uLoadResults.h"

#include <string>

std::string LoadReport(const TLoadOptions& Options, const TLoadResults& Results);
// The throttling warning, with the CPUs that slowed and why, or empty.
std::string ThrottleWarning(const TLoadResults& Results);
// That and the CPUs whose work per clock cycle is off their model's; empty when none.
std::string LoadWarnings(const TLoadResults& Results);
