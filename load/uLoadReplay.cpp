/*
 * Rebuilds the frame a recorded mismatch came from and renders its band repeatedly on the blamed
 * CPUs and on others, to see whether the difference returns. The record is checked first; then one
 * band is built, a reference is rendered on the first of the other CPUs, and its hash must fit the
 * record. Only then does one thread per CPU compare its own renders with that shared reference. A
 * step that fails leaves its reason in the verdict's Problem, which the report line prints in
 * place of the counts.
 */
#include "load/uLoadReplay.h"

#include "load/uLoadFastForward.h"
#include "load/uLoadPlan.h"
#include "load/uLoadScene.h"
#include "load/uLoadVerify.h"
#include "report/uReportText.h"
#include "multicore/uMultiCore.h"
#include "render/uBandReplay.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <thread>

static_assert(LoadReplayMaxWorkers == MaxUsableThreads);

// Layout must stay declared before Scene: members are built in that order, and Scene's constructor
// is given Layout.
struct TLoadReplayBand::TRebuiltScene {
  TLoadLayout Layout;
  TLoadScene Scene;
  TRebuiltScene(const TLoadReplayCase& Case)
      : Layout(PlanLayout(Case.Workers)), Scene(Layout, Case.Level, Case.Pattern, Case.Seed) {}
};

// Works the layout out again from the worker count and holds the record's picture and band against
// it. Why is written only on failure. It has to pass before a TLoadReplayBand is built, because
// the constructor uses both numbers as they are.
bool CheckReplayCase(const TLoadReplayCase& Case, std::string& Why) {
  const TLoadLayout Layout = PlanLayout(Case.Workers);
  if (Case.Picture < 0 || size_t(Case.Picture) >= Layout.SlotBands.size()) {
    Why = Cat("picture ", std::to_string(Case.Picture), " does not exist with ", std::to_string(Case.Workers),
              " workers");
    return false;
  }
  const int32_t Bands = Layout.SlotBands[size_t(Case.Picture)];
  if (Case.Bands != Bands || Case.Band < 0 || Case.Band >= Bands) {
    Why = Cat("band ", std::to_string(Case.Band), " of ", std::to_string(Case.Bands), " does not exist in picture ",
              std::to_string(Case.Picture), " (", std::to_string(Bands), " bands with ", std::to_string(Case.Workers),
              " workers)");
    return false;
  }
  return true;
}

TLoadReplayBand::TLoadReplayBand(const TLoadReplayCase& Case)
    : FScene(std::make_unique<TRebuiltScene>(Case)), FPicture(Case.Picture) {
  TLoadSlot& Slot = FScene->Scene.Slot(Case.Picture);
  // Batch B renders the frame after B + 1 moves: the scene's first frame is
  // one, the recording below another.
  if (Case.Batch > 0) {
    // The first frame is one move and RecordNext adds another, so Batch - 1 are skipped: batch 5
    // needs 6 moves, 1 + 4 + 1. Batch 0 stays out of this branch, as its count would wrap around
    // in the unsigned Moves.
    FastForward(Slot.Scene, Case.Batch - 1);
    // Recording goes to the log that is not being rendered. With Current at 1 that is log 0, which
    // setting Current back to 0 then selects for Render.
    Slot.Current = 1;
    Slot.RecordNext();
    Slot.Current = 0;
  }
  FFirstRow = Slot.FirstRow(Case.Band);
  FEndRow = Slot.EndRow(Case.Band);
}

// Defined here, where TRebuiltScene is a complete type, as its owning pointer needs that to delete
// it.
TLoadReplayBand::~TLoadReplayBand() = default;

void TLoadReplayBand::Render(THogeBitmap& Target) const {
  ReplayBand(FScene->Scene.Slot(FPicture).Log(), Target, FFirstRow, FEndRow);
}

