#pragma once
// Moving a scene's sprites on by any number of frames without stepping
// through every frame, so a mismatch found hours into a run can be rendered
// again at once. Each axis of a sprite bounces on its own between the
// field's edges, a motion that repeats within a few thousand frames; only
// that much is stepped, by THogeObject::Move itself.

#include "scene/uScene.h"

#include <cstdint>

// Object ends up as Moves calls of Move() would leave it.
void FastForward(THogeObject& Object, uint64_t Moves);
void FastForward(TScene& Scene, uint64_t Moves);
