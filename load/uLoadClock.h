#pragma once
// A CPU's effective clock, measured by the CPU itself: a dependent chain of
// integer operations whose latency in cycles is known takes that many
// cycles, so its length over its wall time is the clock the thread ran at.
// It works where cpufreq and the MSRs are hidden (virtual machines), and it
// shows what the core really ran at, turbo or throttled, not a nominal figure.

#include <cstdint>

enum class TClockChain {
  Add,       // one cycle each on every x86-64 and Arm core of the last decades
  Multiply,  // three cycles each on x86-64 (Intel since Core 2, AMD since Zen): the cross-check
};

// Cycles each operation of Chain takes.
int32_t ChainLatency(TClockChain Chain);
// Whether Chain is written out for this processor (else the clock is not measured).
bool ChainMeasurable(TClockChain Chain);

constexpr int32_t LoadClockRepetitions = 7;  // the best is taken: a preempted one only runs long

// The calling thread's CPU clock in Hz: the fastest of Repetitions chains
// of about 100,000 cycles (some 35 us at 3 GHz). 0 where the chain is not
// measurable. The thread should stay on one CPU meanwhile (a pinned worker).
double MeasureClockHz(TClockChain Chain = TClockChain::Add, int32_t Repetitions = LoadClockRepetitions);
