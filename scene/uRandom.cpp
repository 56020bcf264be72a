#include "scene/uRandom.h"

#include <chrono>
#include <random>

namespace {

// mt19937_64's output sequence is fixed by the C++ standard; the
// distributions are not, so the range reduction below is our own.
std::mt19937_64& Generator() {
  static std::mt19937_64 Engine{std::mt19937_64::default_seed};
  return Engine;
}

}  // namespace

void Randomize() {
  const auto Now = std::chrono::system_clock::now().time_since_epoch();
  RandSeed(uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(Now).count()));
}

void RandSeed(uint64_t Seed) { Generator().seed(Seed); }

int32_t Random(int32_t N) {
  if (N < 1)
    return 0;
  const uint64_t Range = uint64_t(N);
  // Draws below Threshold would make the low residues more likely than the
  // others; rejecting them leaves a whole number of full cycles of Range.
  const uint64_t Threshold = (0 - Range) % Range;
  uint64_t Draw;
  do
    Draw = Generator()();
  while (Draw < Threshold);
  return int32_t(Draw % Range);
}

int32_t RandomStep() {
  int32_t Step;
  do
    Step = Random(16) - 8;
  while (Step == 0);
  return Step;
}
