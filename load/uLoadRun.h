#pragma once
// The load loop: hands out batches to the workers, sleeps while they run,
// compares the checked bands, takes one sample per second.

#include "load/uLoadSettings.h"
#include "load/uLoadResults.h"

#include <atomic>
#include <functional>

// The self-test flips its bit in the first batch after this much of the run.
constexpr double LoadSelfTestAfterSeconds = 0.2;
// A caught self-test must have been caught this fast.
constexpr double LoadSelfTestWithinSeconds = 1.0;

struct TLoadHooks {
  std::function<void(const TLoadResults&)> Second;       // after each sample
  std::function<void(const TLoadMismatch&)> Mismatch;    // as soon as one is found
};

// Runs the load described by Settings (already checked) until the duration
// is over, Stop is set, or (with --stop-on-error) a mismatch. Results are
// filled in; the workers are gone when it returns.
void RunLoad(const TLoadSettings& Settings, const std::atomic<bool>& Stop, const TLoadHooks& Hooks,
             TLoadResults& Results);
