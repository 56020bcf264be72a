#pragma once
// Replays a frame's command log into one band of rows of a target, strip by
// strip, so each strip stays in the core's own cache while every sprite that
// meets it is added.

#include "render/uBitmap.h"
#include "render/uRender.h"

#include <cstdint>

// Rows FirstRow .. EndRow-1 of Target (clipped to it) end up exactly as the
// log replayed command by command would leave them.
void ReplayBand(const THogeRenderLog& Log, THogeBitmap& Target, int32_t FirstRow, int32_t EndRow);
