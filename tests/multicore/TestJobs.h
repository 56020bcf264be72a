#pragma once
// Small job procedures and helpers shared by the runner's tests. Results are
// plain fields: the runner's hand-over must order them for the test thread.

#include <atomic>
#include <stdexcept>
#include <thread>

#include "multicore/uMultiCore.h"

struct alignas(64) TRunRecord {
  std::thread::id Id;
  int Runs = 0;
};

inline void RecordRun(void* Data) {
  auto* Record = static_cast<TRunRecord*>(Data);
  Record->Id = std::this_thread::get_id();
  ++Record->Runs;
}

inline void ThrowJob(void*) { throw std::runtime_error("job failed"); }

// A job that reports it started and then holds its worker until opened.
struct TGate {
  std::atomic<bool> Entered{false};
  std::atomic<bool> Open{false};
  void WaitEntered() {
    while (!Entered.load()) Entered.wait(false);
  }
  void Release() {
    Open.store(true);
    Open.notify_all();
  }
};

inline void GateJob(void* Data) {
  auto* Gate = static_cast<TGate*>(Data);
  Gate->Entered.store(true);
  Gate->Entered.notify_all();
  while (!Gate->Open.load()) Gate->Open.wait(false);
}

// Waits for a worker woken by hand to report done (no clock involved).
inline void WaitUntilDone(TMultiCoreThread& Worker) {
  while (Worker.IsBusy()) std::this_thread::yield();
}
