#pragma once
// The sprite pixels a frame's log adds, after clipping to the picture: the
// figure behind every Mpix/s the benchmarks and the load program give.

#include "render/uRender.h"

#include <cstdint>
#include <span>

// Sprite pixels the log adds to each of Bands.size() bands (at least one) of
// a Width x Height picture, cut as THogeRender::BandStart cuts it.
void CountBandPixels(const THogeRenderLog& Log, int32_t Width, int32_t Height, std::span<int64_t> Bands);

// Sprite pixels the log adds to the whole picture.
int64_t AddedPixels(const THogeRenderLog& Log, int32_t Width, int32_t Height);
