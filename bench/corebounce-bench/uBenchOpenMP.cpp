// The OpenMP baseline: the same band replay and kernels as corebounce, with
// OpenMP's thread team instead of corebounce's job runner.
#include "uBenchEngines.h"

#include <algorithm>
#include <array>

namespace {

// Draws into its own FPicture and takes only the log and the size from the frame's target, so the
// target's pixels stay untouched for comparison.
class TOpenMPEngine final : public TBenchEngine {
public:
  // The clamp keeps every band index inside FBands and gives num_threads at least 1, whatever
  // count is asked for.
  explicit TOpenMPEngine(int32_t Bands) : FBandCount(std::clamp(Bands, 1, THogeRender::MaxBands)) {}

  void Render(THogeRender& Frame) override {
    const THogeBitmap& Model = Frame.Target();
    if (FPicture.Width() != Model.Width() || FPicture.Height() != Model.Height())
      FPicture.SetSize(Model.Width(), Model.Height());
    const int32_t H = FPicture.Height();
    // One band's end is computed by the same call as the next one's start, so neighbours meet
    // exactly, and all are set before any thread starts.
    for (int32_t i = 0; i < FBandCount; ++i)
      FBands[size_t(i)] = THogeRenderBand{&Frame.Log(), THogeRender::BandStart(i, FBandCount, H),
                                          THogeRender::BandStart(i + 1, FBandCount, H), &FPicture};
#pragma omp parallel for schedule(static, 1) num_threads(FBandCount)
    for (int32_t i = 0; i < FBandCount; ++i)
      RenderBand(&FBands[size_t(i)]);
  }
  const THogeBitmap& Picture() const override { return FPicture; }

private:
  int32_t FBandCount;
  std::array<THogeRenderBand, THogeRender::MaxBands> FBands{};
  THogeBitmap FPicture;
};

}  // namespace

std::unique_ptr<TBenchEngine> MakeOpenMPEngine(int32_t Bands) { return std::make_unique<TOpenMPEngine>(Bands); }
