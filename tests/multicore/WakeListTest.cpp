// The shared wake-up calls: a thread marked resumed while it sleeps stays
// asleep until it is kicked, and helpers working one list at once wake every
// listed thread exactly once.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ProcessThreads.h"
#include "multicore/uThread.h"
#include "multicore/uWakeList.h"

namespace {

// Counts its passes; suspends itself after each one.
class TSleeper : public TThread {
public:
  std::atomic<int> Passes{0};
  std::atomic<pid_t> Tid{0};
  ~TSleeper() override {
    Terminate();
    Resume();
    WaitFor();
  }
  // Waits until the thread sleeps in the kernel after its latest pass.
  void WaitAsleep(int AfterPasses) const {
    while (Passes.load() < AfterPasses || !Sleeping()) std::this_thread::yield();
  }

protected:
  void Execute() override {
    Tid.store(pid_t(syscall(SYS_gettid)));
    while (!Terminated()) {
      Passes.fetch_add(1);
      Suspend();
    }
  }
};

TEST(WakeList, MarkedResumedSleeperRunsOnlyOnceKicked) {
  TSleeper Thread;
  Thread.Resume();
  Thread.WaitAsleep(1);
  // Marked while it is still on its way into the kernel, it would see the
  // change and carry on by itself; wait until it really blocks there.
  while (!BlockedInKernel(Thread.Tid.load())) std::this_thread::yield();
  ASSERT_TRUE(Thread.MarkResumed());  // it slept: a wake-up call is needed
  EXPECT_FALSE(Thread.Suspended());
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  EXPECT_EQ(Thread.Passes.load(), 1);
  Thread.Kick();
  Thread.WaitAsleep(2);
  EXPECT_EQ(Thread.Passes.load(), 2);
}

// Runs until stopped, honouring suspend requests between passes.
class TRunner : public TThread {
public:
  ~TRunner() override {
    Terminate();
    Resume();
    WaitFor();
  }

protected:
  void Execute() override {
    while (!Terminated()) {
      WaitWhileSuspended();
      std::this_thread::yield();
    }
  }
};

TEST(WakeList, ThreadThatIsNotAsleepNeedsNoKick) {
  TRunner Thread;
  Thread.Resume();
  EXPECT_FALSE(Thread.MarkResumed());
  Thread.Suspend();  // requested, but asleep only once it gets there
  while (!Thread.Sleeping()) std::this_thread::yield();
  EXPECT_TRUE(Thread.MarkResumed());
  Thread.Kick();
}

TEST(WakeList, HelpersWakeEveryListedThreadOnce) {
  constexpr int Threads = 12, Helpers = 4, Rounds = 200;
  std::vector<std::unique_ptr<TSleeper>> Sleepers;
  for (int i = 0; i < Threads; ++i) {
    Sleepers.push_back(std::make_unique<TSleeper>());
    Sleepers.back()->Resume();
  }
  TMultiCoreWakeList List(Threads);
  for (int Round = 1; Round <= Rounds; ++Round) {
    for (auto& S : Sleepers) S->WaitAsleep(Round);
    List.Clear();
    for (auto& S : Sleepers)
      if (S->MarkResumed()) List.Add(S.get());
    ASSERT_EQ(List.Count(), Threads);
    List.Publish();
    std::vector<std::thread> Help;
    for (int h = 0; h < Helpers; ++h) Help.emplace_back([&] { List.Help(); });
    List.Help();
    for (auto& H : Help) H.join();
  }
  for (auto& S : Sleepers) {
    S->WaitAsleep(Rounds + 1);
    EXPECT_EQ(S->Passes.load(), Rounds + 1);
  }
}

}  // namespace
