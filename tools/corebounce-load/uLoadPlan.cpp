/*
 * Plain arithmetic without shared state: it groups workers into pictures, picks a checker for each
 * band and adapts round counts to a target time.
 */
#include "uLoadPlan.h"

#include <algorithm>

TLoadLayout PlanLayout(int32_t Workers) {
  TLoadLayout Layout;
  Workers = std::max(Workers, 1);
  // Rounded up, so no group exceeds the limit. Seven workers in two slots become groups of 4 and
  // 3.
  const int32_t Slots = (Workers + LoadMaxBandsPerPicture - 1) / LoadMaxBandsPerPicture;
  int32_t Worker = 0;
  for (int32_t Slot = 0; Slot < Slots; ++Slot) {
    // The first Workers % Slots groups take one worker more.
    const int32_t Bands = Workers / Slots + (Slot < Workers % Slots ? 1 : 0);
    Layout.SlotBands.push_back(Bands);
    Layout.Recorder.push_back(Worker);
    for (int32_t Band = 0; Band < Bands; ++Band, ++Worker)
      Layout.Roles.push_back(TLoadRole{Slot, Band, Bands});
  }
  return Layout;
}

// Rounds follow group size, rounded to nearest: bands 4 and 3 with BaseRounds 100 give 100 and 75.
// The layout must have a slot, as PlanLayout's do.
std::vector<int64_t> SlotRounds(const TLoadLayout& Layout, int64_t BaseRounds) {
  const int32_t Largest = *std::max_element(Layout.SlotBands.begin(), Layout.SlotBands.end());
  std::vector<int64_t> Rounds;
  for (const int32_t Bands : Layout.SlotBands)
    Rounds.push_back(std::max<int64_t>(1, (BaseRounds * Bands + Largest / 2) / Largest));
  return Rounds;
}

int32_t CheckerOf(int32_t Owner, int32_t Workers, uint64_t Batch) {
  if (Workers < 2)
    return CheckedByManager;
  // Distance runs from 1 to Workers - 1, so nobody checks their own band. With 4 workers, batch 5
  // gives 3, and owner 2 is checked by worker 1.
  const auto Distance = int32_t(1 + Batch % uint64_t(Workers - 1));
  return (Owner + Distance) % Workers;
}

int64_t NextRounds(int64_t Rounds, int64_t WorkNs, int64_t TargetNs) {
  Rounds = std::max<int64_t>(Rounds, 1);
  if (WorkNs <= 0)
    return std::min(Rounds * 4, LoadMaxRounds);
  // One step changes the count at most fourfold, so a single odd timing cannot throw it far off.
  const double Wanted = double(Rounds) * double(TargetNs) / double(WorkNs);
  const double Bounded = std::clamp(Wanted, double(Rounds) / 4, double(Rounds) * 4);
  return std::clamp<int64_t>(int64_t(Bounded + 0.5), 1, LoadMaxRounds);
}
