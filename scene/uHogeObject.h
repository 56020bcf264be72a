#pragma once
// THogeObject: one bouncing sprite of the load scene. Free of any window
// class, so headless programs (the benchmark) can build scenes with it.

#include "scene/uRandom.h"
#include "render/uBitmap.h"
#include "render/uRender.h"

#include <cstdint>

class THogeObject {
public:
  static constexpr int32_t AreaWidth = 800;
  static constexpr int32_t AreaHeight = 600;

  // Bitmap is not owned and may be null (its command then draws nothing).
  explicit THogeObject(THogeBitmap* Bitmap);
  virtual ~THogeObject();

  // A random position in the field and random steps, drawn in that order.
  void Reset();
  // One frame's step, bouncing off the field's edges; the centre stays in
  // 0 .. AreaWidth and 0 .. AreaHeight, both ends included.
  void Move();
  // Records one sprite centred on the position.
  void Draw(THogeRender& Render) const;
  // Puts the object at a known position and step (tests).
  void Place(int32_t X, int32_t Y, int32_t DX, int32_t DY);

  int32_t X() const { return FX; }
  int32_t Y() const { return FY; }
  int32_t DX() const { return FDX; }
  int32_t DY() const { return FDY; }
  THogeBitmap* Bitmap() const { return FBitmap; }

private:
  int32_t FAreaWidth = AreaWidth;
  int32_t FAreaHeight = AreaHeight;
  int32_t FX = 0;
  int32_t FY = 0;
  int32_t FDX = 1;
  int32_t FDY = 1;
  THogeBitmap* FBitmap;
};
