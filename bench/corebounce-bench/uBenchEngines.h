#pragma once
// The engines the benchmark times on the same recorded frames. Each one
// draws the frame recorded in a THogeRender's log into its own picture.

#include "render/uBitmap.h"
#include "render/uRender.h"

#include <cstdint>
#include <memory>
#include <optional>

class TMultiCoreThreadManager;
class TSceneSprites;

class TBenchEngine {
public:
  virtual ~TBenchEngine() = default;
  // Draws the frame recorded in Frame's log. Frame's log and the sprite
  // images stay untouched while this runs.
  virtual void Render(THogeRender& Frame) = 0;
  // The picture of the last Render.
  virtual const THogeBitmap& Picture() const = 0;
  // When the bands of the last Render started and how long they took, for
  // an engine that draws through corebounce's renderer.
  virtual std::optional<THogeFrameTiming> Timing() const { return std::nullopt; }
};

// The engines handed a thread manager render on it; it is not owned and
// outlives the engine.

// corebounce itself: Frame.Render on Workers, as the window renders on its
// MultiCore.
std::unique_ptr<TBenchEngine> MakeCorebounceEngine(TMultiCoreThreadManager* Workers);
// pixman_fill and PIXMAN_OP_ADD composites. Bands 0 (or no Workers): the
// whole picture on this thread; otherwise that many bands through Workers,
// each band with its own set of pixman images.
std::unique_ptr<TBenchEngine> MakePixmanEngine(const TSceneSprites& Sprites, int32_t Bands,
                                               TMultiCoreThreadManager* Workers);
// corebounce's band replay (RenderBand) with the bands run by an OpenMP
// parallel for, schedule(static, 1), on Bands threads.
std::unique_ptr<TBenchEngine> MakeOpenMPEngine(int32_t Bands);

// The pixman library's version, for the report.
const char* PixmanVersion();
