#pragma once
// The machine's wake cost: how long it takes to wake one sleeping thread and
// see it run, and to wake N sleeping threads one after another and see the
// last one run. Every parked worker of the job runner pays this at the start
// of a frame, so it is the floor under any render time of a sleeping pool,
// whatever the renderer does.
//
// The sleepers wait on a futex each, as the runner's parked workers do; the
// waker bumps a sleeper's word, wakes it with one call and spins until the
// sleeper has written back that it ran. Between rounds the waker sleeps a
// few milliseconds, so every sleeper is in the kernel (and its processor
// has likely gone idle) when the next round starts, as between paced frames.

#include <cstdint>

struct TWakeFloor {
  int32_t Threads = 0;    // N, the sleepers of the sequence
  double OneUs = 0;       // median, one sleeper
  double SequenceUs = 0;  // median, N sleepers one after another
};

// N = min(8, Usable). With Pin, sleeper i is tied to the i+1-th processor
// this process may use (wrapping), so the sleepers do not share one.
TWakeFloor MeasureWakeFloor(int32_t Usable, bool Pin);
