#pragma once
// The multi-core job runner: a fixed pool of worker threads that runs one
// batch of short jobs at a time. All manager operations are called from one
// thread. Jobs are handed over while the workers are suspended; each worker
// runs its whole queue when woken, reports done, and is suspended again by
// the manager's WaitAll.
//
// A job that raises on a worker ends that worker: the jobs behind it in its
// queue do not run, the worker keeps the exception and its thread finishes.
// WaitAll still waits until every other worker is parked, then Resets and
// rethrows the first such exception of the batch (lowest worker index); the
// batch's other failures are dropped, so it is reported once and a further
// WaitAll of the same batch returns quietly. The
// next Dispatch puts a new worker, with the same planned processor, in the
// finished one's place before it queues anything, so later batches lose no
// job. An inline batch runs on the caller, whom a raising job reaches
// directly from Dispatch.
//
// Parked workers stay up for a while before they sleep, so that a batch that
// follows soon finds them without a wake-up call (several microseconds each,
// tens in a virtual machine). A worker's states, as its suspend word
// (uThread.h) and its busy flag show them:
//   busy          running its queue (busy set by Dispatch, cleared by it);
//   done          queue run, not yet parked: it yields until WaitAll's Park;
//   standing by   parked (reads as suspended, runs nothing) and polling its
//                 word in user space, with a pause per poll and a yield now
//                 and then; for how long, see uStandby.h;
//   asleep        parked and blocked in the kernel on its word.
// Hand-overs and why each is safe:
// - Dispatch -> busy: the queue is filled and busy set before the word says
//   running (release), so the worker that sees running sees its queue.
//   A standing-by worker sees it at its next poll; one asleep is on the wake
//   list and gets its call from the manager or a worker already up. A worker
//   may see busy a moment before its word says running; the release of
//   busy already shows it the whole queue, and nobody looks at the word
//   until Dispatch has returned.
// - busy -> done: the worker counts itself off the batch's tally
//   (uBatchTally.h) and then clears busy under the flag's lock after its
//   last job; Park reads busy under the same lock, so only a worker that
//   has run its whole queue is parked, and its queue is emptied only then.
//   On a crowded machine the manager sleeps on the tally between its looks
//   rather than yielding; the tally only wakes it, the flags decide.
// - done -> standing by (Park): a compare-exchange running -> parked on the
//   word, which the worker, polling it, sees at its next look.
// - standing by -> asleep: the worker announces its sleep by a compare-
//   exchange on the word; a Dispatch that came first leaves running, the
//   exchange fails and the worker runs its batch. Its futex wait sleeps only
//   while the word still says asleep, so a resume after the announcement is
//   never lost.
// - asleep -> standing by (WakeAhead): the manager publishes the stand-by
//   time, then rouses each sleeper by a compare-exchange (asleep -> parked)
//   and a wake-up call. Both sides' steps are sequentially consistent, so a
//   worker announcing its sleep at that moment either is seen asleep and
//   roused, or sees the new time on its second look and takes its sleep
//   back. Roused, it still reads as suspended: WaitAll, Park and the busy
//   flag mean what they did.
// - Roused workers help with the wake list while reading as suspended; the
//   list's Clear waits for them, and the manager clears it before it fills
//   it again or frees a worker, so no helper holds a freed one.
// On a crowded machine (more runnable threads than CPUs) nobody stands by,
// after a batch or ahead of one: a polling worker would take the CPU of
// someone, perhaps of a worker of its own pool that was preempted
// (uStandby.h).
//
// A thread the system refuses (a pids or RLIMIT_NPROC limit, no memory for a
// stack) never ends the process: it comes out as std::system_error, whose
// what() says which worker could not be started and why.
// - From the constructor (and so CreateMultiCore, which then leaves
//   MultiCore null): every worker already started is stopped and joined
//   before the exception leaves, so nothing runs or waits to be joined.
// - From Dispatch, when the thread that should replace a worker a job ended
//   is refused: nothing of the new batch was queued or run, the batch table
//   is kept, the finished worker stays in its place and the earlier batch's
//   failure stays for the next WaitAll. The manager stays usable: a later
//   Dispatch tries the replacement again, and freeing it joins every thread.

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "multicore/uBatchTally.h"
#include "multicore/uStandby.h"
#include "multicore/uThread.h"
#include "multicore/uWakeList.h"

