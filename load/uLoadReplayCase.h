#pragma once
// A recorded mismatch as --replay needs it, read from a run's JSON document
// (uLoadReplayFile.h) and rendered again by uLoadReplay.h.

#include "render/uKernels.h"

#include <cstdint>
#include <vector>

// The most workers a document may name: the most a run can have
// (MaxUsableThreads; uLoadReplay.cpp holds the two together).
constexpr int32_t LoadReplayMaxWorkers = 256;

// One mismatch as --replay needs it (read from a run's JSON document).
struct TLoadReplayCase {
  // The scene: its layout follows from the run's worker count.
  uint64_t Seed = 0;
  int32_t Workers = 1, Level = 0, Pattern = 0;
  uint64_t Batch = 0;
  int32_t Picture = 0, Band = 0, Bands = 1;
  TKernelKind Kernel = TKernelKind::Scalar;
  // The two versions' hashes and which the record found right (both
  // unknown when the third computation settled nothing).
  uint64_t OwnerHash = 0, CheckHash = 0;
  bool OwnerRight = false, CheckRight = false;
  std::vector<int32_t> Blamed;    // the CPUs the record names wrong
  std::vector<int32_t> Trusted;   // CPUs whose version was right, tried first as the others
  bool Injected = false;          // the self-test's own flipped bit
  int64_t Frame = 0;              // for the report line
};

