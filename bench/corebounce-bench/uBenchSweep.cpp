#include "uBenchSweep.h"

#include "uBenchEngines.h"
#include "uBenchProgress.h"
#include "uBenchTargets.h"
#include "uBenchText.h"

#include "multicore/uMultiCore.h"

#include <chrono>
#include <cstring>
#include <memory>

namespace {

// One engine's pass over a configuration's frames.
struct TPass {
  std::vector<double> Us;  // timed frames, microseconds
  double Pixels = 0;       // sprite pixels added over the timed frames
};

TPass RunFrames(TBenchEngine& Engine, const TBenchSprites& Sprites, const TBenchOptions& Options, int32_t Level,
                THogeRender& Frame, TBenchProgress& Progress) {
  using TClock = std::chrono::steady_clock;
  TBenchScene Scene(Sprites, Level, Options.Pattern, Options.Seed);
  TPass Pass;
  Pass.Us.reserve(size_t(Options.Frames));
  const int64_t Total = Options.Warmup + Options.Frames;
  for (int64_t f = 0; f < Total; ++f) {
    Scene.Record(Frame);
    const TClock::time_point Start = TClock::now();
    Engine.Render(Frame);
    const TClock::time_point End = TClock::now();
    if (f >= Options.Warmup) {
      Pass.Us.push_back(std::chrono::duration<double, std::micro>(End - Start).count());
      Pass.Pixels += double(AddedPixels(Frame.Log(), Frame.Target().Width(), Frame.Target().Height()));
    }
    Progress.Frame(f + 1, Total);
  }
  return Pass;
}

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

std::string Describe(const std::string& Engine, const std::string& Mode, int32_t Level, int32_t Threads) {
  return Cat(Engine, " (", Mode, ") level ", std::to_string(Level), ", ", std::to_string(Threads),
             Threads == 1 ? " worker" : " workers");
}

class TSweep {
public:
  TSweep(const TBenchOptions& Options, const TBenchSprites& Sprites, const std::vector<int32_t>& Threads,
         TBenchResults& Results)
      : FOptions(Options), FSprites(Sprites), FThreads(Threads), FResults(Results), FProgress(!Options.Quiet) {
    FFrame.SetSize(BenchSceneWidth, BenchSceneHeight);
    const size_t PerLevel = FThreads.size() * (1 + size_t(Options.OpenMP) + size_t(Options.Pixman)) +
                            size_t(Options.Pixman);
    FTotalPasses = PerLevel * Options.Levels.size();
  }

  bool Run(std::string& Error) {
    for (const int32_t Level : FOptions.Levels) {
      FReference.reset();
      for (const int32_t N : FThreads)
        if (!RunConfiguration(Level, N, Error))
          return false;
      if (FOptions.Pixman) {
        auto Engine = MakePixmanEngine(FSprites, 0);
        if (!Measure(*Engine, "pixman", "single", Level, 1, Error))
          return false;
      }
    }
    FProgress.Clear();
    return true;
  }

private:
  bool RunConfiguration(int32_t Level, int32_t N, std::string& Error) {
    CreateMultiCore(N, FOptions.Pin);
    bool Ok = MultiCore->ThreadCount() == N;
    if (!Ok)
      Error = Cat("could not start ", std::to_string(N), " workers");
    if (Ok) {
      auto Ours = MakeCorebounceEngine();
      Ok = Measure(*Ours, "corebounce", "banded", Level, N, Error);
    }
    if (Ok && FOptions.OpenMP) {
      auto OpenMP = MakeOpenMPEngine(N);
      Ok = Measure(*OpenMP, "openmp", "banded", Level, N, Error);
    }
    if (Ok && FOptions.Pixman) {
      auto Pixman = MakePixmanEngine(FSprites, N);
      Ok = Measure(*Pixman, "pixman", "banded", Level, N, Error);
    }
    FreeMultiCore();
    return Ok;
  }

  // Times one engine on one configuration, adds its row and checks its
  // picture against corebounce's (the first corebounce pass of the level
  // sets the reference: every pass replays the same frames).
  bool Measure(TBenchEngine& Engine, const std::string& Name, const std::string& Mode, int32_t Level, int32_t N,
               std::string& Error) {
    FProgress.Start(Cat("[", std::to_string(++FPass), "/", std::to_string(FTotalPasses), "] ",
                        Describe(Name, Mode, Level, N)));
    const TPass Pass = RunFrames(Engine, FSprites, FOptions, Level, FFrame, FProgress);
    if (!FReference)
      FReference = std::make_unique<TPicture>(Snapshot(Engine.Picture()));
    else if (const std::string Where = Difference(*FReference, Engine.Picture()); !Where.empty()) {
      FProgress.Clear();
      Error = Cat("the picture of ", Describe(Name, Mode, Level, N), " differs from corebounce's: ", Where);
      return false;
    }
    FResults.Runs.push_back(MakeRow(Pass, Name, Mode, Level, N));
    return true;
  }

  TBenchRun MakeRow(const TPass& Pass, const std::string& Name, const std::string& Mode, int32_t Level,
                    int32_t N) const {
    TBenchRun R;
    R.Engine = Name;
    R.Mode = Mode;
    R.Level = Level;
    R.Objects = Level * BenchObjectsPerLevel;
    R.Threads = N;
    // Only the job runner's workers are placed on processors.
    const bool Runner = Mode == "banded" && Name != "openmp" && MultiCore != nullptr;
    R.Pinned = Runner && FOptions.Pin;
    if (Runner)
      for (int32_t i = 0; i < MultiCore->ThreadCount(); ++i) {
        const TMultiCoreThread& Worker = MultiCore->Thread(i);
        R.HardPinned = Worker.Pinned();
        if (Worker.PlannedProcessor() >= 0)
          R.Processors.push_back(Worker.PlannedProcessor());
      }
    R.Frames = int64_t(Pass.Us.size());
    R.RenderUs = Summarize(Pass.Us);
    R.Fps = FramesPerSecond(R.RenderUs.Median);
    R.PixelsPerFrame = Pass.Us.empty() ? 0 : Pass.Pixels / double(Pass.Us.size());
    R.MpixPerS = MegapixelsPerSecond(R.PixelsPerFrame, R.RenderUs.Median);
    return R;
  }

  const TBenchOptions& FOptions;
  const TBenchSprites& FSprites;
  const std::vector<int32_t>& FThreads;
  TBenchResults& FResults;
  TBenchProgress FProgress;
  THogeRender FFrame;
  std::unique_ptr<TPicture> FReference;
  size_t FPass = 0;
  size_t FTotalPasses = 0;
};

}  // namespace

bool RunSweep(const TBenchOptions& Options, const TBenchSprites& Sprites, const std::vector<int32_t>& Threads,
              TBenchResults& Results, std::string& Error) {
  TSweep Sweep(Options, Sprites, Threads, Results);
  const bool Ok = Sweep.Run(Error);
  FillEfficiencies(Results.Runs);
  return Ok;
}
