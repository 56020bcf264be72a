/*
 * Deals workers out to pictures and bands in consecutive order, and turns the pairing of checkers
 * and owners with the batch number.
 */
#include "load/uLoadPlan.h"

#include <algorithm>

TLoadLayout PlanLayout(int32_t Workers, bool Recorded) {
  TLoadLayout Layout;
  Workers = std::max(Workers, 1);
  // Rounded up: at 16 bands a picture, 17 workers make two slots of 9 and 8.
  const int32_t Slots = (Workers + LoadMaxBandsPerPicture - 1) / LoadMaxBandsPerPicture;
  int32_t Worker = 0;
  for (int32_t Slot = 0; Slot < Slots; ++Slot) {
    // The first Workers % Slots groups take one worker more.
    const int32_t Bands = Workers / Slots + (Slot < Workers % Slots ? 1 : 0);
    Layout.SlotBands.push_back(Bands);
    Layout.Recorder.push_back(Recorded ? Worker : NoRecorder);
    for (int32_t Band = 0; Band < Bands; ++Band, ++Worker)
      Layout.Roles.push_back(TLoadRole{Slot, Band, Bands});
  }
  return Layout;
}

int32_t CheckerOf(int32_t Owner, int32_t Workers, uint64_t Batch) {
  if (Workers < 2)
    return CheckedByManager;
  // Between 1 and Workers - 1: with 4 workers, batch 5 gives 3, so worker 1 checks owner 2.
  const auto Distance = int32_t(1 + Batch % uint64_t(Workers - 1));
  return (Owner + Distance) % Workers;
}
