#pragma once
// A small thread class in the spirit of a classic TThread, over std::thread.
//
// Linux cannot stop another thread from outside, so Suspend() is a request
// that the thread honours at its next suspension point (WaitWhileSuspended,
// called from Execute). A suspended thread blocks there on a futex and uses
// no CPU until Resume(). A thread created suspended does not enter Execute
// before its first Resume().

#include <atomic>
#include <cstdint>
#include <pthread.h>
#include <thread>

// Tests stand in for a system that refuses a thread with this: when set, it
// is called on the creating thread before each thread is started, and what
// it throws comes out of the constructor as std::thread's own refusal would.
using TThreadStartCheck = void (*)();
void SetThreadStartCheck(TThreadStartCheck Check);  // nullptr: none

class TThread {
public:
  // Always created suspended: Execute is virtual, so the thread may enter it
  // only once the derived object is complete (call Resume then). Throws
  // std::system_error when the system refuses the thread (a pids limit,
  // RLIMIT_NPROC, memory); nothing is left running then.
  TThread();
  // Asks the thread to stop, resumes it and joins it. A class whose Execute
  // runs a loop must stop and join (Terminate, Resume, WaitFor) in its own
  // destructor, while its Execute still exists.
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  void Resume();
  // Resume in two steps, so that one caller can resume several threads and
  // share out the wake-up calls (each one costs microseconds): the thread
  // reads as resumed at once; when this returns true it still sleeps in the
  // kernel, and Kick() must follow.
  bool MarkResumed();
  void Kick();
  // From another thread: the thread reads as suspended at once and blocks at
  // its next suspension point. From the thread itself: blocks right away.
  void Suspend();
  // Brings a suspended thread that sleeps in the kernel back to user space
  // without resuming it: it still reads as suspended and runs nothing, but
  // a Resume soon after needs no wake-up call. True when it slept: Kick()
  // must follow. Only a thread whose own suspension point looks for it
  // (see ParkState) stays up; WaitWhileSuspended goes back to sleep.
  bool Rouse();
  bool Suspended() const;
  // True once the thread has reached its suspension point and sleeps there.
  bool Sleeping() const;

  void Terminate();
  bool Terminated() const;

  // Joins the thread (once); harmless when already joined, never self-joins.
  void WaitFor();
  // True once Execute has returned or an exception left it.
  bool Finished() const;

  pthread_t Handle() const;
  std::thread::id ThreadID() const;

protected:
  virtual void Execute() = 0;
  // Blocks while a Suspend() is pending; true when it did block.
  bool WaitWhileSuspended();

  // A suspension point in steps, for a thread that stays up for a while
  // before it sleeps (a worker standing by). The states of the word:
  //   running         not suspended;
  //   suspended, up   a Suspend() or a Rouse() is pending and the thread is
  //                   in user space: it polls the word and runs nothing;
  //   sleeping        announced, and asleep in the kernel (or on its way).
  // A Resume that finds "up" is one store the thread sees at its next poll;
  // one that finds "sleeping" needs the wake-up call. Announcing and taking
  // back are compare-exchanges on the same word as Resume and Rouse, so
  // whichever lands first decides and the other sees it: no wake-up is lost.
  enum class TPark : uint8_t { Running, Up, Asleep };
  TPark ParkState() const;
  // up -> sleeping; false when a Resume came first.
  bool AnnounceSleep();
  // sleeping -> up; false when a Resume or a Rouse came first.
  bool TakeBackSleep();
  // Sleeps in the kernel while the word says sleeping; may return at once
  // or spuriously, so the caller looks at ParkState again.
  void SleepAnnounced();

private:
  enum : uint32_t { StateRunning = 0, StateSuspendRequested = 1, StateSleeping = 2 };

  void ThreadProc();

  // The suspend state is touched by both sides on every hand-over; keep it off
  // the lines of neighbouring objects.
  alignas(64) std::atomic<uint32_t> FState;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  std::thread FThread;
  std::thread::id FThreadID;
  pthread_t FHandle{};
};
