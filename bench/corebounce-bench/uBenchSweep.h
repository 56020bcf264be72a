#pragma once
// The sweep: every level and worker count, each engine on the same recorded
// frames, with the picture check once per configuration.

#include "uBenchCeiling.h"
#include "uBenchOptions.h"
#include "uBenchResults.h"
#include "scene/uSceneSprites.h"

#include <string>
#include <vector>

// A digest of the picture's pixels, row by row: equal for equal pictures.
std::string PictureChecksum(const THogeBitmap& Bitmap);

// Runs the sweep into Results (rows in measuring order; the caller fills in
// the efficiencies once every row, the peer's too, is in). False with Error
// set when an engine's picture differs from corebounce's.
// Probe, if not null, measures one more round of the machine's scaling after
// each round of the sweep's blocks, so that it sees the same moments.
bool RunSweep(const TBenchOptions& Options, const TSceneSprites& Sprites, const std::vector<int32_t>& Threads,
              TBenchResults& Results, std::string& Error, TMachineScalingProbe* Probe = nullptr);
