#pragma once
// Seeded random scenes for the renderer tests, and an independent per-pixel
// painter to check the replay against.

#include "render/uBitmap.h"
#include "render/uRender.h"

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

struct TSpriteSize {
  int32_t W;
  int32_t H;
};

// A raw command with every field given (kinds the recorder never makes, too).
THogeRenderCommand Command(uint8_t Kind, int32_t X, int32_t Y, THogeBitmap* Bitmap, uint32_t Color);

// A sprite of W x H with random bytes up to MaxByte and some black pixels.
std::unique_ptr<THogeBitmap> MakeSprite(int32_t W, int32_t H, uint8_t MaxByte, std::mt19937& Rng);

// A set of sprites 1 x 1 up to 128 x 128, odd sizes included, bright and dim.
std::vector<std::unique_ptr<THogeBitmap>> MakeSpriteSet(std::mt19937& Rng);

// Records one frame into Render: a fill, then exactly SpriteCount sprite
// commands (random places hanging over every edge, sprites straddling the
// band boundaries of every band count 1 .. 16, a few null images), with a
// few commands of unknown kinds in between.
void RecordRandomScene(THogeRender& Render, const std::vector<std::unique_ptr<THogeBitmap>>& Sprites,
                       int32_t SpriteCount, std::mt19937& Rng);

// Replays Log into Target as one band on this thread.
void RenderUnbanded(const THogeRenderLog& Log, THogeBitmap& Target);

// The picture Log describes, W x H, painted pixel by pixel without the kernels.
std::vector<uint32_t> PaintNaively(const THogeRenderLog& Log, int32_t W, int32_t H);

// Empty when equal, else where the first difference is.
std::string FirstDifference(const THogeBitmap& Actual, const THogeBitmap& Expected);
std::string FirstDifference(const THogeBitmap& Actual, const std::vector<uint32_t>& Expected);
