/*
 * Lets the benchmark time corebounce's own renderer: Render draws into the frame itself and
 * remembers which frame it was, and Picture and Timing then read from that frame.
 */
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
    if (FLast == nullptr)
      return std::nullopt;
    const THogeFrameTiming Last = FLast->LastTiming();
    return Last.Banded ? std::optional(Last) : std::nullopt;
  }

private:
  TMultiCoreThreadManager* FWorkers;
  // Not owned: the last rendered frame must outlive later calls of Picture and Timing. Null until
  // the first Render, when Picture gives FEmpty.
  const THogeRender* FLast = nullptr;
  THogeBitmap FEmpty;
};

}  // namespace

std::unique_ptr<TBenchEngine> MakeCorebounceEngine(TMultiCoreThreadManager* Workers) {
  return std::make_unique<TCorebounceEngine>(Workers);
}
