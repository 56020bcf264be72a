#include "uBenchEngines.h"

namespace {

class TCorebounceEngine final : public TBenchEngine {
public:
  explicit TCorebounceEngine(TMultiCoreThreadManager* Workers) : FWorkers(Workers) {}

  void Render(THogeRender& Frame) override {
    Frame.Render(FWorkers);
    FLast = &Frame;
  }
  const THogeBitmap& Picture() const override { return FLast != nullptr ? FLast->Target() : FEmpty; }
  std::optional<THogeFrameTiming> Timing() const override {
    if (FLast == nullptr || !FLast->LastTiming().Banded)
      return std::nullopt;
    return FLast->LastTiming();
  }

private:
  TMultiCoreThreadManager* FWorkers;
  const THogeRender* FLast = nullptr;
  THogeBitmap FEmpty;
};

}  // namespace

std::unique_ptr<TBenchEngine> MakeCorebounceEngine(TMultiCoreThreadManager* Workers) {
  return std::make_unique<TCorebounceEngine>(Workers);
}
