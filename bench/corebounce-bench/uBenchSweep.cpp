#include "uBenchSweep.h"

#include "uBenchCpu.h"
#include "uBenchEngines.h"
#include "uBenchPacer.h"
#include "uBenchProgress.h"
#include "uBenchSettle.h"
#include "report/uReportText.h"

#include "scene/uRandom.h"
#include "scene/uScenePixels.h"
#include "multicore/uTimerSlack.h"
#include "multicore/uMultiCore.h"

#include <QCryptographicHash>
#include <chrono>
#include <cstring>
#include <memory>

// How the frames are spread over time. The machine may be shared, and its
// load comes in bursts; were each engine timed in one stretch, a burst would
// land on one engine and tilt every ratio. So every engine at every worker
// count (a "slot") renders its frames in short blocks, and the blocks of all
// slots of a level take turns, round after round. Each slot keeps its own
// scene and log, so all slots still see exactly the same frames in the same
// order, and their last pictures must be equal.

namespace {

using TClock = std::chrono::steady_clock;

// Timed frames per block, and untimed frames that start every block after
// the first (caches and sleeping workers settle again after the others ran).
constexpr int64_t BlockFrames = 25;
constexpr int64_t BlockRewarm = 3;
// Every block starts once the threads of the block before have gone to
// sleep (uBenchSettle.h); waiting longer than this for them is given up
// and said in a warning.
constexpr auto SettleLimit = std::chrono::milliseconds(100);

// One engine at one worker count, with its own frames.
struct TSlot {
  std::string Engine;
  std::string Mode;  // "banded" or "single"
  int32_t Threads = 1;
  TMultiCoreThreadManager* Manager = nullptr;  // the workers it hands bands to, if any
  std::unique_ptr<TBenchEngine> Renderer;
  std::unique_ptr<TScene> Scene;
  std::unique_ptr<THogeRender> Frame;
  std::vector<double> Us;  // timed frames, microseconds
  // Of the same frames, where the engine tells (TBenchEngine::Timing).
  std::vector<double> BandStartUs, LongestBandUs;
  int64_t CpuNs = 0;       // the process's CPU time over the Rendered frames (RunBlock)
  double Pixels = 0;       // sprite pixels added over the timed frames
  int64_t Rendered = 0;    // frames rendered, timed or not
};

// A picture kept for the comparison.
struct TPicture {
  int32_t Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
};

TPicture Snapshot(const THogeBitmap& Bitmap) {
  TPicture P{Bitmap.Width(), Bitmap.Height(), {}};
  P.Pixels.resize(size_t(P.Width) * size_t(P.Height));
  for (int32_t r = 0; r < P.Height; ++r)
    std::memcpy(&P.Pixels[size_t(r) * size_t(P.Width)], Bitmap.Rows()[r], size_t(P.Width) * 4);
  return P;
}

// Empty when the pictures are equal byte for byte, else where they first differ.
std::string Difference(const TPicture& Ours, const THogeBitmap& Theirs) {
  if (Ours.Width != Theirs.Width() || Ours.Height != Theirs.Height())
    return "the pictures differ in size";
  for (int32_t r = 0; r < Ours.Height; ++r) {
    const uint32_t* Mine = &Ours.Pixels[size_t(r) * size_t(Ours.Width)];
    for (int32_t c = 0; c < Ours.Width; ++c)
      if (Mine[c] != Theirs.Rows()[r][c]) {
        char Text[128];
        std::snprintf(Text, sizeof Text, "first difference at row %d, column %d: 0x%08x instead of 0x%08x", r, c,
                      Theirs.Rows()[r][c], Mine[c]);
        return Text;
      }
  }
  return {};
}

std::string Describe(const TSlot& S, int32_t Level) {
  return Cat(S.Engine, " (", S.Mode, ") level ", std::to_string(Level), ", ", std::to_string(S.Threads),
             S.Threads == 1 ? " worker" : " workers");
}

class TSweep {
public:
  TSweep(const TBenchOptions& Options, const TSceneSprites& Sprites, const std::vector<int32_t>& Threads,
         TBenchResults& Results, TMachineScalingProbe* Probe)
      : FOptions(Options),
        FSprites(Sprites),
        FThreads(Threads),
        FResults(Results),
        FProgress(!Options.Quiet),
        FProbe(Probe),
        FPacer(Options.PaceMs) {}

  ~TSweep() { FreeManagers(); }

