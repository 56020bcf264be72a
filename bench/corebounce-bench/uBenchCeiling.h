#pragma once
// What the machine itself allows: every worker runs the same fixed piece of
// private, cache-resident work (the renderer's own saturating-add kernel on
// a buffer of its own), and the time of 1 worker is set against the time of
// N. Nothing is shared and the hand-over is a small part of a long job, so
// any shortfall from 1.0 is the machine's: clocks that drop as more cores
// run, processors shared with other programs or, in a virtual machine, with
// other guests. It bounds the parallel efficiency any engine can reach.

#include <cstdint>
#include <memory>
#include <vector>

struct TMachineScaling {
  int32_t Threads = 1;
  double Efficiency = 1;  // T(1) / T(N) for the same work per worker
};

// The measurement in rounds, so that it can be spread over a whole run: a
// figure taken in one short moment before the sweep moved with the load of
// the host's other guests (at 8 workers 0.36 in one run, 0.77 in the next),
// far more than the engines' ratios it is set against.
class TMachineScalingProbe {
public:
  // Starts a crew of workers for 1 and for each count in Threads, each with
  // its own work, and warms them; they stay parked, asleep, between rounds.
  TMachineScalingProbe(const std::vector<int32_t>& Threads, bool Pin);
  ~TMachineScalingProbe();
  TMachineScalingProbe(const TMachineScalingProbe&) = delete;
  TMachineScalingProbe& operator=(const TMachineScalingProbe&) = delete;

  // One timed batch of every crew, taking turns.
  void Round();
  // One entry per worker count in Threads: the median of every round's
  // time at 1 worker against the median at N.
  std::vector<TMachineScaling> Scaling() const;

private:
  struct TCrew;
  std::vector<int32_t> FThreads;
  std::vector<std::unique_ptr<TCrew>> FCrews;  // FCrews[0] is the 1-worker crew
};

// Rounds taken all at once, before a sweep (which adds one round after each
// of its own).
constexpr int32_t MachineScalingFirstRounds = 7;
