#pragma once
// Threads that spin, each wanting a whole CPU, from construction until they
// are destroyed: a crowded machine, or running threads whose CPU time is
// read while they run.

#include <pthread.h>

#include <atomic>
#include <thread>
#include <vector>

class TSpinningThreads {
public:
  explicit TSpinningThreads(unsigned Count) {
    for (unsigned i = 0; i < Count; ++i)
      FThreads.emplace_back([this] {
        while (!FStop.load(std::memory_order_relaxed)) {
        }
      });
  }
  ~TSpinningThreads() {
    FStop.store(true);
    for (std::thread& Thread : FThreads)
      Thread.join();
  }
  TSpinningThreads(const TSpinningThreads&) = delete;
  TSpinningThreads& operator=(const TSpinningThreads&) = delete;

  std::vector<pthread_t> Handles() {
    std::vector<pthread_t> Handles;
    for (std::thread& Thread : FThreads)
      Handles.push_back(Thread.native_handle());
    return Handles;
  }

private:
  std::atomic<bool> FStop{false};
  std::vector<std::thread> FThreads;
};
