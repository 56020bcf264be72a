/*
 * Bounces a sprite's centre around a field and records it for drawing.
 */
#include "scene/uHogeObject.h"

#include "scene/uRandom.h"

THogeObject::THogeObject(THogeBitmap* Bitmap) : FBitmap(Bitmap) { Reset(); }

THogeObject::~THogeObject() = default;

void THogeObject::Reset() {
  FX = Random(FAreaWidth);
  FY = Random(FAreaHeight);
  FDX = RandomStep();
  FDY = RandomStep();
}

void THogeObject::Move() {
  // The step is reversed before it is applied: from 3 with step -5 the object goes to 8, never to
  // -2.
  if (FX + FDX < 0)
    FDX = -FDX;
  if (FX + FDX > FAreaWidth)
    FDX = -FDX;
  if (FY + FDY < 0)
    FDY = -FDY;
  if (FY + FDY > FAreaHeight)
    FDY = -FDY;
  FX += FDX;
  FY += FDY;
}

void THogeObject::Draw(THogeRender& Render) const {
  if (FBitmap == nullptr) {
    Render.AddSprite(FX, FY, nullptr);  // still one command per object; draws nothing
    return;
  }
  // Turns the centre into a corner: at X 100 a 64-wide sprite is recorded at 68.
  Render.AddSprite(FX - FBitmap->Width() / 2, FY - FBitmap->Height() / 2, FBitmap);
}

void THogeObject::Place(int32_t X, int32_t Y, int32_t DX, int32_t DY) {
  FX = X;
  FY = Y;
  FDX = DX;
  FDY = DY;
}
