/*
 * Keeps a pointer to the frame's own target, not a copy, so Picture is valid only while that
 * THogeRender lives.
 */
#include "uBenchEngines.h"

namespace {

class TCorebounceEngine final : public TBenchEngine {
public:
  void Render(THogeRender& Frame) override {
    Frame.Render();
    FLast = &Frame.Target();
  }
  const THogeBitmap& Picture() const override { return FLast != nullptr ? *FLast : FEmpty; }

private:
  const THogeBitmap* FLast = nullptr;
  THogeBitmap FEmpty;
};

}  // namespace

std::unique_ptr<TBenchEngine> MakeCorebounceEngine() { return std::make_unique<TCorebounceEngine>(); }