  bool Run(std::string& Error) {
    // Paced frames sleep in 1 ms steps, as the window's do, with its timer slack.
    TTimerSlack Slack;
    if (FOptions.PaceMs > 0)
      Slack.Hold();
    CreateManagers();
    bool Ok = true;
    for (size_t l = 0; Ok && l < FOptions.Levels.size(); ++l)
      Ok = RunLevel(FOptions.Levels[l], l, Error);
    FProgress.Clear();
    Slack.Release();
    if (FUnsettled > 0)
      FResults.Warnings.push_back(
          Cat("after ", std::to_string(FUnsettled), FUnsettled == 1 ? " block" : " blocks",
              " of frames this process's other threads were still running ",
              std::to_string(SettleLimit.count()),
              " ms later (an OpenMP team told to spin on, OMP_WAIT_POLICY=active?); the blocks after them shared "
              "their CPUs"));
    return Ok;
  }

private:
  // One manager per worker count, all kept for the whole sweep: a manager
  // not in use has its workers parked, asleep.
  void CreateManagers() {
    for (const int32_t N : FThreads)
      FManagers.push_back(std::make_unique<TMultiCoreThreadManager>(UsableThreadCount(N), MultiCoreJobCapacity,
                                                                    FOptions.Pin));
  }
  void FreeManagers() { FManagers.clear(); }

  std::vector<TSlot> MakeSlots(int32_t Level) {
    std::vector<TSlot> Slots;
    auto Add = [&](const char* Engine, const char* Mode, int32_t N, TMultiCoreThreadManager* Manager,
                   std::unique_ptr<TBenchEngine> Renderer) {
      TSlot S;
      S.Engine = Engine;
      S.Mode = Mode;
      S.Threads = N;
      S.Manager = Manager;
      S.Renderer = std::move(Renderer);
      RandSeed(FOptions.Seed);  // every slot replays the same frames
      S.Scene = std::make_unique<TScene>(FSprites.Images(), Level, FOptions.Pattern);
      S.Frame = std::make_unique<THogeRender>();
      S.Frame->SetSize(SceneWidth, SceneHeight);
      S.Us.reserve(size_t(FOptions.Frames));
      Slots.push_back(std::move(S));
    };
    for (size_t i = 0; i < FThreads.size(); ++i) {
      const int32_t N = FThreads[i];
      TMultiCoreThreadManager* const Manager = FManagers[i].get();
      // The child process started for openmp-passive runs OpenMP with that
      // policy, and corebounce beside it under its own name.
      Add(FOptions.PeerChild ? "corebounce-child" : "corebounce", "banded", N, Manager, MakeCorebounceEngine(Manager));
      if (FOptions.OpenMP)
        Add(FOptions.PeerChild ? "openmp-passive" : "openmp", "banded", N, nullptr, MakeOpenMPEngine(N));
      if (FOptions.Pixman)
        Add("pixman", "banded", N, Manager, MakePixmanEngine(FSprites, N, Manager));
    }
    if (FOptions.Pixman)
      Add("pixman", "single", 1, nullptr, MakePixmanEngine(FSprites, 0, nullptr));
    return Slots;
  }

  bool RunLevel(int32_t Level, size_t LevelIndex, std::string& Error) {
    std::vector<TSlot> Slots = MakeSlots(Level);
    const int64_t Rounds = (FOptions.Frames + BlockFrames - 1) / BlockFrames;
    for (int64_t Round = 0; Round < Rounds; ++Round) {
      for (TSlot& S : Slots) {
        FProgress.Start(Cat("[level ", std::to_string(LevelIndex + 1), "/", std::to_string(FOptions.Levels.size()),
                            ", round ", std::to_string(Round + 1), "/", std::to_string(Rounds), "] ",
                            Describe(S, Level)));
        RunBlock(S, Round == 0 ? FOptions.Warmup : BlockRewarm);
      }
      ProbeMachine();
    }
    if (!CheckPictures(Slots, Level, Error))
      return false;
    FResults.Pictures.push_back({Level, PictureChecksum(Slots.front().Renderer->Picture())});
    for (const TSlot& S : Slots)
      FResults.Runs.push_back(MakeRow(S, Level));
    return true;
  }

  // Untimed frames, then up to BlockFrames timed ones. The process's CPU
  // time is taken over all of them, each frame with the wait before it
  // (where a paced pool's roused workers poll), and not read in between so
  // as not to delay a timed frame; every other engine's threads sleep
  // meanwhile (the settle after each block). What the engine's threads
  // spend after the block's last frame (a spin, a stand-by) is left out.
  void RunBlock(TSlot& S, int64_t Untimed) {
    const int64_t Timed = std::min<int64_t>(BlockFrames, FOptions.Frames - int64_t(S.Us.size()));
    const int64_t Total = Untimed + Timed;
    const int64_t CpuFrom = ProcessThreadsCpuNs();
    for (int64_t f = 0; f < Total; ++f) {
      FPacer.Wait(S.Manager);
      S.Scene->Record(*S.Frame);
      const TClock::time_point Start = TClock::now();
      S.Renderer->Render(*S.Frame);
      const TClock::time_point End = TClock::now();
      ++S.Rendered;
      if (f >= Untimed) {
        S.Us.push_back(std::chrono::duration<double, std::micro>(End - Start).count());
        if (const std::optional<THogeFrameTiming> Timing = S.Renderer->Timing()) {
          S.BandStartUs.push_back(double(Timing->LastStartNs) / 1e3);
          S.LongestBandUs.push_back(double(Timing->LongestBandNs) / 1e3);
        }
        S.Pixels += double(AddedPixels(S.Frame->Log(), S.Frame->Target().Width(), S.Frame->Target().Height()));
      }
      FProgress.Frame(f + 1, Total);
    }
    S.CpuNs += ProcessThreadsCpuNs() - CpuFrom;
    if (!WaitForOtherThreadsToSleep(SettleLimit))
      ++FUnsettled;
  }

