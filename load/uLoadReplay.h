#pragma once
// Rendering a recorded mismatch's band again, many times, on the CPU the
// record blames and on others, to tell a stuck fault (the CPU gets it wrong
// again) from a transient one (it does not).

#include "load/uLoadReplayCase.h"

#include "multicore/uProcessorPlan.h"
#include "render/uBitmap.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The layout of Workers and the case's picture and band agree; else Why.
bool CheckReplayCase(const TLoadReplayCase& Case, std::string& Why);

// The case's scene moved on to its batch: the band's log, ready to render.
class TLoadReplayBand {
public:
  explicit TLoadReplayBand(const TLoadReplayCase& Case);  // the case is checked
  ~TLoadReplayBand();
  TLoadReplayBand(const TLoadReplayBand&) = delete;
  TLoadReplayBand& operator=(const TLoadReplayBand&) = delete;

  // Renders the band into Target (sized like the scene). Any number of
  // threads may render at once, each into its own target.
  void Render(THogeBitmap& Target) const;
  int32_t FirstRow() const { return FFirstRow; }
  int32_t EndRow() const { return FEndRow; }

private:
  struct TRebuiltScene;
  std::unique_ptr<TRebuiltScene> FScene;
  int32_t FPicture = 0;
  int32_t FFirstRow = 0, FEndRow = 0;
};

struct TLoadReplayCpu {
  int32_t Cpu = -1;
  int64_t Renders = 0;
  int64_t Differing = 0;  // renders that differ from the reference
};

struct TLoadReplayVerdict {
  std::string Problem;                // not empty: the case could not be replayed, and why
  std::vector<TLoadReplayCpu> Blamed;
  std::vector<TLoadReplayCpu> Others;
  bool Reproduces = false;            // a blamed CPU got the band wrong again
};

// How a band is rendered on a CPU (the calling thread already runs there);
// tests put in a faulty CPU here.
using TLoadReplayRender = std::function<void(const TLoadReplayBand& Band, int32_t Cpu, THogeBitmap& Target)>;

struct TLoadReplayPlan {
  TProcessorMask Usable;         // the CPUs this process may run on
  int64_t BlamedRenders = 4000;  // on each blamed CPU
  int64_t OtherRenders = 400;    // on each of the others
  int32_t Others = 3;            // how many other CPUs
  TLoadReplayRender Render;      // empty: TLoadReplayBand::Render
};

// The reference is rendered first on one of the others and must match the
// version the record found right; then every chosen CPU, each on a thread
// of its own and all at once, renders the band and compares it with the
// reference. The kernels are the case's (selected here).
TLoadReplayVerdict ReplayMismatch(const TLoadReplayCase& Case, const TLoadReplayPlan& Plan);

// "does not reproduce: 0 of 4000 renders on CPU 14 ... (transient)"
std::string ReplayVerdictLine(const TLoadReplayVerdict& Verdict);
