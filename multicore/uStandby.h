#pragma once
// How long a pool's parked workers stay up (stand by) before they sleep in
// the kernel: one per manager, written by the manager's thread, read by its
// workers (the worker's states and hand-overs: uMultiCore.h).
//
// A parked worker stands by
// - after back-to-back batches: the manager saw this batch follow the last
//   within SpinAfterBatchNs, so the workers stand by for that long past the
//   batch's end (or past their own arrival while the batch is still out);
//   the bound is small against a paced frame's 16 ms, which never has it;
// - after a wake-ahead, until a little after the announced batch is due
//   (never more than MaxStandbyNs from the announcement): the workers were
//   brought out of the kernel ahead of it.
// Else, and once that time has passed without a batch, it sleeps, so a pool
// that stands still costs nothing after at most MaxStandbyNs. While the
// machine is crowded (more runnable threads than CPUs, counting this pool's
// sleepers as wanting to run) there is no stand-by after a batch: a polling
// worker would take the CPU of someone, perhaps of a worker of its own pool
// that was preempted; nor are the sleepers roused ahead of a batch, which
// then pays its wake-ups as it would without a wake-ahead.

#include <atomic>
#include <cstdint>

// The monotonic clock in nanoseconds (std::chrono::steady_clock's).
int64_t StandbyClockNs();

// One spin-wait hint to the processor (x86 pause).
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

class TMultiCoreStandby {
public:
  // The longest stand-by after a batch: small against a paced frame's gap
  // (16 ms), long enough to span a back-to-back caller's work between two
  // batches.
  static constexpr int64_t SpinAfterBatchNs = 200'000;
  // A wake-ahead's stand-by: a few wake-up latencies beyond the lead, so
  // that a frame a little late still finds its workers awake, and never
  // more than this. A frame later still (or never drawn) costs this long.
  static constexpr int64_t MaxStandbyNs = 2'000'000;
  // A wake-ahead's stand-by past the batch's due time, beyond twice the
  // wake-up latency: the frame loop records its scene after the pace.
  static constexpr int64_t WakeAheadSlackNs = 100'000;
  // Wake-up latency assumed until one has been measured.
  static constexpr int64_t FirstLatencyGuessNs = 100'000;
  // How often the crowding is looked at again.
  static constexpr int64_t CrowdingCheckNs = 4'000'000;

  // ---- The manager's side ------------------------------------------------
  void SetPoolSize(int32_t Workers);
  // A batch goes out (every worker is resumed); workers that finish early
  // stand by for SpinNs past their arrival until EndBatch.
  void BeginBatch(int64_t NowNs, int64_t SpinNs);
  // Every worker of the batch is parked: the stand-by runs to Now + the
  // batch's spin.
  void EndBatch(int64_t NowNs);
  // A batch is expected soon: stand by until Until (only raises the time).
  void StandByUntil(int64_t UntilNs);
  // Sleepers are about to be woken (a dispatch or a wake-ahead): the wake-up
  // latency is measured from here.
  void StartWakeRound(int64_t NowNs);
  // The estimated time from the start of a wake round until its last worker
  // runs, folded from the rounds measured so far.
  int64_t WakeLatencyNs();
  // A wake-ahead for a batch due at BatchAtNs was asked for at NowNs (only
  // the first ask of a batch counts) / the batch went out at NowNs. Folded
  // in at the batch, slowly both ways (one frame held up says little):
  // - how late the batch came after its announced time: how long a
  //   wake-ahead's stand-by must last;
  // - how far the caller's sleep overran the rouse time it was given;
  // - how long the caller took from the end of its wait to the batch (a
  //   frame loop records its scene after its pace).
  // The lead follows from these (LeadNs).
  void NoteAnnounced(int64_t BatchAtNs, int64_t NowNs);
  void NoteBatchAfterAnnounced(int64_t NowNs);
  // The estimated time from an announced batch time to its dispatch.
  int64_t LatenessNs() const { return FLateness; }
  // How long before the announced time the caller should rouse the
  // sleepers so that they are up a little (an eighth of the wake-up
  // latency) before the batch. 0 where the caller's own time from the end
  // of its wait to the batch covers a wake-up: it rouses at the wait's end.
  // Else at least its sleeps' overrun and a margin: a rouse that falls past
  // the due time comes only at the wait's end, too late.
  int64_t LeadNs();
  // A caller past the announced time (its lead was 0, or its sleep overran
  // the rouse time): whether rousing now still pays, i.e. the batch is
  // expected within about two wake-ups. Else the sleepers are left alone:
  // they would only poll until the batch, which then wakes them itself.
  bool RouseStillPays(int64_t NowNs, int64_t BatchAtNs);
  bool Crowded() const { return FCrowded.load(std::memory_order_relaxed); }

  // ---- A worker's side ----------------------------------------------------
  // Whether a worker that reached its suspension point at ArrivedNs should
  // still stand by at NowNs.
  bool KeepAwake(int64_t ArrivedNs, int64_t NowNs) const;
  // Whether a stand-by time (a wake-ahead, or the spin after a batch) still
  // runs at NowNs: the second look of a worker that has announced its sleep.
  bool AwakeUntilLater(int64_t NowNs) const;
  // The worker goes to sleep in the kernel / has come out of it.
  void NoteAsleep() { FAsleep.fetch_add(1, std::memory_order_relaxed); }
  void NoteAwake(int64_t NowNs);
  // Looks at the crowding again if the last look is old; one worker at a
  // time does (it is off the batch's path, at its suspension point).
  void RefreshCrowding(int64_t NowNs);

private:
  bool ReadCrowded(int32_t Asleep) const;

  // Written by the manager, polled by standing-by workers: one line.
  alignas(64) std::atomic<int64_t> FAwakeUntil{0};
  std::atomic<int64_t> FSpinNs{0};
  std::atomic<bool> FBatchOut{false};
  std::atomic<bool> FCrowded{false};
  // Written by workers.
  alignas(64) std::atomic<int64_t> FRoundStart{0};
  std::atomic<int64_t> FRoundLatency{0};  // the latest wake of the round
  std::atomic<int32_t> FAsleep{0};
  std::atomic<int64_t> FCrowdingCheckedAt{0};
  // The manager's own.
  alignas(64) int64_t FLatencyEstimate = 0;
  int64_t FAnnouncedAt = 0;  // 0: no wake-ahead since the last batch
  int64_t FAskedAt = 0;
  int64_t FLeadGiven = 0;    // the lead when the wake-ahead was asked for
  int64_t FLateness = 0;
  int64_t FOverrun = 0;
  int64_t FTail = 0;         // from the end of the caller's wait to the batch
  int32_t FPool = 1;
};
