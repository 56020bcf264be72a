#pragma once
// Turns a hang into a failure: the test calls Beat() as it makes progress,
// and if no beat comes for the limit, the watchdog prints what was running
// and aborts the process. The limit is generous (sanitizer builds on a
// small shared machine are slow); only a real hang reaches it.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

class TWatchdog {
public:
  explicit TWatchdog(std::chrono::seconds Limit) : FLimit(Limit), FThread([this] { Watch(); }) {}
  ~TWatchdog() {
    {
      std::lock_guard<std::mutex> Guard(FMutex);
      FStop = true;
    }
    FWake.notify_one();
    FThread.join();
  }
  TWatchdog(const TWatchdog&) = delete;
  TWatchdog& operator=(const TWatchdog&) = delete;

  void Beat(std::string What) {
    {
      std::lock_guard<std::mutex> Guard(FMutex);
      FWhat = std::move(What);
      ++FBeats;
    }
    FWake.notify_one();
  }

  // From the limit in the environment variable Name, in seconds, or Default.
  static std::chrono::seconds LimitFrom(const char* Name, int Default) {
    const char* Value = std::getenv(Name);
    const int Seconds = Value != nullptr ? std::atoi(Value) : 0;
    return std::chrono::seconds(Seconds > 0 ? Seconds : Default);
  }

private:
  void Watch() {
    std::unique_lock<std::mutex> Lock(FMutex);
    while (!FStop) {
      const unsigned long long Seen = FBeats;
      if (!FWake.wait_for(Lock, FLimit, [&] { return FStop || FBeats != Seen; })) {
        std::fprintf(stderr, "watchdog: no progress for %lld s while: %s\n",
                     static_cast<long long>(FLimit.count()), FWhat.c_str());
        std::fflush(stderr);
        std::abort();
      }
    }
  }

  std::chrono::seconds FLimit;
  std::mutex FMutex;
  std::condition_variable FWake;
  std::string FWhat = "starting";
  unsigned long long FBeats = 0;
  bool FStop = false;
  std::thread FThread;
};
