#pragma once
// The engines the benchmark times on the same recorded frames. Each one
// draws the frame recorded in a THogeRender's log into its own picture.

#include "render/uBitmap.h"
#include "render/uRender.h"

#include <cstdint>
#include <memory>

class TSceneSprites;

class TBenchEngine {
public:
  virtual ~TBenchEngine() = default;
  // Draws the frame recorded in Frame's log. Frame's log and the sprite
  // images stay untouched while this runs.
  virtual void Render(THogeRender& Frame) = 0;
  // The picture of the last Render.
  virtual const THogeBitmap& Picture() const = 0;
};

// corebounce itself: Frame.Render(), through MultiCore as the window does.
std::unique_ptr<TBenchEngine> MakeCorebounceEngine();
// pixman_fill and PIXMAN_OP_ADD composites. Bands 0: the whole picture on
// this thread; otherwise that many bands through MultiCore's workers, each
// band with its own set of pixman images.
std::unique_ptr<TBenchEngine> MakePixmanEngine(const TSceneSprites& Sprites, int32_t Bands);
// corebounce's band replay (RenderBand) with the bands run by an OpenMP
// parallel for, schedule(static, 1), on Bands threads.
std::unique_ptr<TBenchEngine> MakeOpenMPEngine(int32_t Bands);

// The pixman library's version, for the report.
const char* PixmanVersion();
