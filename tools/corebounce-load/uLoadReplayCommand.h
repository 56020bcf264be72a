#pragma once
// corebounce-load --replay FILE: renders every mismatch recorded in a run's
// JSON document again on the CPU it blamed and on others, a line each.

#include <cstdint>
#include <string>

// The exit status: 1 when a mismatch reproduces, else 3 when the document
// or a record in it cannot be replayed, else 0. Renders on each blamed CPU,
// a tenth of that (at least one) on each other.
int ReplayCommand(const std::string& Path, int64_t Renders);
