#pragma once
// One batch of load jobs on a thread manager its user owns: a ticket per
// worker, who checks whom, the self-test's flipped bit, and once the batch
// is over every checked band compared, each mismatch settled by a third
// computation. The load program runs batch after batch on a pool of its
// own; the window runs one after each of its frames on its frame pool, in
// what is left of the frame's period.
//
// Concurrency: every method is called on the manager's thread: Plan and
// Dispatch before a batch, the others only after the manager's WaitAll.
// While the batch runs the workers see the tickets and the shared part
// under the rule written in uLoadJob.h.

#include "load/uLoadDuty.h"
#include "load/uLoadJob.h"
#include "load/uLoadPlan.h"
#include "load/uLoadScene.h"
#include "load/uLoadVerify.h"

#include "multicore/uMultiCore.h"
#include "render/uBitmap.h"

#include <atomic>
#include <cstdint>
#include <vector>

// One band compared: the owner's hash against its checker's.
struct TLoadCheck {
  int32_t Owner = 0;          // the role (= ticket) whose band was checked
  int32_t CheckerWorker = 0;  // CheckedByManager: the manager's thread
  int32_t CheckerCpu = -1;
  uint64_t CheckHash = 0;  // the checker's BandHash
  bool Match = true;
};

class TLoadBatch {
public:
  // Scene and Layout must outlive the batch; Stop ends the workers' rounds
  // at the next picture.
  TLoadBatch(TLoadScene& Scene, const TLoadLayout& Layout, const std::atomic<bool>& Stop, bool Verify);

  int32_t Workers() const { return int32_t(FTickets.size()); }

  // Before each batch: the tickets' results cleared, the checkers of batch
  // Batch chosen (CheckerOf) and, when FlipRole is a role, that role's band
  // given a flipped bit before it is hashed (the self-test); MeasureClock:
  // every worker measures its CPU's clock after its rounds.
  void Plan(uint64_t Batch, int32_t FlipRole = -1, bool MeasureClock = false);
  // Hands each role to the worker of the same index of Manager (which has
  // Workers() of them) and starts them on Duty. With a single worker the
  // calling thread renders its band again meanwhile, as its checker.
  void Dispatch(TMultiCoreThreadManager& Manager, const TDutyBatch& Duty);

  // After the manager's WaitAll: what each worker did, and every band that
  // could be compared (owner and checker both done), in role order.
  const std::vector<TLoadTicket>& Tickets() const { return FTickets; }
  const std::vector<TLoadCheck>& Compare();
  // The mismatch of a check that did not match: where the versions differ,
  // a third computation on this thread (kept off both CPUs) and its
  // verdict. Seconds, Frame, Batch and Injected are the caller's to fill in.
  TLoadMismatch Settle(const TLoadCheck& Check);

private:
  TLoadScene& FScene;
  const TLoadLayout& FLayout;
  bool FVerify;
  TLoadShared FShared;
  std::vector<TLoadTicket> FTickets;
  std::vector<int32_t> FCheckerTicket;  // for each role, the ticket checking it (-1: the manager)
  std::vector<TLoadCheck> FChecks;
  // The manager's own check when there is a single worker.
  bool FManagerCheckDone = false;
  uint64_t FManagerCheckHash = 0;
  int32_t FManagerCheckCpu = -1;
  THogeBitmap FArbiter;  // the third computation's picture, sized at the first mismatch
};