using TMultiCoreProc = void (*)(void* Data);

struct TMultiCoreJob {
  int32_t ThreadIndex;  // chosen worker; set in the manager's table only
  TMultiCoreProc Proc;  // nullptr is skipped
  void* Data;
};

// A mutual-exclusion lock (not a counting semaphore).
class TMultiCoreSemaphore {
public:
  TMultiCoreSemaphore() = default;
  virtual ~TMultiCoreSemaphore() = default;
  void Lock();
  void Unlock();

private:
  std::mutex FSection;
};

class alignas(64) TMultiCoreThread : public TThread {
public:
  explicit TMultiCoreThread(int32_t Capacity);
  // Stops and joins the thread; call it while the worker is suspended or done.
  ~TMultiCoreThread() override;

  void AddJob(TMultiCoreProc Proc, void* Data);  // dropped when the queue is full
  void RunJobs();                                // on the calling thread
  void ClearJobs();
  bool IsBusy() const;
  void SetBusy(bool Value);
  void Wake();  // starts the worker when it has jobs
  // Wake, leaving the wake-up call to the caller: true when the worker
  // sleeps in the kernel and Kick() must follow.
  bool WakeDeferred();
  // A worker that comes out of its sleep first helps to wake the rest of
  // List (the manager's); null: it does not help.
  void SetWakeList(TMultiCoreWakeList* List);
  // The manager's stand-by rule, which decides how long a parked worker
  // stays up before it sleeps; null: it sleeps at once.
  void SetStandby(TMultiCoreStandby* Standby);
  // The manager's count of the batch's workers still running their queue;
  // null: not counted.
  void SetBatchTally(TMultiCoreBatchTally* Tally);
  void Park();  // suspends a worker that has reported done
  // The exception that ended this worker, handed over once; read it only
  // after Finished() is true (the thread wrote it before it finished).
  std::exception_ptr TakeFailure();

  int32_t Capacity() const;
  int32_t JobCount() const;
  const TMultiCoreJob& Job(int32_t i) const;

  // The processor placement the manager planned: the CPU number (-1 when
  // none) and whether the worker is tied to it alone.
  int32_t PlannedProcessor() const;
  bool Pinned() const;
  void SetPlannedProcessor(int32_t Processor, bool Pinned);

protected:
  void Execute() override;

private:
  // Returns once the worker has a batch (FBusy): parked, it stands by, then
  // sleeps; roused or woken, it helps with the wake list.
  void WaitForBatch();
  // Polls while parked and the stand-by rule says so; true once resumed.
  bool StandBy();

  // Hot hand-over state, written by the manager and read by the worker.
  std::atomic<bool> FBusy{false};
  int32_t FJobCount = 0;
  int32_t FCapacity;
  std::vector<TMultiCoreJob> FJobs;
  mutable TMultiCoreSemaphore FLock;
  TMultiCoreWakeList* FWakeList = nullptr;
  TMultiCoreStandby* FStandby = nullptr;
  TMultiCoreBatchTally* FTally = nullptr;
  int32_t FPlannedProcessor = -1;
  bool FPinned = false;
  std::exception_ptr FFailure;
};

constexpr int32_t MaxUsableThreads = 256;

class TMultiCoreThreadManager {
public:
  TMultiCoreThreadManager(int32_t ThreadCount, int32_t JobCapacity, bool AssignProcessors);
  virtual ~TMultiCoreThreadManager();
  TMultiCoreThreadManager(const TMultiCoreThreadManager&) = delete;
  TMultiCoreThreadManager& operator=(const TMultiCoreThreadManager&) = delete;

