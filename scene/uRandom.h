#pragma once
// The process's one pseudo-random generator: sprite placement, steps and the
// mixed pattern. Used from the main thread only.

#include <cstdint>

// Seeds from the clock.
void Randomize();
// Seeds deterministically, so a scene can be replayed (tests, benchmark).
void RandSeed(uint64_t Seed);
// A uniform integer in 0 .. N-1; 0 when N < 1. The same seed gives the same
// numbers with every standard library.
int32_t Random(int32_t N);
// A sprite's step along one axis: -8 .. -1 or 1 .. 7, each equally likely.
int32_t RandomStep();
