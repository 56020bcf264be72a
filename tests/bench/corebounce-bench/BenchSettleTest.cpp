// A block of frames starts only once the threads of the block before have
// gone to sleep: an OpenMP team spinning on after its last region shared the
// next engine's CPUs and made it look slower than it was.
#include "uBenchSettle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

TEST(BenchSettle, TheStateIsTheFieldAfterTheLastParenthesis) {
  struct TCase {
    const char* Line;
    char State;
  };
  for (const TCase C : {
           TCase{"4242 (corebounce-ben) S 1 4242 4242 0 -1", 'S'},
           TCase{"4243 (omp) R 1 4242", 'R'},
           TCase{"4244 (a) R (b) D 1 4242", 'D'},  // a name that holds ") R ("
           TCase{"4245 () S 1", 'S'},
           TCase{"4246 (no closing parenthesis R 1", '?'},
           TCase{"4247 (cut)", '?'},
           TCase{"", '?'},
       })
    EXPECT_EQ(TaskStateOf(C.Line), C.State) << C.Line;
}

// A thread that spins until told to stop, notes that it stopped spinning,
// then sleeps until it is let go.
class TSpinner {
public:
  TSpinner() : FThread([this] { Run(); }) {
    while (!FSpinning.load())
      std::this_thread::yield();
  }
  ~TSpinner() {
    StopSpinning();
    {
      std::lock_guard<std::mutex> Lock(FMutex);
      FLetGo = true;
    }
    FWake.notify_one();
    FThread.join();
  }
  void StopSpinning() { FStop.store(true); }
  bool StoppedSpinning() const { return FStopped.load(); }

private:
  void Run() {
    FSpinning.store(true);
    while (!FStop.load()) {
    }
    FStopped.store(true);
    std::unique_lock<std::mutex> Lock(FMutex);
    FWake.wait(Lock, [this] { return FLetGo; });
  }

  std::atomic<bool> FSpinning{false}, FStop{false}, FStopped{false};
  std::mutex FMutex;
  std::condition_variable FWake;
  bool FLetGo = false;
  std::thread FThread;
};

TEST(BenchSettle, ReturnsOnlyOnceTheSpinnerSleeps) {
  TSpinner Spinner;
  std::thread Stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Spinner.StopSpinning();
  });
  EXPECT_TRUE(WaitForOtherThreadsToSleep(std::chrono::seconds(30)));
  EXPECT_TRUE(Spinner.StoppedSpinning());
  Stopper.join();
}

TEST(BenchSettle, GivesUpOnAThreadThatSpinsOn) {
  TSpinner Spinner;
  EXPECT_FALSE(WaitForOtherThreadsToSleep(std::chrono::milliseconds(50)));
  EXPECT_FALSE(Spinner.StoppedSpinning());
}

}  // namespace