  void Reset();
  // ThreadIndex < 0 picks the least-loaded worker; a larger index than the
  // pool has is lowered to the last worker.
  void AddJob(TMultiCoreProc Proc, void* Data, int32_t ThreadIndex, int32_t Weight);
  // Runs the batch on the caller (Inline; a raising job's exception comes
  // out of here) or starts the workers with it.
  void Dispatch(bool Inline);
  // Returns once every worker is suspended again (or has finished), then
  // Resets; rethrows the first exception a job of the batch raised.
  void WaitAll(int32_t SleepMs);

  // Wake-ahead, for a caller that paces its batches (a frame loop): the
  // next batch will be dispatched at BatchAtNs (StandbyClockNs, the steady
  // clock). The workers asleep are brought out of the kernel now, still
  // parked, and stand by for that batch; one that does not come by a little
  // after BatchAtNs (never more than MaxStandbyNs from now) finds them
  // asleep again. Call it WakeAheadLeadNs() before BatchAtNs, once per
  // batch; where that time has passed (a lead of 0, or a sleep that overran
  // it), call it as soon as the wait ends: the sleepers are roused then
  // only if the batch is expected within about two wake-ups, else the call
  // only measures the caller. The lead follows from the wake-up latency
  // and what is measured of the caller at its batches (how far its sleeps
  // overrun, how long it takes from its wait's end to the batch; see
  // TMultiCoreStandby::LeadNs). Ignored while a batch is out and on a
  // crowded machine. TWakeAheadWait (uWakeAheadWait.h) makes these calls
  // for a pacing loop.
  void WakeAhead(int64_t BatchAtNs);
  int64_t WakeAheadLeadNs();

  int32_t ThreadCount() const;
  // A worker that a job ended is replaced at the next Dispatch, so hold on
  // to a worker's reference no longer than to the batch.
  TMultiCoreThread& Thread(int32_t i) const;
  int32_t JobCapacity() const;
  int32_t JobCount() const;
  const TMultiCoreJob& Job(int32_t i) const;
  int32_t Load(int32_t i) const;
  uint32_t DispatchCount() const;
  bool AssignsProcessors() const;

  static constexpr int32_t LoadCeiling = 0xFFFFFF;
  static constexpr uint32_t DispatchCountMask = 0xFFFFF;
  static constexpr int32_t RotatePeriod = 32;

private:
  void SetThreadCount(int32_t N);
  void FreeThreads();
  void WaitWorkers(int32_t SleepMs);  // park the batch that is out, if any
  void ReplaceFinishedWorkers();
  // Refusal is the message of the std::system_error thrown when the system
  // refuses the thread.
  std::unique_ptr<TMultiCoreThread> NewWorker(const std::string& Refusal);
  void AssignProcessors();
  int32_t LeastLoaded() const;
  int32_t RotationOffset() const;

  int32_t FThreadCount = 0;
  std::vector<int32_t> FLoads;
  // Declared before the pool: the workers refer to them until they are freed.
  TMultiCoreWakeList FWakeList{MaxUsableThreads};
  TMultiCoreStandby FStandby;
  TMultiCoreBatchTally FTally;
  int64_t FLastBatchEndNs = 0;  // when the last batch was seen parked
  std::vector<std::unique_ptr<TMultiCoreThread>> FThreads;
  std::vector<TMultiCoreJob> FJobs;
  int32_t FJobCapacity;
  int32_t FJobCount = 0;
  bool FAssignProcessors;
  bool FInline = false;
  bool FRunning = false;  // a non-inline batch is out and not yet waited for
  uint32_t FDispatchCount = 0;
  bool FRotate = true;
  // The first exception of the batch last waited for, until WaitAll throws it.
  std::exception_ptr FFailure;
};

extern TMultiCoreThreadManager* MultiCore;  // nullptr when not created
extern int32_t ReservedProcessors;         // = 1

constexpr int32_t MultiCoreJobCapacity = 256;

// Capacity 256. Throws std::system_error when a worker thread is refused;
// MultiCore is null then (a manager it replaced is freed first).
void CreateMultiCore(int32_t ThreadCount, bool AssignProcessors);
void FreeMultiCore();                                             // harmless when null
int32_t UsableThreadCount(int32_t Requested);
