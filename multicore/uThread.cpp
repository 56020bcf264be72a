#include "multicore/uThread.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The futex calls themselves rather than std::atomic::wait/notify: the
// library's wait spins and yields for a while before it sleeps, and its
// notify makes the system call whenever anyone waits on a word sharing its
// table slot. A parked worker should sleep at once, and a wake-up should be
// one call, made only for a thread that really sleeps.
void FutexWait(std::atomic<uint32_t>& Word, uint32_t Expected) {
  // Returns at once if Word no longer holds Expected; the caller re-checks.
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&Word), FUTEX_WAIT_PRIVATE, Expected, nullptr, nullptr, 0);
}

void FutexWakeOne(std::atomic<uint32_t>& Word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&Word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

}  // namespace

TThread::TThread() : FState(StateSuspendRequested) {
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
