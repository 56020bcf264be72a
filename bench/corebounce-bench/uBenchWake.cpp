#include "uBenchWake.h"

#include "report/uReportStats.h"
#include "multicore/uFutex.h"
#include "multicore/uProcessorPlan.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

constexpr int32_t MaxSleepers = 8;
constexpr int32_t Rounds = 101;
constexpr auto RoundGap = std::chrono::milliseconds(2);

// One sleeping thread. Gate is the futex word the waker bumps; Ran is the
// last gate value the sleeper saw after waking (written after it ran).
struct alignas(64) TSleeper {
  std::atomic<uint32_t> Gate{0};
  std::atomic<uint32_t> Ran{0};
  std::atomic<bool> Stop{false};
  std::thread Thread;

  void Run() {
    uint32_t Seen = 0;
    for (;;) {
      // Sleep until the gate moves on from what this thread last saw.
      while (Gate.load(std::memory_order_acquire) == Seen)
        FutexWait(Gate, Seen);
      Seen = Gate.load(std::memory_order_acquire);
      if (Stop.load(std::memory_order_acquire))
        return;
      Ran.store(Seen, std::memory_order_release);
    }
  }
  // Bumps the gate and wakes the thread; returns the value it will report.
  uint32_t Wake() {
    const uint32_t Next = Gate.fetch_add(1, std::memory_order_acq_rel) + 1;
    FutexWakeOne(Gate);
    return Next;
  }
};

// The CPUs this process may run on, lowest first.
std::vector<int32_t> AllowedProcessors() {
  const TProcessorMask Mask = ProcessAffinity();
  std::vector<int32_t> Cpus;
  for (size_t c = 0; c < Mask.size(); ++c)
    if (Mask.test(c))
      Cpus.push_back(int32_t(c));
  return Cpus;
}

// Wakes sleepers First .. First+Count-1 one after another; microseconds
// until the last of them was seen running.
double WakeRound(std::vector<std::unique_ptr<TSleeper>>& Sleepers, int32_t First, int32_t Count) {
  uint32_t Expected[MaxSleepers] = {};
  const TClock::time_point Start = TClock::now();
  for (int32_t i = 0; i < Count; ++i)
    Expected[i] = Sleepers[size_t(First + i)]->Wake();
  for (int32_t i = 0; i < Count; ++i)
    while (Sleepers[size_t(First + i)]->Ran.load(std::memory_order_acquire) != Expected[i])
      ;  // spin: a sleep here would add its own wake-up to the figure
  return std::chrono::duration<double, std::micro>(TClock::now() - Start).count();
}

void StopSleepers(std::vector<std::unique_ptr<TSleeper>>& Sleepers) {
  for (auto& S : Sleepers) {
    if (!S->Thread.joinable())
      continue;
    S->Stop.store(true, std::memory_order_release);
    S->Wake();
    S->Thread.join();
  }
}

}  // namespace

TWakeFloor MeasureWakeFloor(int32_t Usable, bool Pin) {
  TWakeFloor Floor;
  Floor.Threads = std::clamp(Usable, 1, MaxSleepers);
  std::vector<std::unique_ptr<TSleeper>> Sleepers;
  const std::vector<int32_t> Cpus = AllowedProcessors();
  try {
    for (int32_t i = 0; i < Floor.Threads; ++i) {
      Sleepers.push_back(std::make_unique<TSleeper>());
      TSleeper& S = *Sleepers.back();
      S.Thread = std::thread([&S] { S.Run(); });
      if (Pin && !Cpus.empty())
        ApplyProcessor(S.Thread.native_handle(), Cpus[size_t(i + 1) % Cpus.size()], true, {});
    }
  } catch (...) {
    // A refused thread: those started are stopped and joined, since a
    // joinable std::thread destroyed would end the process.
    StopSleepers(Sleepers);
    throw;
  }
  // The two measurements take turns, round by round; the single wake-up
  // goes to each sleeper in turn.
  std::vector<double> One, Sequence;
  for (int32_t r = 0; r <= Rounds; ++r) {
    std::this_thread::sleep_for(RoundGap);
    const double OneUs = WakeRound(Sleepers, r % Floor.Threads, 1);
    std::this_thread::sleep_for(RoundGap);
    const double SequenceUs = WakeRound(Sleepers, 0, Floor.Threads);
    if (r > 0) {  // the first round starts the threads' caches and placement
      One.push_back(OneUs);
      Sequence.push_back(SequenceUs);
    }
  }
  StopSleepers(Sleepers);
  Floor.OneUs = Summarize(One).Median;
  Floor.SequenceUs = Summarize(Sequence).Median;
  return Floor;
}
