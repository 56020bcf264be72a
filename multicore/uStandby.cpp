#include "multicore/uStandby.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

int64_t StandbyClockNs() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

void TMultiCoreStandby::SetPoolSize(int32_t Workers) { FPool = std::max(Workers, 1); }

void TMultiCoreStandby::BeginBatch(int64_t NowNs, int64_t SpinNs) {
  // Only a crowded machine is looked at from here: nobody stands by then,
  // so no worker would notice it has emptied.
  if (Crowded()) RefreshCrowding(NowNs);
  FSpinNs.store(Crowded() ? 0 : SpinNs, std::memory_order_relaxed);
  // A wake-ahead has done its work once the batch is out; its time must not
  // keep the workers up after a batch shorter than it.
  FAwakeUntil.store(0, std::memory_order_seq_cst);
  FBatchOut.store(true, std::memory_order_release);
}

void TMultiCoreStandby::EndBatch(int64_t NowNs) {
  const int64_t Spin = FSpinNs.load(std::memory_order_relaxed);
  if (Spin > 0) StandByUntil(NowNs + Spin);
  FBatchOut.store(false, std::memory_order_release);
}

void TMultiCoreStandby::StandByUntil(int64_t UntilNs) {
  // Sequentially consistent, against a worker that announces its sleep and
  // then looks here once more (TMultiCoreThread::WaitForBatch): either it sees the
  // new time, or the manager's rouse that follows sees it asleep.
  if (UntilNs > FAwakeUntil.load(std::memory_order_relaxed)) FAwakeUntil.store(UntilNs, std::memory_order_seq_cst);
}

void TMultiCoreStandby::StartWakeRound(int64_t NowNs) { FRoundStart.store(NowNs, std::memory_order_release); }

int64_t TMultiCoreStandby::WakeLatencyNs() {
  const int64_t Sample = FRoundLatency.exchange(0, std::memory_order_acq_rel);
  if (Sample > 0) {
    // Quick to rise, slow to fall: a lead that falls short costs the frame
    // its wake-ups, one a little long only a short stand-by.
    if (FLatencyEstimate == 0 || Sample > FLatencyEstimate)
      FLatencyEstimate = FLatencyEstimate == 0 ? Sample : (FLatencyEstimate + Sample) / 2;
    else
      FLatencyEstimate -= (FLatencyEstimate - Sample) / 8;
  }
  return FLatencyEstimate > 0 ? FLatencyEstimate : FirstLatencyGuessNs;
}

void TMultiCoreStandby::NoteAnnounced(int64_t BatchAtNs, int64_t NowNs) {
  // A second ask for the same batch changes nothing; one for another batch
  // (the last was never dispatched) starts again.
  if (BatchAtNs == FAnnouncedAt) return;
  FLeadGiven = LeadNs();
  FAnnouncedAt = BatchAtNs;
  FAskedAt = NowNs;
}

namespace {
void Fold(int64_t& Estimate, int64_t Sample) {
  Estimate += (std::clamp<int64_t>(Sample, 0, TMultiCoreStandby::MaxStandbyNs) - Estimate) / 8;
}
}  // namespace

void TMultiCoreStandby::NoteBatchAfterAnnounced(int64_t NowNs) {
  if (FAnnouncedAt == 0) return;
  const int64_t Late = NowNs - FAnnouncedAt;
  Fold(FLateness, Late);
  Fold(FOverrun, FAskedAt - (FAnnouncedAt - FLeadGiven));
  // Asked at or after the due time: at the end of the caller's wait. Asked
  // before it: the wait then ran to the due time and overran it as the
  // sleep to the rouse time did.
  Fold(FTail, FAskedAt >= FAnnouncedAt ? NowNs - FAskedAt : Late - FOverrun);
  FAnnouncedAt = 0;
}

int64_t TMultiCoreStandby::LeadNs() {
  // A rouse too late costs the batch the rest of a wake-up, one too early
  // only that much polling: aim a little past the latency.
  const int64_t Wanted = WakeLatencyNs() * 9 / 8;
  if (FTail >= Wanted) return 0;
  const int64_t InsideTheWait = FOverrun + FOverrun / 4 + 5'000;
  return std::min(std::max(Wanted - FTail, InsideTheWait), MaxStandbyNs / 2);
}

bool TMultiCoreStandby::RouseStillPays(int64_t NowNs, int64_t BatchAtNs) {
  const int64_t Left = BatchAtNs + FLateness - NowNs;
  return Left <= 2 * WakeLatencyNs() + WakeAheadSlackNs;
}

bool TMultiCoreStandby::KeepAwake(int64_t ArrivedNs, int64_t NowNs) const {
  if (NowNs < FAwakeUntil.load(std::memory_order_seq_cst)) return true;
  if (!FBatchOut.load(std::memory_order_acquire)) return false;
  return NowNs < ArrivedNs + FSpinNs.load(std::memory_order_relaxed);
}

bool TMultiCoreStandby::AwakeUntilLater(int64_t NowNs) const {
  return NowNs < FAwakeUntil.load(std::memory_order_seq_cst);
}

void TMultiCoreStandby::NoteAwake(int64_t NowNs) {
  FAsleep.fetch_sub(1, std::memory_order_relaxed);
  const int64_t Latency = NowNs - FRoundStart.load(std::memory_order_acquire);
  // A spurious return from the kernel long after any round says nothing.
  if (Latency <= 0 || Latency > MaxStandbyNs) return;
  int64_t Seen = FRoundLatency.load(std::memory_order_relaxed);
  while (Latency > Seen && !FRoundLatency.compare_exchange_weak(Seen, Latency, std::memory_order_acq_rel)) {
  }
}

void TMultiCoreStandby::RefreshCrowding(int64_t NowNs) {
  int64_t Checked = FCrowdingCheckedAt.load(std::memory_order_relaxed);
  if (NowNs - Checked < CrowdingCheckNs) return;
  if (!FCrowdingCheckedAt.compare_exchange_strong(Checked, NowNs, std::memory_order_relaxed)) return;
  FCrowded.store(ReadCrowded(FAsleep.load(std::memory_order_relaxed)), std::memory_order_relaxed);
}

bool TMultiCoreStandby::ReadCrowded(int32_t Asleep) const {
  // The fourth field of /proc/loadavg: runnable threads now / all threads.
  const int File = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (File < 0) return false;
  char Text[128];
  const ssize_t Got = ::read(File, Text, sizeof Text - 1);
  ::close(File);
  if (Got <= 0) return false;
  Text[Got] = '\0';
  double Loads[3];
  long Runnable = 0;
  if (std::sscanf(Text, "%lf %lf %lf %ld/", &Loads[0], &Loads[1], &Loads[2], &Runnable) != 4) return false;
  const long Cpus = sysconf(_SC_NPROCESSORS_ONLN);
  if (Cpus <= 0) return false;
  // Every runnable thread that is not one of this pool's awake workers wants
  // a CPU the pool does not use; the manager's own thread is one of them.
  const long Others = Runnable - (FPool - Asleep);
  return Others > std::max<long>(Cpus - FPool, 1);
}
