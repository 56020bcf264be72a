/*
 * Drives TThread through small subclasses whose bodies leave traces: a run count, a stage, a pass
 * count or the id of the thread they ran on. A thread starts out suspended, so a test calls Resume
 * to let the body go and WaitFor to join it. The plain fields are read after WaitFor, while
 * progress of a live thread is followed through atomics. Tests spin on Sleeping or Suspended
 * rather than on a clock, so slow scheduling delays them without changing the result.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "multicore/uThread.h"

namespace {

class TProbeThread : public TThread {
public:
  explicit TProbeThread(std::atomic<int>& Runs) : Runs(Runs) {}
  std::atomic<int>& Runs;
  std::thread::id RanOn;
  pthread_t RanAs{};
  // The order matters: Terminate comes first so that a thread still waiting for its first Resume
  // wakes to find itself ended and skips the body. Joining here, in the derived destructor, keeps
  // the fields Execute writes alive until the thread is done.
  ~TProbeThread() override {
    Terminate();
    Resume();
    WaitFor();
  }

protected:
  void Execute() override {
    RanOn = std::this_thread::get_id();
    RanAs = pthread_self();
    ++Runs;
  }
};

TEST(TThreadTest, CreatedSuspendedAndDestroyedBeforeResumeNeverRunsItsBody) {
  std::atomic<int> Runs{0};
  {
    TProbeThread Thread(Runs);
    EXPECT_TRUE(Thread.Suspended());
    EXPECT_FALSE(Thread.Finished());
  }  // joined here
  EXPECT_EQ(Runs.load(), 0);
}

TEST(TThreadTest, ResumeRunsTheBodyOnItsOwnThreadAndWaitForJoins) {
  std::atomic<int> Runs{0};
  TProbeThread Thread(Runs);
  Thread.Resume();
  Thread.WaitFor();
  EXPECT_TRUE(Thread.Finished());
  EXPECT_EQ(Thread.Runs.load(), 1);
  EXPECT_EQ(Thread.RanOn, Thread.ThreadID());
  EXPECT_NE(Thread.RanOn, std::this_thread::get_id());
  EXPECT_TRUE(pthread_equal(Thread.RanAs, Thread.Handle()));
  Thread.WaitFor();  // a second wait is harmless
}

class TSelfSuspendingThread : public TThread {
public:
  std::atomic<int> Stage{0};
  ~TSelfSuspendingThread() override {
    Terminate();
    Resume();
    WaitFor();
  }

protected:
  void Execute() override {
    Stage.store(1);
    Stage.notify_all();
    // Called on its own thread, this blocks right here, so stage 2 is stored after the next
    // Resume.
    Suspend();
    Stage.store(2);
  }
};

TEST(TThreadTest, SuspendedThreadRunsNothingUntilResumed) {
  TSelfSuspendingThread Thread;
  Thread.Resume();
  while (Thread.Stage.load() == 0) Thread.Stage.wait(0);
  // It suspends itself right after stage 1; wait until that is visible.
  while (!Thread.Suspended()) std::this_thread::yield();
  EXPECT_EQ(Thread.Stage.load(), 1);
  Thread.Resume();
  Thread.WaitFor();
  EXPECT_EQ(Thread.Stage.load(), 2);
}

class TSuspendPointThread : public TThread {
public:
  std::atomic<int> Passes{0};
  ~TSuspendPointThread() override {
    Terminate();
    Resume();
    WaitFor();
  }
  std::atomic<bool> Blocked{false};

protected:
  void Execute() override {
    while (!Terminated()) {
      // Blocked is stored before the pass is counted, so whoever sees a pass made after a
      // suspension also sees Blocked set.
      if (WaitWhileSuspended()) Blocked.store(true);
      Passes.fetch_add(1);
      std::this_thread::yield();
    }
  }
};

TEST(TThreadTest, SuspendFromAnotherThreadReadsSuspendedAtOnceAndBlocksTheThread) {
  TSuspendPointThread Thread;
  Thread.Resume();
  while (Thread.Passes.load() == 0) std::this_thread::yield();
  Thread.Suspend();
  EXPECT_TRUE(Thread.Suspended());
  // It reaches its suspension point by itself and then runs no further pass.
  while (!Thread.Sleeping()) std::this_thread::yield();
  // Read once the thread sleeps; taken straight after Suspend, the count could still grow by a
  // pass already under way.
  const int Before = Thread.Passes.load();
  for (int i = 0; i < 100; ++i) std::this_thread::yield();
  EXPECT_EQ(Thread.Passes.load(), Before);
  EXPECT_TRUE(Thread.Suspended());
  Thread.Resume();
  EXPECT_FALSE(Thread.Suspended());
  while (Thread.Passes.load() == Before) std::this_thread::yield();
  EXPECT_TRUE(Thread.Blocked.load());
}

TEST(TThreadTest, RousingASleeperThatDoesNotStandByPutsItBackToSleepRunningNothing) {
  // Before its first Resume (the creation's wait) and at a plain suspension
  // point alike, a rouse is not a resume: the thread sleeps again.
  std::atomic<int> Runs{0};
  TProbeThread Fresh(Runs);
  while (!Fresh.Sleeping()) std::this_thread::yield();
  TSuspendPointThread Parked;
  Parked.Resume();
  while (Parked.Passes.load() == 0) std::this_thread::yield();
  Parked.Suspend();
  while (!Parked.Sleeping()) std::this_thread::yield();
  const int Passes = Parked.Passes.load();
  for (TThread* Thread : {static_cast<TThread*>(&Fresh), static_cast<TThread*>(&Parked)}) {
    for (int Round = 0; Round < 20; ++Round) {
      ASSERT_TRUE(Thread->Rouse()) << "round " << Round;  // it slept: a call must follow
      Thread->Kick();
      EXPECT_TRUE(Thread->Suspended());
      while (!Thread->Sleeping()) std::this_thread::yield();
    }
  }
  EXPECT_EQ(Runs.load(), 0);
  EXPECT_EQ(Parked.Passes.load(), Passes);
  // The rouses must not have used up the first start: one real Resume still runs the body, taking
  // Runs from 0 to 1.
  Fresh.Resume();
  Fresh.WaitFor();
  EXPECT_EQ(Runs.load(), 1);
}

class TThrowingThread : public TThread {
public:
  ~TThrowingThread() override { WaitFor(); }

protected:
  // An exception that escapes a thread's start function ends the whole process through
  // std::terminate, so reaching the test's last check shows it was caught on the way out.
  void Execute() override { throw std::runtime_error("body failed"); }
};

TEST(TThreadTest, ExceptionLeavingTheBodyEndsTheThreadQuietly) {
  TThrowingThread Thread;
  Thread.Resume();
  Thread.WaitFor();
  EXPECT_TRUE(Thread.Finished());
}

}  // namespace