namespace {

// Moves the calling thread to Cpu alone; false when the system refuses or
// it does not get there.
bool MoveTo(int32_t Cpu) {
  TProcessorMask Only;
  if (Cpu < 0 || size_t(Cpu) >= Only.size())
    return false;
  Only.set(size_t(Cpu));
  return SetAffinity(pthread_self(), Only) && sched_getcpu() == Cpu;
}

// Holds references only, so the band, the render and the reference must outlive the threads that
// use them; ReplayMismatch joins the threads before its locals go.
struct TReplayWork {
  const TLoadReplayBand& Band;
  const TLoadReplayRender& Render;
  const THogeBitmap& Reference;
};

// Renders Count times on Cpu and counts the renders unlike the reference.
// Runs on a thread of its own; Cpu's entry is written by that thread only.
void RenderOn(const TReplayWork& Work, int64_t Count, TLoadReplayCpu& Cpu, bool& Placed) {
  // Without the move the counts would be booked to a CPU that did not do the work, so nothing is
  // rendered if it fails.
  Placed = MoveTo(Cpu.Cpu);
  if (!Placed)
    return;
  THogeBitmap Target;
  Target.SetSize(Work.Reference.Width(), Work.Reference.Height());
  // Renders is both the loop counter and the result, so the entry must come in at 0.
  for (; Cpu.Renders < Count; ++Cpu.Renders) {
    Work.Render(Work.Band, Cpu.Cpu, Target);
    if (FirstDifference(Target, Work.Reference, Work.Band.FirstRow(), Work.Band.EndRow()).Found)
      ++Cpu.Differing;
  }
}

bool Contains(const std::vector<int32_t>& List, int32_t Cpu) {
  return std::find(List.begin(), List.end(), Cpu) != List.end();
}

// The record's trusted CPUs first, then the lowest usable ones; never a blamed one.
std::vector<int32_t> ChooseOthers(const TLoadReplayCase& Case, const TLoadReplayPlan& Plan) {
  std::vector<int32_t> Others;
  // Drops a CPU that is unusable, blamed, already taken or beyond the wanted number, so both loops
  // below can offer freely. With two wanted, CPU 5 trusted, 0 blamed and 0 to 7 usable, the result
  // is 5, 1. The order matters: the first one renders the reference.
  auto Take = [&](int32_t Cpu) {
    if (int32_t(Others.size()) < Plan.Others && Cpu >= 0 && size_t(Cpu) < Plan.Usable.size() &&
        Plan.Usable.test(size_t(Cpu)) && !Contains(Case.Blamed, Cpu) && !Contains(Others, Cpu))
      Others.push_back(Cpu);
  };
  for (const int32_t Cpu : Case.Trusted)
    Take(Cpu);
  for (size_t Cpu = 0; Cpu < Plan.Usable.size(); ++Cpu)
    Take(int32_t(Cpu));
  return Others;
}

// Which version the reference agrees with must be the one the record found
// right; else this is not the scene the record was made from.
std::string CheckReference(const TLoadReplayCase& Case, const TLoadReplayBand& Band, const THogeBitmap& Reference) {
  const uint64_t Hash = BandHash(Reference, Band.FirstRow(), Band.EndRow());
  const bool Owner = Hash == Case.OwnerHash, Check = Hash == Case.CheckHash;
  // OwnerRight decides first, then CheckRight; if the record settled on neither, a match with
  // either hash will do.
  const bool Agrees = Case.OwnerRight ? Owner : Case.CheckRight ? Check : Owner || Check;
  if (Agrees)
    return "";
  return "the band rendered again matches neither version the record found right (another build's or another "
         "program's document?)";
}

}  // namespace

