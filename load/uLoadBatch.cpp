#include "load/uLoadBatch.h"

#include "multicore/uProcessorPlan.h"
#include "render/uBandReplay.h"
#include "scene/uScene.h"

#include <pthread.h>
#include <sched.h>

namespace {

// Keeps the calling thread off two CPUs while it lives (where the process
// may run elsewhere), so a third computation is made by neither CPU that
// disagreed: a faulty core could repeat its own error.
class TAwayFrom {
public:
  TAwayFrom(int32_t A, int32_t B) : FOld(ThreadAffinity(pthread_self())) {
    TProcessorMask Other = FOld;
    for (const int32_t Cpu : {A, B})
      if (Cpu >= 0 && size_t(Cpu) < Other.size())
        Other.reset(size_t(Cpu));
    FMoved = Other.any() && Other != FOld && SetAffinity(pthread_self(), Other);
  }
  ~TAwayFrom() {
    if (FMoved)
      SetAffinity(pthread_self(), FOld);
  }
  TAwayFrom(const TAwayFrom&) = delete;
  TAwayFrom& operator=(const TAwayFrom&) = delete;

private:
  TProcessorMask FOld;
  bool FMoved = false;
};

}  // namespace

TLoadBatch::TLoadBatch(TLoadScene& Scene, const TLoadLayout& Layout, const std::atomic<bool>& Stop, bool Verify)
    : FScene(Scene), FLayout(Layout), FVerify(Verify) {
  const auto N = int32_t(Layout.Roles.size());
  FShared.Scene = &Scene;
  FShared.Layout = &Layout;
  FShared.Stop = &Stop;
  FShared.Verify = Verify;
  FShared.Jobs = N;
  FShared.Threads.assign(size_t(N), pthread_t{});
  FTickets.assign(size_t(N), TLoadTicket{});
  for (int32_t p = 0; p < N; ++p) {
    FTickets[size_t(p)].Shared = &FShared;
    FTickets[size_t(p)].Role = p;
  }
  FCheckerTicket.assign(size_t(N), -1);
  FChecks.reserve(size_t(N));  // no allocation per batch
}

void TLoadBatch::Plan(uint64_t Batch, int32_t FlipRole, bool MeasureClock) {
  const int32_t N = Workers();
  for (TLoadTicket& T : FTickets) {
    T.CheckOwner = -1;
    T.Flip = false;
    T.MeasureClock = MeasureClock;
    T.ResetResults();
  }
  if (FVerify)
    for (int32_t Owner = 0; Owner < N; ++Owner) {
      const int32_t Checker = CheckerOf(Owner, N, Batch);
      FCheckerTicket[size_t(Owner)] = Checker;
      if (Checker >= 0)
        FTickets[size_t(Checker)].CheckOwner = Owner;
    }
  if (FlipRole >= 0 && FlipRole < N)
    FTickets[size_t(FlipRole)].Flip = true;
}

void TLoadBatch::Dispatch(TMultiCoreThreadManager& Manager, const TDutyBatch& Duty) {
  // Read anew for every batch: a pool puts a new worker in the place of
  // one that a job ended, and the jobs tell who ran them by these handles.
  for (int32_t i = 0; i < Workers(); ++i)
    FShared.Threads[size_t(i)] = Manager.Thread(i).Handle();
  Manager.Reset();
  for (TLoadTicket& T : FTickets)
    Manager.AddJob(LoadJob, &T, T.Role, 1);
  FShared.Duty = Duty;
  FShared.Arrived.store(0, std::memory_order_relaxed);
  Manager.Dispatch(false);
  FManagerCheckDone = false;
  if (FVerify && Workers() == 1) {
    // No other worker to check the only one: the manager renders its band.
    FManagerCheckHash = CheckBand(FScene, FLayout.Roles[0]);
    FManagerCheckCpu = sched_getcpu();
    FManagerCheckDone = true;
  }
}

const std::vector<TLoadCheck>& TLoadBatch::Compare() {
  FChecks.clear();
  if (!FVerify)
    return FChecks;
  for (int32_t Owner = 0; Owner < Workers(); ++Owner) {
    const TLoadTicket& O = FTickets[size_t(Owner)];
    const int32_t Checker = FCheckerTicket[size_t(Owner)];
    const bool ByManager = Checker < 0;
    const TLoadTicket* C = ByManager ? nullptr : &FTickets[size_t(Checker)];
    const bool Done = ByManager ? FManagerCheckDone : C->CheckDone;
    if (!Done || !O.Completed || O.Worker < 0)
      continue;
    const uint64_t Hash = ByManager ? FManagerCheckHash : C->CheckHash;
    FChecks.push_back(TLoadCheck{Owner, ByManager ? CheckedByManager : C->Worker,
                                 ByManager ? FManagerCheckCpu : C->CheckCpu, Hash, Hash == O.Hash});
  }
  return FChecks;
}

TLoadMismatch TLoadBatch::Settle(const TLoadCheck& Check) {
  const TLoadTicket& O = FTickets[size_t(Check.Owner)];
  const TLoadRole& Role = FLayout.Roles[size_t(Check.Owner)];
  TLoadSlot& Slot = FScene.Slot(Role.Slot);
  TLoadMismatch M;
  M.Slot = Role.Slot;
  M.Band = Role.Band;
  M.Bands = Role.Bands;
  M.FirstRow = Slot.FirstRow(Role.Band);
  M.EndRow = Slot.EndRow(Role.Band);
  M.OwnerHash = O.Hash;
  M.CheckHash = Check.CheckHash;
  M.Pixel = FirstDifference(Slot.Picture, Slot.Check, M.FirstRow, M.EndRow);
  M.OwnerWorker = O.Worker;
  M.OwnerCpu = O.Cpu;
  M.CheckerWorker = Check.CheckerWorker;
  M.CheckerCpu = Check.CheckerCpu;
  // The third computation, on this thread: whichever version it agrees
  // with was right.
  if (FArbiter.Width() != SceneWidth || FArbiter.Height() != SceneHeight)
    FArbiter.SetSize(SceneWidth, SceneHeight);
  {
    const TAwayFrom Away(M.OwnerCpu, M.CheckerCpu);
    ReplayBand(Slot.Log(), FArbiter, M.FirstRow, M.EndRow);
    M.ThirdCpu = sched_getcpu();
  }
  M.ThirdValue = FArbiter.Rows()[M.Pixel.Y][M.Pixel.X];
  M.Verdict = ::Settle(!FirstDifference(Slot.Picture, FArbiter, M.FirstRow, M.EndRow).Found,
                       !FirstDifference(Slot.Check, FArbiter, M.FirstRow, M.EndRow).Found);
  return M;
}
