#pragma once
// Cross-checking the workers: a band's hash as each worker leaves it, the
// first pixel where two versions differ, and who was wrong once a third
// computation is in.

#include "render/uBitmap.h"

#include <cstdint>
#include <string>

// A hash of rows FirstRow .. EndRow-1 (clipped to the picture). Four
// independent lanes, so it runs at about the speed of memory.
uint64_t BandHash(const THogeBitmap& Picture, int32_t FirstRow, int32_t EndRow);

struct TPixelDifference {
  bool Found = false;
  int32_t X = 0, Y = 0;
  uint32_t A = 0, B = 0;  // the pixel in A and in B
};
// The first differing pixel of rows FirstRow .. EndRow-1, row by row; both
// pictures must have the same size.
TPixelDifference FirstDifference(const THogeBitmap& A, const THogeBitmap& B, int32_t FirstRow, int32_t EndRow);

enum class TLoadVerdict { OwnerWrong, CheckerWrong, Unsettled };
// A third computation agrees with the one that was right; agreeing with
// neither (or both, which a real mismatch cannot give) settles nothing.
TLoadVerdict Settle(bool OwnerMatchesThird, bool CheckerMatchesThird);

// Whether the owner's version, the checker's and the third computation ran
// on three different known CPUs. Only then can the odd one out be put down
// to its CPU: a faulty CPU that made two of the three could repeat its own
// error and outvote the right one (on a set of one or two CPUs always).
bool ThreeCpus(int32_t OwnerCpu, int32_t CheckerCpu, int32_t ThirdCpu);

// One mismatch, as reported and written to the JSON.
struct TLoadMismatch {
  double Seconds = 0;  // into the run
  int64_t Frame = 0;
  uint64_t Batch = 0;  // the batch it was found in: with the run's scene options, what renders that band again
  int32_t Slot = 0, Band = 0, Bands = 1, FirstRow = 0, EndRow = 0;
  TPixelDifference Pixel;  // A: the owner's, B: the checker's
  uint64_t OwnerHash = 0, CheckHash = 0;  // BandHash of each version
  int32_t OwnerWorker = 0, OwnerCpu = -1;
  int32_t CheckerWorker = 0, CheckerCpu = -1;  // CheckedByManager: the manager's thread
  int32_t ThirdCpu = -1;
  uint32_t ThirdValue = 0;
  TLoadVerdict Verdict = TLoadVerdict::Unsettled;
  bool Injected = false;  // the self-test's own flipped bit
};

// The CPU the verdict names, or -1 when unsettled or when the three
// computations did not run on three CPUs.
int32_t WrongCpu(const TLoadMismatch& M);
// One line: frame, band, first differing pixel with both values, the CPU
// of each version and the verdict (that it cannot tell which CPU was wrong,
// where it cannot).
std::string MismatchLine(const TLoadMismatch& M);
// The line a program writes on standard error for M: "Program: " and, for
// the self-test's own flipped bit, "self-test: " before MismatchLine.
std::string MismatchReport(const std::string& Program, const TLoadMismatch& M);
std::string CpuName(int32_t Cpu);  // "CPU 3", or "an unknown CPU"