TLoadReplayVerdict ReplayMismatch(const TLoadReplayCase& Case, const TLoadReplayPlan& Plan) {
  TLoadReplayVerdict Verdict;
  if (!CheckReplayCase(Case, Verdict.Problem))
    return Verdict;
  // Comes before the first render, so that the reference and the repeats are made with the kernels
  // the run used.
  if (!SelectKernel(Case.Kernel)) {
    Verdict.Problem = Cat("this processor cannot run the ", KernelName(Case.Kernel), " kernels the run used");
    return Verdict;
  }
  for (const int32_t Cpu : Case.Blamed)
    if (Cpu < 0 || size_t(Cpu) >= Plan.Usable.size() || !Plan.Usable.test(size_t(Cpu))) {
      Verdict.Problem = Cat(CpuName(Cpu), ", which the record blames, is not among the CPUs this process may use");
      return Verdict;
    }
  // With no blamed CPU the search for a differing render would find none and report a transient
  // fault although nothing had been tried.
  if (Case.Blamed.empty()) {
    Verdict.Problem = "the record names no CPU to blame";
    return Verdict;
  }
  const std::vector<int32_t> Others = ChooseOthers(Case, Plan);
  if (Others.empty()) {
    Verdict.Problem = "needs a CPU besides the blamed one to render the reference on";
    return Verdict;
  }
  const TLoadReplayBand Band(Case);
  // A render supplied by the plan is called from several threads at once and must cope with that;
  // the plain one ignores the CPU number.
  const TLoadReplayRender Render =
      Plan.Render ? Plan.Render : [](const TLoadReplayBand& B, int32_t, THogeBitmap& Target) { B.Render(Target); };
  THogeBitmap Reference;
  Reference.SetSize(SceneWidth, SceneHeight);
  bool Placed = false;
  // A thread of its own leaves the caller's affinity alone. It is joined at once, before Placed
  // and Reference are read.
  std::thread([&] {
    Placed = MoveTo(Others.front());
    if (Placed)
      Render(Band, Others.front(), Reference);
  }).join();
  if (!Placed) {
    Verdict.Problem = Cat("the system refused to run a thread on ", CpuName(Others.front()));
    return Verdict;
  }
  if (Verdict.Problem = CheckReference(Case, Band, Reference); !Verdict.Problem.empty())
    return Verdict;
  // Both lists are filled completely before a thread starts: the threads keep references to the
  // entries, and a later push_back could move them.
  for (const int32_t Cpu : Case.Blamed)
    Verdict.Blamed.push_back(TLoadReplayCpu{Cpu, 0, 0});
  for (const int32_t Cpu : Others)
    Verdict.Others.push_back(TLoadReplayCpu{Cpu, 0, 0});
  // Concurrency: each thread writes its own TLoadReplayCpu and flag; the
  // band, the reference and the render are only read until every thread is joined.
  const TReplayWork Work{Band, Render, Reference};
  std::vector<std::thread> Threads;
  // Elements are char because std::vector<bool> packs its flags into shared words, which threads
  // could not write independently.
  std::vector<char> PlacedEach(Verdict.Blamed.size() + Verdict.Others.size(), 0);
  size_t Next = 0;
  for (auto* List : {&Verdict.Blamed, &Verdict.Others})
    for (TLoadReplayCpu& Cpu : *List) {
      const int64_t Count = List == &Verdict.Blamed ? Plan.BlamedRenders : Plan.OtherRenders;
      char& Flag = PlacedEach[Next++];
      // Cpu and Flag are references, so the captures reach the list entries themselves; Count is
      // copied because it ends with each turn of the loop.
      Threads.emplace_back([&Work, Count, &Cpu, &Flag] {
        bool Ok = false;
        RenderOn(Work, Count, Cpu, Ok);
        Flag = Ok;
      });
    }
  for (std::thread& T : Threads)
    T.join();
  // Same order as at the start, so Next pairs each CPU with its flag: with one blamed CPU, flag 1
  // belongs to the first of the others.
  Next = 0;
  for (auto* List : {&Verdict.Blamed, &Verdict.Others})
    for (const TLoadReplayCpu& Cpu : *List)
      if (!PlacedEach[Next++]) {
        Verdict.Problem = Cat("the system refused to run a thread on ", CpuName(Cpu.Cpu));
        return Verdict;
      }
  // One differing render on one blamed CPU is enough; differences on the other CPUs do not change
  // this answer.
  Verdict.Reproduces = std::any_of(Verdict.Blamed.begin(), Verdict.Blamed.end(),
                                   [](const TLoadReplayCpu& Cpu) { return Cpu.Differing > 0; });
  return Verdict;
}

namespace {

std::string Counts(const std::vector<TLoadReplayCpu>& Cpus) {
  std::string Text;
  for (const TLoadReplayCpu& Cpu : Cpus)
    Text += Cat(Text.empty() ? "" : ", ", std::to_string(Cpu.Differing), " of ", std::to_string(Cpu.Renders), " on ",
                CpuName(Cpu.Cpu));
  return Text;
}

}  // namespace

std::string ReplayVerdictLine(const TLoadReplayVerdict& Verdict) {
  // Tested first, because after a problem the counts can be empty or incomplete.
  if (!Verdict.Problem.empty())
    return Cat("cannot be replayed: ", Verdict.Problem);
  const std::string Figures =
      Cat("renders differing from the reference: ", Counts(Verdict.Blamed), " (blamed); ", Counts(Verdict.Others));
  const bool OthersWrong = std::any_of(Verdict.Others.begin(), Verdict.Others.end(),
                                       [](const TLoadReplayCpu& Cpu) { return Cpu.Differing > 0; });
  const std::string Note = OthersWrong ? "; the other CPUs got it wrong too" : "";
  return Verdict.Reproduces ? Cat("REPRODUCES (a stuck fault): ", Figures, Note)
                            : Cat("does not reproduce (transient): ", Figures, Note);
}
