#include "multicore/uMultiCore.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <sched.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "multicore/uProcessorPlan.h"

TMultiCoreThreadManager* MultiCore = nullptr;
int32_t ReservedProcessors = 1;

namespace {

// The longest sleep between two looks at a batch on a crowded machine:
// the last worker's wake-up normally ends it long before.
constexpr int64_t CrowdedLookNs = 1'000'000;

void SleepMs(int32_t Ms) {
  if (Ms <= 0)
    sched_yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
}

int32_t SaturatingAdd(int32_t A, int32_t B) {
  const int64_t Sum = int64_t{A} + int64_t{B};
  return static_cast<int32_t>(std::clamp<int64_t>(Sum, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

template <typename... TParts>
std::string Cat(const TParts&... Parts) {
  std::ostringstream Out;
  (Out << ... << Parts);
  return Out.str();
}

}  // namespace

// ---- TMultiCoreSemaphore ----------------------------------------------------

void TMultiCoreSemaphore::Lock() { FSection.lock(); }

void TMultiCoreSemaphore::Unlock() { FSection.unlock(); }

// ---- TMultiCoreThread -------------------------------------------------------

TMultiCoreThread::TMultiCoreThread(int32_t Capacity)
    : FCapacity(std::max(Capacity, 0)), FJobs(static_cast<size_t>(FCapacity)) {}

TMultiCoreThread::~TMultiCoreThread() {
  ClearJobs();
  Terminate();
  // Let a worker spinning for work leave the spin; with an empty queue its
  // last pass runs nothing and the loop ends on the stop request.
  FBusy.store(true, std::memory_order_release);
  if (Suspended()) Resume();
  sched_yield();
  WaitFor();
}

void TMultiCoreThread::AddJob(TMultiCoreProc Proc, void* Data) {
  if (FJobCount >= FCapacity) return;
  FJobs[static_cast<size_t>(FJobCount)] = TMultiCoreJob{0, Proc, Data};
  ++FJobCount;
}

void TMultiCoreThread::RunJobs() {
  for (int32_t i = 0; i < FJobCount; ++i) {
    const TMultiCoreJob& Entry = FJobs[static_cast<size_t>(i)];
    if (Entry.Proc) Entry.Proc(Entry.Data);
  }
}

void TMultiCoreThread::ClearJobs() { FJobCount = 0; }

bool TMultiCoreThread::IsBusy() const {
  FLock.Lock();
  const bool Value = FBusy.load(std::memory_order_acquire);
  FLock.Unlock();
  return Value;
}

void TMultiCoreThread::SetBusy(bool Value) {
  FLock.Lock();
  FBusy.store(Value, std::memory_order_release);
  FLock.Unlock();
}

void TMultiCoreThread::Wake() {
  if (WakeDeferred()) Kick();
}

bool TMultiCoreThread::WakeDeferred() {
  if (FJobCount <= 0) return false;
  // Busy before the resume: the worker falls straight through to its jobs, and
  // Park cannot suspend it until it has cleared the flag itself.
  FBusy.store(true, std::memory_order_release);
  return MarkResumed();
}

void TMultiCoreThread::SetWakeList(TMultiCoreWakeList* List) { FWakeList = List; }

void TMultiCoreThread::Park() {
  if (FJobCount <= 0) return;
  if (Finished()) {
    // A job raised and ended the thread: nothing is left to suspend, and its
    // queue is dropped so that later batches do not pile up in it.
    ClearJobs();
    return;
  }
  if (IsBusy()) return;
  FJobCount = 0;
  Suspend();
}

void TMultiCoreThread::SetStandby(TMultiCoreStandby* Standby) { FStandby = Standby; }

void TMultiCoreThread::SetBatchTally(TMultiCoreBatchTally* Tally) { FTally = Tally; }

void TMultiCoreThread::Execute() {
  // An exception escaping a job ends the loop, leaving FBusy set; the
  // manager treats a finished worker as done and takes the exception from
  // it. It is stored before the thread reads as finished (the release in
  // TThread's end), so the manager, which reads it only after Finished(),
  // sees all of it.
  try {
    while (!Terminated()) {
      WaitForBatch();
      RunJobs();
      // The queue stays as it is while busy (the manager fills and empties
      // it only while the worker is parked), so it says whether this pass
      // ran a batch or was the stop request's empty one.
      if (FTally != nullptr && FJobCount > 0) FTally->WorkerDone();
      SetBusy(false);
    }
  } catch (...) {
    FFailure = std::current_exception();
    if (FTally != nullptr) FTally->WorkerDone();
  }
}

void TMultiCoreThread::WaitForBatch() {
  for (uint32_t Poll = 1; !FBusy.load(std::memory_order_acquire); ++Poll) {
    switch (ParkState()) {
      case TPark::Running:
        // Done but not yet parked: the manager's WaitAll parks it soon.
        // Polled with a pause rather than a system call each time, and a
        // yield now and then for any thread waiting for this CPU.
        CpuRelax();
        if (Poll % 64 == 0) sched_yield();
        break;
      case TPark::Up:
        // Parked (or roused ahead of a batch): stay up while the stand-by
        // rule says so, then announce the sleep. A wake-ahead published
        // just before the announcement is seen by the second look (the
        // rule's time and the word are both sequentially consistent, see
        // TMultiCoreStandby::StandByUntil), so the worker takes its sleep
        // back rather than missing it.
        if (StandBy()) break;
        if (AnnounceSleep() && FStandby != nullptr && FStandby->AwakeUntilLater(StandbyClockNs()))
          TakeBackSleep();
        break;
      case TPark::Asleep:
        if (FStandby != nullptr) FStandby->NoteAsleep();
        SleepAnnounced();
        if (FStandby != nullptr) FStandby->NoteAwake(StandbyClockNs());
        // Resumed, roused or a spurious return: whichever, the rest of the
        // list may still sleep, and helping costs nothing when it is empty.
        if (FWakeList != nullptr && ParkState() != TPark::Asleep) FWakeList->Help();
        break;
    }
  }
}

bool TMultiCoreThread::StandBy() {
  if (FStandby == nullptr) return false;
  const int64_t Arrived = StandbyClockNs();
  for (uint32_t Poll = 1;; ++Poll) {
    if (ParkState() == TPark::Running) return true;
    if (Poll % 8 == 0) {
      const int64_t Now = StandbyClockNs();
      if (!FStandby->KeepAwake(Arrived, Now)) return false;
      if (Poll % 512 == 0) FStandby->RefreshCrowding(Now);
    }
    // A pause per poll keeps the polling off the memory bus and lets a
    // sibling hyper-thread run; a yield now and then gives the CPU to any
    // thread the scheduler has waiting on it.
    CpuRelax();
    if (Poll % 64 == 0) sched_yield();
  }
}

std::exception_ptr TMultiCoreThread::TakeFailure() {
  if (!Finished()) return nullptr;
  return std::exchange(FFailure, nullptr);
}

int32_t TMultiCoreThread::Capacity() const { return FCapacity; }

int32_t TMultiCoreThread::JobCount() const { return FJobCount; }

const TMultiCoreJob& TMultiCoreThread::Job(int32_t i) const {
  if (i < 0 || i >= FJobCount) throw std::out_of_range("TMultiCoreThread::Job: index out of range");
  return FJobs[static_cast<size_t>(i)];
}

int32_t TMultiCoreThread::PlannedProcessor() const { return FPlannedProcessor; }

bool TMultiCoreThread::Pinned() const { return FPinned; }

void TMultiCoreThread::SetPlannedProcessor(int32_t Processor, bool Pinned) {
  FPlannedProcessor = Processor;
  FPinned = Pinned;
}

// ---- TMultiCoreThreadManager ------------------------------------------------

TMultiCoreThreadManager::TMultiCoreThreadManager(int32_t ThreadCount, int32_t JobCapacity,
                                                 bool AssignProcessors)
    : FJobs(static_cast<size_t>(std::max(JobCapacity, 0))),
      FJobCapacity(std::max(JobCapacity, 0)),
      FAssignProcessors(AssignProcessors) {
  SetThreadCount(std::clamp(ThreadCount, 1, MaxUsableThreads));
  Reset();
}

TMultiCoreThreadManager::~TMultiCoreThreadManager() { FreeThreads(); }

void TMultiCoreThreadManager::SetThreadCount(int32_t N) {
  FreeThreads();
  FLoads.assign(static_cast<size_t>(N), 0);
  FThreads.reserve(static_cast<size_t>(N));
  try {
    for (int32_t i = 0; i < N; ++i)
      FThreads.push_back(NewWorker(Cat("cannot start worker thread ", i + 1, " of ", N)));
  } catch (...) {
    // The workers started so far are stopped and joined: a refused pool
    // leaves no thread behind.
    FreeThreads();
    throw;
  }
  FThreadCount = N;
  FStandby.SetPoolSize(N);
  if (FAssignProcessors) AssignProcessors();
}

std::unique_ptr<TMultiCoreThread> TMultiCoreThreadManager::NewWorker(const std::string& Refusal) {
  std::unique_ptr<TMultiCoreThread> Worker;
  try {
    Worker = std::make_unique<TMultiCoreThread>(FJobCapacity);
  } catch (const std::system_error& Error) {
    throw std::system_error(Error.code(), Refusal);
  }
  Worker->SetWakeList(&FWakeList);
  Worker->SetStandby(&FStandby);
  Worker->SetBatchTally(&FTally);
  return Worker;
}

void TMultiCoreThreadManager::ReplaceFinishedWorkers() {
  // Called with every worker parked or finished, before any queue is
  // filled. The new worker is made first, so a failure to start a thread
  // leaves the pool as it was. The last wake list may still name the old
  // worker; emptied first, which also waits for a worker roused ahead that
  // may still be helping with it, so no helper holds the old worker.
  bool Emptied = false;
  for (size_t i = 0; i < FThreads.size(); ++i) {
    std::unique_ptr<TMultiCoreThread>& Worker = FThreads[i];
    if (!Worker->Finished()) continue;
    if (!Emptied) {
      FWakeList.Clear();
      FWakeList.Publish();
      Emptied = true;
    }
    std::unique_ptr<TMultiCoreThread> Fresh =
        NewWorker(Cat("cannot start a thread in place of worker ", i + 1, " of ", FThreads.size()));
    const int32_t Processor = Worker->PlannedProcessor();
    if (Processor >= 0 && ApplyProcessor(Fresh->Handle(), Processor, Worker->Pinned(), ProcessAffinity()))
      Fresh->SetPlannedProcessor(Processor, Worker->Pinned());
    Worker = std::move(Fresh);  // joins the finished thread
  }
}

void TMultiCoreThreadManager::FreeThreads() {
  // A batch still out would have its queues cleared under the workers' feet.
  WaitWorkers(0);
  // No helper may hold a worker that is freed (see ReplaceFinishedWorkers).
  FWakeList.Clear();
  FWakeList.Publish();
  for (auto& Worker : FThreads) Worker.reset();
  FThreads.clear();
  FThreadCount = 0;
}

void TMultiCoreThreadManager::AssignProcessors() {
  const TProcessorMask Allowed = ProcessAffinity();
  const TProcessorPlan Plan = PlanProcessors(Allowed, static_cast<int32_t>(Allowed.count()),
                                             FThreadCount, ReservedProcessors);
  // Only the workers' own masks change; the calling thread keeps its own.
  for (size_t i = 0; i < Plan.Processors.size() && i < FThreads.size(); ++i) {
    TMultiCoreThread& Worker = *FThreads[i];
    if (ApplyProcessor(Worker.Handle(), Plan.Processors[i], Plan.Pin, Allowed))
      Worker.SetPlannedProcessor(Plan.Processors[i], Plan.Pin);
  }
}

void TMultiCoreThreadManager::Reset() {
  FJobCount = 0;
  std::fill(FLoads.begin(), FLoads.end(), 0);
}

int32_t TMultiCoreThreadManager::LeastLoaded() const {
  int32_t Chosen = 0;
  int32_t Smallest = LoadCeiling;
  for (int32_t i = 0; i < FThreadCount; ++i) {
    if (FLoads[static_cast<size_t>(i)] < Smallest) {
      Smallest = FLoads[static_cast<size_t>(i)];
      Chosen = i;
    }
  }
  return Chosen;
}

void TMultiCoreThreadManager::AddJob(TMultiCoreProc Proc, void* Data, int32_t ThreadIndex,
                                     int32_t Weight) {
  if (FJobCount >= FJobCapacity) return;
  const int32_t Worker = ThreadIndex < 0 ? LeastLoaded() : std::min(ThreadIndex, FThreadCount - 1);
  FJobs[static_cast<size_t>(FJobCount)] = TMultiCoreJob{Worker, Proc, Data};
  ++FJobCount;
  int32_t& Load = FLoads[static_cast<size_t>(Worker)];
  Load = SaturatingAdd(Load, Weight);
}

int32_t TMultiCoreThreadManager::RotationOffset() const {
  if (FThreadCount < 2) return 0;
  return static_cast<int32_t>((FDispatchCount / RotatePeriod) % static_cast<uint32_t>(FThreadCount));
}

void TMultiCoreThreadManager::Dispatch(bool Inline) {
  // The queues may be filled only while every worker is parked: a caller that
  // skipped WaitAll gets the earlier batch finished first (and its failure,
  // if any, from the next WaitAll).
  WaitWorkers(0);
  ReplaceFinishedWorkers();
  FDispatchCount = (FDispatchCount + 1) & DispatchCountMask;
  FInline = Inline;
  if (Inline) {
    TMultiCoreThread& Worker = *FThreads[0];
    for (int32_t i = 0; i < FJobCount; ++i) Worker.AddJob(FJobs[i].Proc, FJobs[i].Data);
    try {
      Worker.RunJobs();
    } catch (...) {
      // Leave the runner as after a WaitAll, so the next batch starts clean.
      Worker.ClearJobs();
      FInline = false;
      Reset();
      throw;
    }
    // A batch that has run is gone from the queue at once: a later dispatch,
    // in whatever order it comes, must not find it there and run it again.
    Worker.ClearJobs();
    return;
  }
  const int32_t Offset = FRotate ? RotationOffset() : 0;
  for (int32_t i = 0; i < FJobCount; ++i) {
    int32_t Index = FJobs[static_cast<size_t>(i)].ThreadIndex + Offset;
    if (Index > FThreadCount - 1) Index -= FThreadCount;
    FThreads[static_cast<size_t>(Index)]->AddJob(FJobs[i].Proc, FJobs[i].Data);
  }
  // Every worker is resumed here, in index order; the wake-up calls for
  // those asleep are shared with the workers that are already up. Those
  // standing by need none.
  const int64_t Now = StandbyClockNs();
  FWakeList.Clear();
  FStandby.NoteBatchAfterAnnounced(Now);
  FStandby.StartWakeRound(Now);
  FTally.Start(static_cast<int32_t>(
      std::count_if(FThreads.begin(), FThreads.end(), [](const auto& Worker) { return Worker->JobCount() > 0; })));
  for (auto& Worker : FThreads)
    if (Worker->WakeDeferred()) FWakeList.Add(Worker.get());
  FWakeList.Publish();
  // Back-to-back batches (the next one followed the last within the spin
  // time) have the workers stand by after this one too.
  const bool BackToBack = Now - FLastBatchEndNs < TMultiCoreStandby::SpinAfterBatchNs;
  FStandby.BeginBatch(Now, BackToBack ? TMultiCoreStandby::SpinAfterBatchNs : 0);
  FWakeList.Help();
  FRunning = true;
  sched_yield();
}

void TMultiCoreThreadManager::WakeAhead(int64_t BatchAtNs) {
  if (FRunning || FInline || FThreads.empty()) return;
  const int64_t Now = StandbyClockNs();
  FStandby.RefreshCrowding(Now);
  // On a crowded machine the workers stay asleep: polling, they would take
  // CPUs that others are waiting for, and the frame pays its wake-ups as a
  // frame without a wake-ahead does.
  if (FStandby.Crowded()) return;
  // Noted whether or not anyone is roused, so that the batches of a caller
  // that came too late to rouse for are measured again once they do not.
  FStandby.NoteAnnounced(BatchAtNs, Now);
  if (Now >= BatchAtNs && !FStandby.RouseStillPays(Now, BatchAtNs)) return;
  // Up until a little after the batch is due: a frame drawn somewhat late
  // still finds them, one never drawn costs this long and no more.
  const int64_t Latency = FStandby.WakeLatencyNs();
  const int64_t Until = std::min(std::max(BatchAtNs, Now) + FStandby.LatenessNs() + 2 * Latency +
                                     TMultiCoreStandby::WakeAheadSlackNs,
                                 Now + TMultiCoreStandby::MaxStandbyNs);
  // The time is published before any worker is roused, so each either sees
  // it when it comes up or (announcing its sleep just now) on its second
  // look; the rouse itself cannot be missed (see TThread::Rouse).
  FStandby.StandByUntil(Until);
  FWakeList.Clear();
  FStandby.StartWakeRound(Now);
  for (auto& Worker : FThreads)
    if (Worker->Rouse()) FWakeList.Add(Worker.get());
  FWakeList.Publish();
  FWakeList.Help();
}

int64_t TMultiCoreThreadManager::WakeAheadLeadNs() {
  // From the wake-up latency and the caller's own timing, as measured at
  // its batches (uStandby.h).
  return FStandby.LeadNs();
}

void TMultiCoreThreadManager::WaitAll(int32_t SleepMs) {
  if (FInline) {
    FInline = false;
  } else {
    FRunning = true;  // poll at least once, as after any Dispatch
    WaitWorkers(SleepMs);
  }
  Reset();
  if (FFailure) std::rethrow_exception(std::exchange(FFailure, nullptr));
}

void TMultiCoreThreadManager::WaitWorkers(int32_t SleepMs) {
  if (!FRunning) return;
  for (;;) {
    for (auto& Worker : FThreads) Worker->Park();
    // A worker whose thread ended (a job raised) will never report done.
    const bool AllDone = std::all_of(FThreads.begin(), FThreads.end(), [](const auto& Worker) {
      return Worker->Suspended() || Worker->Finished();
    });
    if (AllDone) break;
    // On a crowded machine a yield gives this CPU away for a time slice and
    // the batch's end is seen that late; sleeping until the last worker
    // wakes this thread has it run again at once (uBatchTally.h).
    if (SleepMs <= 0 && FStandby.Crowded() && FTally.Left() > 0)
      FTally.WaitUntilDone(CrowdedLookNs);
    else
      ::SleepMs(SleepMs);
  }
  FRunning = false;
  FLastBatchEndNs = StandbyClockNs();
  FStandby.EndBatch(FLastBatchEndNs);
  // One batch reports once: the first failure (lowest worker index) is kept
  // and the others of the same batch are dropped here, so that no later
  // WaitAll finds one still held by its worker and throws it again.
  for (auto& Worker : FThreads) {
    if (!Worker->Finished()) continue;
    std::exception_ptr Failure = Worker->TakeFailure();
    if (!FFailure) FFailure = std::move(Failure);
  }
}

int32_t TMultiCoreThreadManager::ThreadCount() const { return FThreadCount; }

TMultiCoreThread& TMultiCoreThreadManager::Thread(int32_t i) const {
  if (i < 0 || i >= FThreadCount) throw std::out_of_range("TMultiCoreThreadManager::Thread: index out of range");
  return *FThreads[static_cast<size_t>(i)];
}

int32_t TMultiCoreThreadManager::JobCapacity() const { return FJobCapacity; }

int32_t TMultiCoreThreadManager::JobCount() const { return FJobCount; }

const TMultiCoreJob& TMultiCoreThreadManager::Job(int32_t i) const {
  if (i < 0 || i >= FJobCount) throw std::out_of_range("TMultiCoreThreadManager::Job: index out of range");
  return FJobs[static_cast<size_t>(i)];
}

int32_t TMultiCoreThreadManager::Load(int32_t i) const {
  if (i < 0 || i >= FThreadCount) throw std::out_of_range("TMultiCoreThreadManager::Load: index out of range");
  return FLoads[static_cast<size_t>(i)];
}

uint32_t TMultiCoreThreadManager::DispatchCount() const { return FDispatchCount; }

bool TMultiCoreThreadManager::AssignsProcessors() const { return FAssignProcessors; }

// ---- Globals ----------------------------------------------------------------

int32_t UsableThreadCount(int32_t Requested) {
  const auto Cpus = static_cast<int32_t>(std::min<size_t>(ProcessAffinity().count(), MaxUsableThreads));
  const int32_t Usable = std::max(Cpus, 1);
  return std::max(std::min(Usable, Requested), 1);
}

void CreateMultiCore(int32_t ThreadCount, bool AssignProcessors) {
  // Replacing a live manager frees it first rather than leaking its threads.
  FreeMultiCore();
  MultiCore = new TMultiCoreThreadManager(UsableThreadCount(ThreadCount), MultiCoreJobCapacity,
                                          AssignProcessors);
}

void FreeMultiCore() {
  delete MultiCore;
  MultiCore = nullptr;
}