  void ProbeMachine() {
    if (FProbe == nullptr)
      return;
    FProbe->Round();
    if (!WaitForOtherThreadsToSleep(SettleLimit))
      ++FUnsettled;
  }

  // Every slot rendered the same frames: each last picture must equal the
  // first corebounce slot's, byte for byte.
  bool CheckPictures(const std::vector<TSlot>& Slots, int32_t Level, std::string& Error) {
    if (Slots.empty())
      return true;
    const TPicture Reference = Snapshot(Slots.front().Renderer->Picture());
    for (const TSlot& S : Slots) {
      if (S.Rendered != Slots.front().Rendered) {
        Error = Cat(Describe(S, Level), " rendered a different number of frames");
        return false;
      }
      if (const std::string Where = Difference(Reference, S.Renderer->Picture()); !Where.empty()) {
        FProgress.Clear();
        Error = Cat("the picture of ", Describe(S, Level), " differs from corebounce's: ", Where);
        return false;
      }
    }
    return true;
  }

  TBenchRun MakeRow(const TSlot& S, int32_t Level) const {
    TBenchRun R;
    R.Engine = S.Engine;
    R.Mode = S.Mode;
    R.PaceMs = FOptions.PaceMs;
    R.Level = Level;
    R.Objects = S.Scene->Objects();
    R.Threads = S.Threads;
    // Only the job runner's workers are placed on processors.
    R.Pinned = S.Manager != nullptr && FOptions.Pin;
    if (S.Manager != nullptr)
      for (int32_t i = 0; i < S.Manager->ThreadCount(); ++i) {
        const TMultiCoreThread& Worker = S.Manager->Thread(i);
        R.HardPinned = Worker.Pinned();
        if (Worker.PlannedProcessor() >= 0)
          R.Processors.push_back(Worker.PlannedProcessor());
      }
    R.Frames = int64_t(S.Us.size());
    R.RenderUs = Summarize(S.Us);
    if (S.Rendered > 0)
      R.CpuUsPerFrame = double(S.CpuNs) / 1e3 / double(S.Rendered);
    // Only where every timed frame told.
    if (!S.Us.empty() && S.BandStartUs.size() == S.Us.size()) {
      R.BandStartUs = Summarize(S.BandStartUs);
      R.LongestBandUs = Summarize(S.LongestBandUs);
    }
    R.Fps = FramesPerSecond(R.RenderUs.Median);
    R.PixelsPerFrame = S.Us.empty() ? 0 : S.Pixels / double(S.Us.size());
    R.MpixPerS = MegapixelsPerSecond(R.PixelsPerFrame, R.RenderUs.Median);
    return R;
  }

  const TBenchOptions& FOptions;
  const TSceneSprites& FSprites;
  const std::vector<int32_t>& FThreads;
  TBenchResults& FResults;
  TBenchProgress FProgress;
  TMachineScalingProbe* FProbe;  // not owned; may be null
  TBenchPacer FPacer;  // one cadence for every slot, across block changes
  std::vector<std::unique_ptr<TMultiCoreThreadManager>> FManagers;
  int64_t FUnsettled = 0;  // blocks whose threads were still running after SettleLimit
};

}  // namespace

std::string PictureChecksum(const THogeBitmap& Bitmap) {
  QCryptographicHash Hash(QCryptographicHash::Sha1);
  for (int32_t r = 0; r < Bitmap.Height(); ++r)
    Hash.addData(QByteArrayView(reinterpret_cast<const char*>(Bitmap.Rows()[r]), qsizetype(Bitmap.Width()) * 4));
  return Hash.result().toHex().toStdString();
}

bool RunSweep(const TBenchOptions& Options, const TSceneSprites& Sprites, const std::vector<int32_t>& Threads,
              TBenchResults& Results, std::string& Error, TMachineScalingProbe* Probe) {
  TSweep Sweep(Options, Sprites, Threads, Results, Probe);
  return Sweep.Run(Error);
}
