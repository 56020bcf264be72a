#pragma once
// What the machine itself allows: every worker runs the same fixed piece of
// private, cache-resident work (the renderer's own saturating-add kernel on
// a buffer of its own), and the time of 1 worker is set against the time of
// N. Nothing is shared and the hand-over is a small part of a long job, so
// any shortfall from 1.0 is the machine's: clocks that drop as more cores
// run, processors shared with other programs or, in a virtual machine, with
// other guests. It bounds the parallel efficiency any engine can reach.

#include <cstdint>
#include <vector>

struct TMachineScaling {
  int32_t Threads = 1;
  double Efficiency = 1;  // T(1) / T(N) for the same work per worker
};

// One entry per worker count in Threads (1 is measured in any case).
std::vector<TMachineScaling> MeasureMachineScaling(const std::vector<int32_t>& Threads, bool Pin);
