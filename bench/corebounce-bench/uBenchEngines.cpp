#include "uBenchEngines.h"

namespace {

class TCorebounceEngine final : public TBenchEngine {
public:
  explicit TCorebounceEngine(TMultiCoreThreadManager* Workers) : FWorkers(Workers) {}

  void Render(THogeRender& Frame) override {
    Frame.Render(FWorkers);
    FLast = &Frame.Target();
  }
  const THogeBitmap& Picture() const override { return FLast != nullptr ? *FLast : FEmpty; }

private:
  TMultiCoreThreadManager* FWorkers;
  const THogeBitmap* FLast = nullptr;
  THogeBitmap FEmpty;
};

}  // namespace

std::unique_ptr<TBenchEngine> MakeCorebounceEngine(TMultiCoreThreadManager* Workers) {
  return std::make_unique<TCorebounceEngine>(Workers);
}
