#pragma once
// How a batch is shared out. Every worker renders one band of one picture,
// over and over ("rounds") for the batch's period, so each keeps its rows in
// its own cache and no two workers ever write the same rows. Up to 16 workers share one picture,
// as in the window; more workers get more pictures (slots), each banded
// over a group of them, so the load is not capped at 16 workers.

#include "render/uRender.h"

#include <cstdint>
#include <vector>

// The renderer's band count per picture.
constexpr int32_t LoadMaxBandsPerPicture = THogeRender::MaxBands;
// A check done on the manager's own thread (a single worker has no
// neighbour to do it).
constexpr int32_t CheckedByManager = -1;

struct TLoadRole {
  int32_t Slot = 0;   // whose picture
  int32_t Band = 0;   // which band of it
  int32_t Bands = 1;  // how many bands that picture has
};

// A slot whose frames are given to it (TLoadScene::Show) has no recorder.
constexpr int32_t NoRecorder = -1;

struct TLoadLayout {
  std::vector<TLoadRole> Roles;    // one per worker
  std::vector<int32_t> SlotBands;  // bands of each slot's picture
  std::vector<int32_t> Recorder;   // the worker that records each slot's next frame, or NoRecorder
};

// Groups as even as possible, each at most LoadMaxBandsPerPicture workers.
// Recorded: the first worker of each group records its slot's next frame
// during a batch; otherwise nobody does, and the frames are given.
TLoadLayout PlanLayout(int32_t Workers, bool Recorded = true);

// The worker that renders worker Owner's band again in batch Batch: never
// Owner itself, and each worker checks exactly one other. The distance
// turns with the batch, so over a run every worker is checked against
// every other one. With one worker: CheckedByManager.
int32_t CheckerOf(int32_t Owner, int32_t Workers, uint64_t Batch);
