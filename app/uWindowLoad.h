#pragma once
// --load: after each frame the window's workers go on rendering bands of the
// frame they have just drawn, cross-checked as corebounce-load checks them
// (the load engine's batch, run on the window's pool), until the asked share
// of each worker's frame period is used. This tail lies inside the frame's
// period and is over before the next frame may start; the window's picture
// is not touched (the tail renders into pictures of its own). A window that
// stands still draws no frames, and so runs no tail either.
//
// Concurrency: called on the frame loop's thread only, Start and Finish in
// the same frame. Between them the pool belongs to the tail, and the
// frame's sprite images must stay as they are.

#include "load/uLoadBatch.h"
#include "load/uLoadDuty.h"
#include "load/uLoadPlan.h"
#include "load/uLoadScene.h"

#include "multicore/uMultiCore.h"
#include "render/uRender.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

constexpr int32_t MinLoadPercent = 1;
constexpr int32_t MaxLoadPercent = 100;
// The last round of a tail ends at least this long before the next frame
// may start, leaving the frame loop time to see the workers parked.
constexpr int64_t TailMarginNs = 500'000;

// The tail after a frame whose render began at FrameStartNs and was over at
// NowNs, when the next frame may start at NextFrameNs. A round (one band of
// the frame again, or the check) lasts RoundNs (the longest of the tail
// before; 0: unknown, taken as long as the frame's render, which the
// slowest band sets); the last one starts so that it ends TailMarginNs
// before the next frame. None when there is no room for the check and one
// round, or no share is left.
std::optional<TDutyBatch> PlanFrameTail(int32_t Percent, int64_t FramePeriodNs, int64_t FrameStartNs, int64_t NowNs,
                                        int64_t NextFrameNs, int64_t RoundNs = 0);

class TWindowLoad {
public:
  // Percent of each worker's frame period, MinLoadPercent .. MaxLoadPercent.
  explicit TWindowLoad(int32_t Percent);
  ~TWindowLoad();
  TWindowLoad(const TWindowLoad&) = delete;
  TWindowLoad& operator=(const TWindowLoad&) = delete;

  int32_t Percent() const { return FPercent; }

  // After frame number FrameNumber: Frame was rendered on Pool from
  // FrameStartNs (CLOCK_MONOTONIC) and the next frame may start at
  // NextFrameNs. Starts the tail on Pool when there is room for it.
  void Start(const THogeRenderLog& Frame, TMultiCoreThreadManager& Pool, int64_t FramePeriodNs,
             int64_t FrameStartNs, int64_t NextFrameNs, uint64_t FrameNumber);
  // Waits for the tail started last (nothing when none is out): asleep
  // until its end, then for the workers' last rounds. Compares its bands and
  // reports each mismatch; the window goes on after one.
  void Finish();

  // The self-test: the next tail flips one bit of a band before it is
  // hashed, which its check must find.
  void FlipNextTail() { FFlipNext = true; }
  // Where a mismatch's line goes (standard error unless a test says else).
  void SetReport(std::function<void(const std::string&)> Report) { FReport = std::move(Report); }
  // Tails run so far, for tests.
  uint64_t Tails() const { return FTails; }

private:
  void Fit(TMultiCoreThreadManager& Pool);  // the layout for Pool's worker count

  int32_t FPercent;
  std::atomic<bool> FStop{false};  // never set: a tail ends with its period
  std::unique_ptr<TLoadLayout> FLayout;
  std::unique_ptr<TLoadScene> FScene;
  std::unique_ptr<TLoadBatch> FBatch;
  TMultiCoreThreadManager* FOut = nullptr;  // the pool a tail is out on
  uint64_t FTails = 0;
  int64_t FEndNs = 0;   // the end of the tail out (CLOCK_MONOTONIC)
  int64_t FRoundNs = 0;  // the longest round of the last tail, 0: none yet
  int32_t FRoundCommands = 0;  // the commands of the frame that tail rendered
  uint64_t FFrame = 0;  // the frame the tail out renders again
  int64_t FFirstNs = 0;
  bool FFlipNext = false;
  int32_t FFlipRole = -1;  // the role flipped in the tail out, if any
  std::function<void(const std::string&)> FReport;
};
