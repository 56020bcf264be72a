#include "app/uWindowLoad.h"

#include "load/uLoadJob.h"
#include "load/uLoadVerify.h"

#include <algorithm>
#include <cstdio>

std::optional<TDutyBatch> PlanFrameTail(int32_t Percent, int64_t FramePeriodNs, int64_t FrameStartNs, int64_t NowNs,
                                        int64_t NextFrameNs, int64_t RoundNs) {
  // Each worker drew one band of the frame, so it has used at most the
  // frame's render time.
  const int64_t RenderNs = std::max<int64_t>(NowNs - FrameStartNs, 0);
  if (RoundNs <= 0)
    RoundNs = RenderNs;
  // The last round starts by EndNs and is over a round later.
  const int64_t EndNs = NextFrameNs - TailMarginNs - RoundNs;
  // The check and the first round are made however late it is: both must fit.
  if (EndNs - NowNs < RoundNs || EndNs <= NowNs)
    return std::nullopt;
  const TDutyBatch Tail = PlanTailDuty(Percent, FramePeriodNs, RenderNs, EndNs);
  if (Tail.Limited && Tail.BudgetNs <= 0)
    return std::nullopt;
  return Tail;
}

TWindowLoad::TWindowLoad(int32_t Percent)
    : FPercent(std::clamp(Percent, MinLoadPercent, MaxLoadPercent)),
      FReport([](const std::string& Line) { std::fprintf(stderr, "%s\n", Line.c_str()); }) {}

TWindowLoad::~TWindowLoad() { Finish(); }

void TWindowLoad::Fit(TMultiCoreThreadManager& Pool) {
  if (FBatch && FBatch->Workers() == Pool.ThreadCount())
    return;
  // A new pool of another size (the settings changed): the layout anew. The
  // window's frames are given to the scene, so nobody records.
  FBatch.reset();
  FScene.reset();
  FLayout = std::make_unique<TLoadLayout>(PlanLayout(Pool.ThreadCount(), /*Recorded=*/false));
  FScene = std::make_unique<TLoadScene>(*FLayout);
  FBatch = std::make_unique<TLoadBatch>(*FScene, *FLayout, FStop, /*Verify=*/true);
}

void TWindowLoad::Start(const THogeRenderLog& Frame, TMultiCoreThreadManager& Pool, int64_t FramePeriodNs,
                        int64_t FrameStartNs, int64_t NextFrameNs, uint64_t FrameNumber) {
  Finish();  // a tail left out would hold the pool
  // Rounds of another scene (the settings changed) take another time.
  if (Frame.Count() != FRoundCommands || FBatch == nullptr || FBatch->Workers() != Pool.ThreadCount())
    FRoundNs = 0;
  FRoundCommands = Frame.Count();
  const std::optional<TDutyBatch> Tail =
      PlanFrameTail(FPercent, FramePeriodNs, FrameStartNs, MonotonicNs(), NextFrameNs, FRoundNs);
  if (!Tail) {
    // A round held up once (its CPU taken a while) must not keep every
    // later tail out: the next frame judges by its own render again.
    FRoundNs = 0;
    return;
  }
  Fit(Pool);
  FScene->Show(Frame);
  FFlipRole = FFlipNext ? FBatch->Workers() - 1 : -1;
  FFlipNext = false;
  FBatch->Plan(FTails, FFlipRole);
  if (FTails == 0)
    FFirstNs = MonotonicNs();
  FBatch->Dispatch(Pool, *Tail);
  FOut = &Pool;
  FEndNs = Tail->EndNs;
  FFrame = FrameNumber;
  ++FTails;
}

void TWindowLoad::Finish() {
  if (FOut == nullptr)
    return;
  // Asleep until the tail's end: the workers are busy until then. From
  // there on each finishes its last round and, done, yields until it is
  // parked, which is CPU time spent on nothing: so the wait yields too
  // rather than sleeping a millisecond at a time.
  SleepUntilNs(FEndNs);
  FOut->WaitAll(0);
  FOut = nullptr;
  FRoundNs = 0;
  for (const TLoadTicket& T : FBatch->Tickets())
    FRoundNs = std::max(FRoundNs, T.LongestRoundNs);
  for (const TLoadCheck& Check : FBatch->Compare()) {
    if (Check.Match)
      continue;
    TLoadMismatch M = FBatch->Settle(Check);
    M.Seconds = double(MonotonicNs() - FFirstNs) / 1e9;
    M.Frame = int64_t(FFrame);
    M.Injected = Check.Owner == FFlipRole;
    FReport(MismatchReport("corebounce", M));
  }
  FFlipRole = -1;
}
