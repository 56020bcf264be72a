/*
 * Runs a load from the calling thread, the manager: it sets up the workers, then plans, runs and
 * collects one batch after another until a stop request, an error or the deadline, and finally
 * totals the run. Workers report through the batch's tickets, which are read once WaitAll has
 * returned and before the next batch is planned. Collecting turns tickets into running totals in
 * the caller's TLoadResults; a sample is the difference between those totals and the copies kept
 * from the sample before. The self-test and the telemetry ride along in the same steps when the
 * settings ask for them.
 */
#include "load/uLoadRun.h"

#include "load/uLoadBatch.h"
#include "load/uLoadJob.h"
#include "load/uLoadPinning.h"
#include "load/uLoadPlan.h"
#include "load/uLoadScene.h"
#include "load/uLoadSensors.h"

#include "report/uReportText.h"
#include "multicore/uMultiCore.h"

#include <dirent.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

namespace {

constexpr double NsPerSecond = 1e9;
// The manager looks this long after the period's end: a worker finishing
// its last round is then mostly done, and one resting wakes at the end.
constexpr int64_t LoadLookLateNs = 100'000;
constexpr int64_t LoadSleepSliceNs = 10'000'000;

double Seconds(int64_t Ns) { return double(Ns) / NsPerSecond; }

// The clock counts up from the thread's start, so callers subtract two readings to get a span. A
// clock that cannot be read gives 0.
double ThreadCpuSeconds(clockid_t Clock) {
  timespec Used{};
  if (clock_gettime(Clock, &Used) != 0)
    return 0;
  return double(Used.tv_sec) + double(Used.tv_nsec) / NsPerSecond;
}

// This process's threads named as workers (NameWorkers); -1 if /proc cannot tell.
int32_t WorkerThreadsLeft() {
  DIR* Tasks = opendir("/proc/self/task");
  if (Tasks == nullptr)
    return -1;
  int32_t Count = 0;
  while (const dirent* Entry = readdir(Tasks)) {
    if (Entry->d_name[0] == '.')
      continue;
    // The comm file holds the thread's name. A thread that ends between the directory read and
    // this open leaves nothing to read and is not counted.
    std::ifstream Comm(Cat("/proc/self/task/", Entry->d_name, "/comm"));
    std::string Name;
    if (std::getline(Comm, Name) && Name.rfind(LoadWorkerNamePrefix, 0) == 0)
      ++Count;
  }
  closedir(Tasks);
  return Count;
}

// The manager's side of one run. Settings, stop flag, hooks and results are held by reference and
// must outlive the object.
class TLoadLoop {
public:
  TLoadLoop(const TLoadSettings& Settings, const std::atomic<bool>& Stop, const TLoadHooks& Hooks, TLoadResults& R)
      : FSettings(Settings), FStop(Stop), FHooks(Hooks), FResults(R), FLayout(PlanLayout(Settings.Threads)),
        FScene(FLayout, Settings.Level, Settings.Pattern, Settings.Seed),
        FJobs(FScene, FLayout, Stop, Settings.Verify) {}

  void Run();

private:
  void Start();
  void PlanBatch();
  void RunBatch();
  void Collect();
  void CompareBands();
  void Mismatch(const TLoadCheck& Check);
  void SelfTestVerdict(const TLoadMismatch& M, int64_t FoundNs);
  void MaybeSample(bool Final);
  void StartTelemetry();
  void TakeClocks();
  void SampleTelemetry(size_t Worker, double Span, const std::vector<std::optional<double>>& Steal,
                       TLoadCpuSample& S);
  void FinishTelemetry();
  bool Finished() const;
  void Finish();

  const TLoadSettings& FSettings;
  const std::atomic<bool>& FStop;
  const TLoadHooks& FHooks;
  TLoadResults& FResults;
  // The order of these members matters: they are initialised as declared, and the scene is built
  // from the layout, the batch from both.
  TLoadLayout FLayout;
  TLoadScene FScene;
  TLoadBatch FJobs;
  std::unique_ptr<TMultiCoreThreadManager> FManager;
  std::vector<clockid_t> FClocks;

