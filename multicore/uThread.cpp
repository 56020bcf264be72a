#include "multicore/uThread.h"

#include "multicore/uFutex.h"

namespace {

std::atomic<TThreadStartCheck> StartCheck{nullptr};

}  // namespace

void SetThreadStartCheck(TThreadStartCheck Check) { StartCheck.store(Check, std::memory_order_release); }

TThread::TThread() : FState(StateSuspendRequested) {
  if (const TThreadStartCheck Check = StartCheck.load(std::memory_order_acquire)) Check();
  FThread = std::thread([this] { ThreadProc(); });
  FThreadID = FThread.get_id();
  FHandle = FThread.native_handle();
}

TThread::~TThread() {
  Terminate();
  Resume();
  WaitFor();
}

void TThread::ThreadProc() {
  WaitWhileSuspended();
  // A thread stopped before it ever ran does not enter its body.
  if (!Terminated()) {
    try {
      Execute();
    } catch (...) {
      // An escaping exception ends the thread quietly; Finished() tells.
    }
  }
  FFinished.store(true, std::memory_order_release);
}

bool TThread::WaitWhileSuspended() {
  bool Blocked = false;
  for (;;) {
    uint32_t State = FState.load(std::memory_order_acquire);
    if (State == StateRunning) return Blocked;
    // Announce the sleep first so that Resume knows a wake-up call is needed;
    // a Resume landing in between leaves StateRunning and the wait returns at once.
    if (State == StateSuspendRequested &&
        !FState.compare_exchange_strong(State, StateSleeping, std::memory_order_acq_rel))
      continue;
    FutexWait(FState, StateSleeping);
    Blocked = true;
  }
}

void TThread::Resume() {
  if (MarkResumed()) Kick();
}

bool TThread::MarkResumed() {
  // Only a thread that went to sleep needs the futex call; one that has not
  // got there yet sees StateRunning and carries on.
  return FState.exchange(StateRunning, std::memory_order_acq_rel) == StateSleeping;
}

void TThread::Kick() { FutexWakeOne(FState); }

void TThread::Suspend() {
  uint32_t Expected = StateRunning;
  FState.compare_exchange_strong(Expected, StateSuspendRequested, std::memory_order_acq_rel);
  if (std::this_thread::get_id() == FThreadID) WaitWhileSuspended();
}

bool TThread::Rouse() {
  // Sequentially consistent, as AnnounceSleep: a caller that published a
  // reason to stay up before this either finds the thread asleep here, or
  // the thread, which looks at its reason after announcing, finds it.
  uint32_t Expected = StateSleeping;
  return FState.compare_exchange_strong(Expected, StateSuspendRequested, std::memory_order_seq_cst);
}

TThread::TPark TThread::ParkState() const {
  switch (FState.load(std::memory_order_acquire)) {
    case StateRunning:
      return TPark::Running;
    case StateSuspendRequested:
      return TPark::Up;
    default:
      return TPark::Asleep;
  }
}

bool TThread::AnnounceSleep() {
  uint32_t Expected = StateSuspendRequested;
  return FState.compare_exchange_strong(Expected, StateSleeping, std::memory_order_seq_cst);
}

bool TThread::TakeBackSleep() {
  uint32_t Expected = StateSleeping;
  return FState.compare_exchange_strong(Expected, StateSuspendRequested, std::memory_order_seq_cst);
}

void TThread::SleepAnnounced() { FutexWait(FState, StateSleeping); }

bool TThread::Suspended() const { return FState.load(std::memory_order_acquire) != StateRunning; }

bool TThread::Sleeping() const { return FState.load(std::memory_order_acquire) == StateSleeping; }

void TThread::Terminate() { FTerminated.store(true, std::memory_order_release); }

bool TThread::Terminated() const { return FTerminated.load(std::memory_order_acquire); }

void TThread::WaitFor() {
  if (FThread.joinable() && std::this_thread::get_id() != FThreadID) FThread.join();
}

bool TThread::Finished() const { return FFinished.load(std::memory_order_acquire); }

pthread_t TThread::Handle() const { return FHandle; }

std::thread::id TThread::ThreadID() const { return FThreadID; }