  int64_t FStartNs = 0;
  int64_t FDeadlineNs = 0;  // 0: none
  uint64_t FBatch = 0;
  int64_t FFrameBase = 0;   // pictures before this batch
  std::vector<int64_t> FSlotRoundsDone;  // this batch's pictures of each slot
  // The self-test.
  bool FFlipPlanned = false;
  // Apart from FFlipPlanned, because a planned flip may not take place; this is set once the
  // ticket shows the time of the flip.
  bool FFlipDone = false;
  int32_t FFlipRole = -1;
  uint64_t FFlipBatch = 0;
  int64_t FFlipNs = 0;
  // Samples: the totals at the last sample.
  int64_t FLastSampleNs = 0;
  std::vector<int64_t> FLastPixels;
  std::vector<double> FLastCpu;
  double FLastFrames = 0;
  // When each worker last had a band compared. It starts at FStartNs, so the wait for a first
  // check counts as a gap too.
  std::vector<int64_t> FLastCheckedNs;
  // Telemetry, per worker: the last clock it measured, its thread, the
  // figures at the last sample (and at its first), the CPU they were of.
  bool FMeasureClock = false;  // in the next batch
  std::unique_ptr<TCpuSensors> FSensors;
  std::vector<std::optional<double>> FClockMhz;
  std::vector<int64_t> FTid;
  // Used for unpinned workers only; it stays -1 until a clock measurement tells where the worker
  // ran.
  std::vector<int32_t> FTelemetryCpu;
  std::vector<std::optional<TSchedStat>> FFirstSched, FLastSched;
  std::vector<std::optional<double>> FLastSteal;
  std::vector<double> FStealSum;
  // Tells a steal sum of zero that was measured from one that is zero because nothing could be
  // read.
  std::vector<bool> FStealKnown;
  std::vector<std::optional<int64_t>> FFirstThrottles, FLastThrottles;
};

// The end is tested between batches only, so a batch in flight is always waited for and collected.
// Sampling follows Collect, so a sample is made of whole batches. Finish runs even if the stop
// flag was set before the first batch.
void TLoadLoop::Run() {
  Start();
  while (!Finished()) {
    PlanBatch();
    RunBatch();
    Collect();
    MaybeSample(false);
  }
  Finish();
}

void TLoadLoop::Start() {
  const int32_t N = FSettings.Threads;
  FManager = std::make_unique<TMultiCoreThreadManager>(N, MultiCoreJobCapacity, /*AssignProcessors=*/false);
  // Pinning is tried only when asked for, so PinRefused stays false for a run that never wanted
  // it. It has to come before the loop below, which copies each worker's pinned state and CPU.
  FResults.PinRefused = FSettings.Pin && !PinWorkers(*FManager);
  NameWorkers(*FManager);
  // Taken after the threads are created, pinned and named, so that their set-up does not count as
  // load time.
  FStartNs = MonotonicNs();
  FDeadlineNs = FSettings.DurationSeconds > 0 ? FStartNs + FSettings.DurationSeconds * int64_t(NsPerSecond) : 0;
  FResults.Workers = N;
  FResults.Slots = FScene.Slots();
  FResults.Totals.assign(size_t(N), TLoadWorkerTotal{});
  FResults.Samples = TLoadSampleLog(size_t(N));
  for (int32_t i = 0; i < N; ++i) {
    TMultiCoreThread& Worker = FManager->Thread(i);
    clockid_t Clock{};
    if (pthread_getcpuclockid(Worker.Handle(), &Clock) != 0)
      Clock = CLOCK_THREAD_CPUTIME_ID;  // unreadable; reads the manager's own time instead
    FClocks.push_back(Clock);
    FResults.Totals[size_t(i)].Pinned = Worker.Pinned();
    FResults.Totals[size_t(i)].Cpu = Worker.Pinned() ? Worker.PlannedProcessor() : -1;
  }
  FLastPixels.assign(size_t(N), 0);
  FLastCpu.assign(size_t(N), 0);
  FLastCheckedNs.assign(size_t(N), FStartNs);
  FLastSampleNs = FStartNs;
  FResults.SelfTestRun = FSettings.SelfTest;
  if (FSettings.Telemetry)
    StartTelemetry();
}

// The core's and the package's thermal_throttle counts together.
std::optional<int64_t> Throttles(const TCpuReadings& R) {
  // One missing count is taken as 0 and the result is absent only if both are: a core count of 3
  // without a package count gives 3.
  if (!R.CoreThrottles && !R.PackageThrottles)
    return std::nullopt;
  return R.CoreThrottles.value_or(0) + R.PackageThrottles.value_or(0);
}

void TLoadLoop::StartTelemetry() {
  const size_t N = FResults.Totals.size();
  // Every CPU the process may use gets sensors, not just the planned ones, since an unpinned
  // worker can turn up on any of them.
  std::vector<int32_t> Cpus;
  const TProcessorMask Allowed = ProcessAffinity();
  for (size_t Cpu = 0; Cpu < Allowed.size(); ++Cpu)
    if (Allowed.test(Cpu))
      Cpus.push_back(int32_t(Cpu));
  FSensors = std::make_unique<TCpuSensors>("", Cpus);
  FMeasureClock = true;
  FClockMhz.assign(N, std::nullopt);
  FTid.assign(N, -1);
  FTelemetryCpu.assign(N, -1);
  FFirstSched.assign(N, std::nullopt);
  FLastSched.assign(N, std::nullopt);
  FLastSteal.assign(N, std::nullopt);
  FStealSum.assign(N, 0.0);
  FStealKnown.assign(N, false);
  FFirstThrottles.assign(N, std::nullopt);
  FLastThrottles.assign(N, std::nullopt);
  const std::vector<std::string> Models = ReadCpuModels("");
  for (size_t w = 0; w < N; ++w) {
    TLoadWorkerTotal& T = FResults.Totals[w];
    if (T.Pinned && size_t(T.Cpu) < Models.size())
      T.Model = Models[size_t(T.Cpu)];
    if (T.Pinned) {
      const TCpuReadings R = FSensors->Read(T.Cpu);
      T.MaxMhz = R.MaxMhz;
      // The baseline for the run's throttle events. Only pinned workers get one: the counts belong
      // to a CPU, and a difference between two CPUs' counts would mean nothing.
      FFirstThrottles[w] = Throttles(R);
    }
  }
}

void TLoadLoop::PlanBatch() {
  FResults.Batches = int64_t(FBatch) + 1;
  // True for one batch at most, the first planned 0.2 s or more into the run. Its number and role
  // are kept so that Collect and Mismatch can recognise the flip later.
  const bool Flip =
      FSettings.SelfTest && !FFlipPlanned && Seconds(MonotonicNs() - FStartNs) >= LoadSelfTestAfterSeconds;
  if (Flip) {
    FFlipPlanned = true;
    FFlipRole = FSettings.Threads - 1;
    FFlipBatch = FBatch;
  }
  FJobs.Plan(FBatch, Flip ? FFlipRole : -1, FMeasureClock);
}

void TLoadLoop::RunBatch() {
  const TDutyBatch Duty = PlanDuty(FSettings.Load, MonotonicNs(), FDeadlineNs);
  FJobs.Dispatch(*FManager, Duty);
  // Sleep through the period, then let WaitAll poll each millisecond for the
  // last round to end: the manager never spins on a CPU a worker needs. The
  // sleep is cut in slices so that a stop request is seen within one.
  const int64_t Until = Duty.EndNs + LoadLookLateNs;
  // The last slice is cut to what remains: with 25 ms to go the sleeps are about 10, 10 and 5 ms.
  // A stop request ends the sleep early, but WaitAll is still reached, so the tickets are not read
  // while rounds are running.
  for (int64_t Now = MonotonicNs(); Now < Until && !FStop.load(std::memory_order_relaxed); Now = MonotonicNs())
    std::this_thread::sleep_for(std::chrono::nanoseconds(std::min(Until - Now, LoadSleepSliceNs)));
  FManager->WaitAll(1);
}

// Turns the finished batch's tickets into totals. The order inside matters: pixels, comparisons
// and frame numbers all refer to the batch just run, so the slots' Current, FFrameBase and FBatch
// move on only at the end.
void TLoadLoop::Collect() {
  const std::vector<TLoadTicket>& Tickets = FJobs.Tickets();
  for (const TLoadTicket& T : Tickets) {
    const TLoadRole& Role = FLayout.Roles[size_t(T.Role)];
    const TLoadSlot& Slot = FScene.Slot(Role.Slot);
    // One round renders one band, a fraction of a picture: 12 rounds by a role of a four-band
    // picture add 3 pictures.
    FResults.Frames += double(T.RoundsDone) / Role.Bands;
    if (T.Worker < 0)
      continue;
    TLoadWorkerTotal& Total = FResults.Totals[size_t(T.Worker)];
    Total.Bands += T.RoundsDone;
    Total.Pixels += T.RoundsDone * Slot.BandPixels[size_t(Slot.Current)][size_t(Role.Band)];
    if (!Total.Pinned && T.Cpu >= 0)
      Total.Cpu = T.Cpu;
  }
  if (FMeasureClock)
    TakeClocks();
  // Must come before CompareBands, which may reach SelfTestVerdict and measure the latency from
  // FFlipNs.
  if (FSettings.SelfTest && FFlipPlanned && FBatch == FFlipBatch && Tickets[size_t(FFlipRole)].FlipNs != 0) {
    FFlipDone = true;
    FFlipNs = Tickets[size_t(FFlipRole)].FlipNs;
  }
  if (std::all_of(Tickets.begin(), Tickets.end(), [](const TLoadTicket& T) { return T.Completed; }))
    ++FResults.CompletedBatches;
  // A slot's pictures are the most rounds any of its roles did: roles with 5, 5 and 4 rounds make
  // 5. Frame numbers therefore never overlap between slots, even when some bands fell behind.
  FSlotRoundsDone.assign(size_t(FScene.Slots()), 0);
  for (const TLoadTicket& T : Tickets) {
    int64_t& Done = FSlotRoundsDone[size_t(FLayout.Roles[size_t(T.Role)].Slot)];
    Done = std::max(Done, T.RoundsDone);
  }
  if (FSettings.Verify)
    CompareBands();
  for (int32_t s = 0; s < FScene.Slots(); ++s) {
    FFrameBase += FSlotRoundsDone[size_t(s)];
    FScene.Slot(s).Current ^= 1;  // the frame recorded during this batch comes next
  }
  ++FBatch;
}

void TLoadLoop::TakeClocks() {
  // One measurement per sample is enough; MaybeSample sets the flag again after it has used the
  // figures.
  FMeasureClock = false;
  for (const TLoadTicket& T : FJobs.Tickets()) {
    if (T.Worker < 0 || T.ClockHz <= 0)
      continue;
    const size_t w = size_t(T.Worker);
    FResults.TelemetrySeconds += Seconds(T.ClockCostNs);
    FClockMhz[w] = T.ClockHz / 1e6;
    FTid[w] = T.Tid;
    // An unpinned worker's figures are of the CPU it measured on.
    if (!FResults.Totals[w].Pinned && T.ClockCpu != FTelemetryCpu[w]) {
      FTelemetryCpu[w] = T.ClockCpu;
      // Steal time is a running count per CPU. After a move the old CPU's count must not be
      // subtracted from the new one's, so the next sample only sets a fresh starting point.
      FLastSteal[w].reset();
    }
  }
}

// Books each comparison to both sides: the owner's band was checked, the checker did a check. A
// mismatching comparison counts as a check as well, and the owner's gap starts anew with it.
void TLoadLoop::CompareBands() {
  for (const TLoadCheck& Check : FJobs.Compare()) {
    const TLoadTicket& O = FJobs.Tickets()[size_t(Check.Owner)];
    const int64_t Now = MonotonicNs();
    TLoadWorkerTotal& Total = FResults.Totals[size_t(O.Worker)];
    ++Total.Checked;
    if (Check.CheckerWorker >= 0)
      ++FResults.Totals[size_t(Check.CheckerWorker)].Checks;
    FResults.LongestUncheckedSeconds =
        std::max(FResults.LongestUncheckedSeconds, Seconds(Now - FLastCheckedNs[size_t(O.Worker)]));
    FLastCheckedNs[size_t(O.Worker)] = Now;
    // A checker without a known CPU is counted here along with one that shared the owner's CPU.
    if (Check.CheckerCpu < 0 || Check.CheckerCpu == O.Cpu)
      ++FResults.ChecksOnOwnCpu;
    if (!Check.Match)
      Mismatch(Check);
  }
}

void TLoadLoop::Mismatch(const TLoadCheck& Check) {
  const TLoadTicket& O = FJobs.Tickets()[size_t(Check.Owner)];
  const TLoadRole& Role = FLayout.Roles[size_t(Check.Owner)];
  // Found now, when the two versions differ; the third computation that
  // settles whose was wrong comes after and is no part of catching it.
  const int64_t FoundNs = MonotonicNs();
  const double FoundSeconds = Seconds(FoundNs - FStartNs);
  TLoadMismatch M = FJobs.Settle(Check);
  M.Seconds = FoundSeconds;
  // Pictures are numbered slot after slot within a batch; the owner's last
  // render of the batch is the one compared.
  int64_t Frame = FFrameBase;
  // With 100 pictures before the batch, 5 in slot 0 and an owner in slot 1 that did 4 rounds, the
  // frame is 100 + 5 + 4 - 1 = 108.
  for (int32_t s = 0; s < Role.Slot; ++s)
    Frame += FSlotRoundsDone[size_t(s)];
  M.Frame = Frame + O.RoundsDone - 1;
  M.Batch = FBatch;
  // Until a flip is planned FFlipRole is -1, which matches no owner, so a mismatch in batch 0 is
  // not taken for the self-test's.
  M.Injected = FSettings.SelfTest && FBatch == FFlipBatch && Check.Owner == FFlipRole;
  // Errors go to the CPU named wrong; where none can be named, to both.
  const bool Settled = WrongCpu(M) >= 0;
  for (const int32_t Worker : {O.Worker, Check.CheckerWorker}) {
    if (Worker < 0 || M.Injected)
      continue;
    const bool Named = (Worker == O.Worker && M.Verdict == TLoadVerdict::OwnerWrong) ||
                       (Worker == Check.CheckerWorker && M.Verdict == TLoadVerdict::CheckerWrong);
    // Where WrongCpu names no CPU, owner and checker each get an error while the run's count below
    // grows by one, so the workers' errors can add up to more than the run's.
    if (Named || !Settled)
      ++FResults.Totals[size_t(Worker)].Errors;
  }
  // The self-test's own mismatch is recorded and reported to the hook but is no error, so it does
  // not end a run that stops on errors.
  if (!M.Injected)
    ++FResults.Errors;
  FResults.Mismatches.push_back(M);
  if (FHooks.Mismatch)
    FHooks.Mismatch(M);
  if (M.Injected)
    SelfTestVerdict(M, FoundNs);
}

// Also writes SelfTestLine in every case; Finish takes an empty line to mean that the flip was
// never caught.
void TLoadLoop::SelfTestVerdict(const TLoadMismatch& M, int64_t FoundNs) {
  FResults.SelfTestLatency = Seconds(FoundNs - FFlipNs);
  // The third computation must side with the unflipped version, and name
  // the flipped one's CPU wherever three CPUs make naming one possible.
  const bool ThreeUsed = ThreeCpus(M.OwnerCpu, M.CheckerCpu, M.ThirdCpu);
  const bool Named = M.Verdict == TLoadVerdict::OwnerWrong && (!ThreeUsed || WrongCpu(M) == M.OwnerCpu);
  const bool InTime = FResults.SelfTestLatency <= LoadSelfTestWithinSeconds;
  FResults.SelfTestCaught = Named && InTime;
  char Latency[32];
  std::snprintf(Latency, sizeof Latency, "%.3f s", FResults.SelfTestLatency);
  const std::string Flipped =
      Cat("the bit flipped in worker ", std::to_string(M.OwnerWorker), "'s band (", CpuName(M.OwnerCpu), ")");
  // The last branch is left for a flip put down correctly but too late, for example after 1.2 s
  // when 1 s is allowed.
  if (FResults.SelfTestCaught && ThreeUsed)
    FResults.SelfTestLine =
        Cat("self-test passed: ", Flipped, " was caught ", Latency, " later and put down to ", CpuName(WrongCpu(M)));
  else if (FResults.SelfTestCaught)
    FResults.SelfTestLine = Cat("self-test passed: ", Flipped, " was caught ", Latency,
                                " later; on fewer than three CPUs it cannot be put down to one");
  else if (!Named)
    FResults.SelfTestLine = Cat("self-test FAILED: ", Flipped, " was caught but not put down to that CPU");
  else
    FResults.SelfTestLine = Cat("self-test FAILED: ", Flipped, " was caught only ", Latency, " later");
}

void TLoadLoop::MaybeSample(bool Final) {
  const int64_t Now = MonotonicNs();
  const int64_t Elapsed = Now - FLastSampleNs;
  // A run cut short leaves its last part of a second out of the samples.
  if (Elapsed < int64_t(NsPerSecond) || (Final && Elapsed < int64_t(NsPerSecond) / 2))
    return;
  // Written in place: after the first second a sample allocates nothing.
  TLoadSample& Sample = FResults.Last;
  Sample.Seconds = Seconds(Now - FStartNs);
  // Rates use the time that really passed, since a sample waits for its batch to end: 500 million
  // pixels in 1.25 s are 400 Mpix/s, and 1 s of CPU time in it is 80 % busy.
  const double Span = Seconds(Elapsed);
  Sample.Span = Span;
  Sample.Mpix = 0;
  Sample.Workers.resize(FResults.Totals.size());
  // Read before the steal times, so that the cost of fetching them is part of the telemetry's
  // share.
  const double ManagerCpu = FSettings.Telemetry ? ThreadCpuSeconds(CLOCK_THREAD_CPUTIME_ID) : 0;
  const std::vector<std::optional<double>> Steal =
      FSettings.Telemetry ? ReadStealSeconds("") : std::vector<std::optional<double>>{};
  for (size_t w = 0; w < FResults.Totals.size(); ++w) {
    const double Cpu = ThreadCpuSeconds(FClocks[w]);
    const int64_t Pixels = FResults.Totals[w].Pixels;
    TLoadCpuSample& S = Sample.Workers[w];
    S.Mpix = double(Pixels - FLastPixels[w]) / Span / 1e6;
    S.Busy = 100.0 * (Cpu - FLastCpu[w]) / Span;
    if (FSettings.Telemetry)
      SampleTelemetry(w, Span, Steal, S);
    Sample.Mpix += S.Mpix;
    // Only after SampleTelemetry, so that the slowdown watch sees this second's wait, steal and
    // clock and not those of the sample before.
    FResults.Totals[w].Slowdown.Add(S);
    FLastPixels[w] = Pixels;
    FLastCpu[w] = Cpu;
  }
  if (FSettings.Telemetry)
    // The sample's other bookkeeping is counted with it: an upper bound.
    FResults.TelemetrySeconds += ThreadCpuSeconds(CLOCK_THREAD_CPUTIME_ID) - ManagerCpu;
  FMeasureClock = FSettings.Telemetry;
  Sample.Fps = (FResults.Frames - FLastFrames) / Span;
  Sample.Errors = FResults.Errors;
  FLastFrames = FResults.Frames;
  // The next second counts from here, not from a fixed grid: a late sample does not make the next
  // one shorter.
  FLastSampleNs = Now;
  FResults.Throughput.Add(Sample.Mpix);
  FResults.Samples.Add(Sample);
  FResults.Seconds = Seconds(Now - FStartNs);
  if (FHooks.Second)
    FHooks.Second(FResults);
}

void TLoadLoop::SampleTelemetry(size_t w, double Span, const std::vector<std::optional<double>>& Steal,
                                TLoadCpuSample& S) {
  TLoadWorkerTotal& T = FResults.Totals[w];
  const int32_t Cpu = T.Pinned ? T.Cpu : FTelemetryCpu[w];
  S.ClockMhz = FClockMhz[w];
  // S is reused from the last sample, so a figure that cannot be read this time must be cleared or
  // the old one would show again.
  S.Wait.reset();
  S.Steal.reset();
  S.CpufreqMhz.reset();
  S.TemperatureC.reset();
  if (FTid[w] >= 0) {
    const std::optional<TSchedStat> Now = ReadSchedStat("", FTid[w]);
    // Waiting time is a running total, so the first reading yields no percentage. Afterwards 0.05
    // s more waiting over a 1 s span is 5 %.
    if (Now && FLastSched[w])
      S.Wait = std::clamp(100.0 * (Now->WaitSeconds - FLastSched[w]->WaitSeconds) / Span, 0.0, 100.0);
    if (!FFirstSched[w])
      FFirstSched[w] = Now;
    // Kept even when the read failed: the next sample then has no wait figure, instead of one that
    // squeezes two spans' waiting into one.
    FLastSched[w] = Now;
  }
  if (Cpu < 0)
    return;
  const std::optional<double> StealNow = size_t(Cpu) < Steal.size() ? Steal[size_t(Cpu)] : std::nullopt;
  if (StealNow && FLastSteal[w]) {
    S.Steal = std::clamp(100.0 * (*StealNow - *FLastSteal[w]) / Span, 0.0, 100.0);
    // Added up step by step rather than as last minus first, because an unpinned worker may have
    // changed CPUs in between.
    FStealSum[w] += *StealNow - *FLastSteal[w];
    FStealKnown[w] = true;
  }
  FLastSteal[w] = StealNow;
  const TCpuReadings R = FSensors->Read(Cpu);
  S.CpufreqMhz = R.CurrentMhz;
  S.TemperatureC = R.TemperatureC;
  if (T.Pinned)
    FLastThrottles[w] = Throttles(R);
  // Keeps the lowest value seen, or with Highest set the highest: 3500 then 3400 keeps 3400, while
  // 70 then 74 with Highest keeps 74. Absent readings change nothing.
  auto Lowest = [](std::optional<double>& Low, const std::optional<double>& V, bool Highest = false) {
    if (V && (!Low || (Highest ? *V > *Low : *V < *Low)))
      Low = V;
  };
  Lowest(T.ClockMinMhz, S.ClockMhz);
  Lowest(T.TemperatureMaxC, S.TemperatureC, /*Highest=*/true);
}

// Needs the final CpuSeconds and Seconds, so Finish calls it after setting both.
void TLoadLoop::FinishTelemetry() {
  const size_t N = FResults.Totals.size();
  // Holds each worker's pixels per cycle, not its clock rate. An entry left empty gives
  // PerCycleOutliers no figure for that worker.
  std::vector<std::optional<double>> Clock(N);
  std::vector<std::string> Models(N);
  for (size_t w = 0; w < N; ++w) {
    TLoadWorkerTotal& T = FResults.Totals[w];
    std::vector<double> Seconds;
    for (size_t i = 0; i < FResults.Samples.Count(); ++i)
      if (w < FResults.Samples[i].Workers.size() && FResults.Samples[i].Workers[w].ClockMhz)
        Seconds.push_back(*FResults.Samples[i].Workers[w].ClockMhz);
    if (!Seconds.empty()) {
      // With an even count this takes the upper of the two middle values: of 3400, 3500, 3600 and
      // 3700 it is 3600. The log merges samples on long runs, so the values may be averages over
      // several seconds.
      std::nth_element(Seconds.begin(), Seconds.begin() + ptrdiff_t(Seconds.size() / 2), Seconds.end());
      T.ClockMedianMhz = Seconds[Seconds.size() / 2];
    }
    if (FFirstSched[w] && FLastSched[w])
      T.WaitSeconds = FLastSched[w]->WaitSeconds - FFirstSched[w]->WaitSeconds;
    if (FStealKnown[w])
      T.StealSeconds = FStealSum[w];
    if (FFirstThrottles[w] && FLastThrottles[w])
      T.ThrottleEvents = std::max<int64_t>(*FLastThrottles[w] - *FFirstThrottles[w], 0);
    // 6e9 pixels in 10 CPU seconds at 3000 MHz are 6e9 / 3e10 = 0.2 per cycle. An unpinned worker
    // gets no figure, as its clock readings may come from different CPUs.
    if (T.ClockMedianMhz && T.CpuSeconds > 0 && T.Pinned)
      T.PixelsPerCycle = double(T.Pixels) / (T.CpuSeconds * *T.ClockMedianMhz * 1e6);
    // A CPU shared with another task, or with the host, does less per cycle
    // for that reason alone (its caches are shared too): it is not compared.
    const double Shared = T.WaitSeconds.value_or(0) + T.StealSeconds.value_or(0);
    if (Shared <= LoadPerCycleMaxShared * FResults.Span() && FResults.Span() >= LoadPerCycleMinSeconds)
      Clock[w] = T.PixelsPerCycle;
    Models[w] = T.Model;
  }
  const std::vector<TPerCycleVerdict> Verdicts = PerCycleOutliers(Models, Clock);
  for (size_t w = 0; w < N; ++w)
    FResults.Totals[w].PerCycle = Verdicts[w];
}

bool TLoadLoop::Finished() const {
  if (FStop.load(std::memory_order_relaxed))
    return true;
  if (FSettings.StopOnError && FResults.Errors > 0)
    return true;
  return FDeadlineNs != 0 && MonotonicNs() >= FDeadlineNs;
}

void TLoadLoop::Finish() {
  const int64_t End = MonotonicNs();
  MaybeSample(true);
  FResults.Interrupted = FStop.load(std::memory_order_relaxed);
  FResults.Seconds = Seconds(End - FStartNs);
  for (size_t w = 0; w < FResults.Totals.size(); ++w) {
    // The workers must still exist here: their CPU clocks go away with the threads, and a failed
    // read would give 0. That is why FManager is released further down.
    FResults.Totals[w].CpuSeconds = ThreadCpuSeconds(FClocks[w]);
    FResults.LongestUncheckedSeconds =
        std::max(FResults.LongestUncheckedSeconds, Seconds(End - FLastCheckedNs[w]));
  }
  // Without verification FLastCheckedNs never moves, and the loop above would have reported the
  // whole run as a gap.
  if (!FSettings.Verify)
    FResults.LongestUncheckedSeconds = 0;
  if (FSettings.Telemetry)
    FinishTelemetry();
  FResults.SelfTestFlipped = FFlipDone;
  if (FSettings.SelfTest && FResults.SelfTestLine.empty())
    FResults.SelfTestLine = FFlipDone ? "self-test FAILED: the flipped bit was not caught"
                                      : "self-test FAILED: the run ended before the bit was flipped";
  FManager.reset();
  // A joined thread leaves /proc a moment after its join returns.
  for (int i = 0; i < 100 && WorkerThreadsLeft() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  FResults.ThreadsLeft = WorkerThreadsLeft();
}

}  // namespace

// The caller's thread acts as the manager for the whole run, so both hooks are called on it and a
// slow hook delays the next batch.
void RunLoad(const TLoadSettings& Settings, const std::atomic<bool>& Stop, const TLoadHooks& Hooks,
             TLoadResults& Results) {
  TLoadLoop Loop(Settings, Stop, Hooks, Results);
  Loop.Run();
}
