/*
 * Compares bands of two pictures, by hash or pixel by pixel, and puts a mismatch into words.
 * FirstDifference locates the first differing pixel, Settle weighs a third computation against the
 * two that disagree, and WrongCpu turns that verdict into a CPU only if three different CPUs did
 * the work. The report lines are built on these answers.
 */
#include "load/uLoadVerify.h"

#include "load/uLoadPlan.h"

#include "report/uReportText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint64_t Prime = 0x9E3779B97F4A7C15ull;

// For a fixed Word each step can be undone (the multiplier is odd), so two lanes that differ still
// differ after taking in equal words.
uint64_t Mix(uint64_t Lane, uint64_t Word) {
  Lane ^= Word;
  Lane *= Prime;
  return Lane ^ (Lane >> 29);
}

std::string Hex(uint32_t Value) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "%08x", Value);
  return Text;
}

std::string WorkerName(int32_t Worker) {
  return Worker == CheckedByManager ? std::string("the manager's thread") : Cat("worker ", std::to_string(Worker));
}

}  // namespace

uint64_t BandHash(const THogeBitmap& Picture, int32_t FirstRow, int32_t EndRow) {
  FirstRow = std::max(FirstRow, 0);
  EndRow = std::min(EndRow, Picture.Height());
  uint64_t Lanes[4] = {1, 2, 3, 4};
  const size_t RowBytes = size_t(Picture.Width()) * sizeof(uint32_t);
  for (int32_t Y = FirstRow; Y < EndRow; ++Y) {
    const auto* Row = reinterpret_cast<const unsigned char*>(Picture.Rows()[Y]);
    size_t At = 0;
    // Four lanes take eight bytes each per step and the rest of the row goes to lane 0 bytewise: a
    // row of 10 pixels is 40 bytes, one step and 8 single bytes.
    for (; At + 32 <= RowBytes; At += 32) {
      uint64_t Words[4];
      std::memcpy(Words, Row + At, sizeof Words);
      for (int i = 0; i < 4; ++i)
        Lanes[i] = Mix(Lanes[i], Words[i]);
    }
    for (; At < RowBytes; ++At)
      Lanes[0] = Mix(Lanes[0], Row[At]);
    // Makes the hash depend on where a row lies as well as on its pixels, so only hashes of the
    // same rows can be compared.
    Lanes[1] = Mix(Lanes[1], uint64_t(Y));
  }
  return Mix(Mix(Lanes[0], Lanes[1]), Mix(Lanes[2], Lanes[3]));
}

TPixelDifference FirstDifference(const THogeBitmap& A, const THogeBitmap& B, int32_t FirstRow, int32_t EndRow) {
  TPixelDifference D;
  const int32_t Width = std::min(A.Width(), B.Width());
  EndRow = std::min({EndRow, A.Height(), B.Height()});
  for (int32_t Y = std::max(FirstRow, 0); Y < EndRow; ++Y) {
    const uint32_t* RowA = A.Rows()[Y];
    const uint32_t* RowB = B.Rows()[Y];
    // Equal rows are dismissed whole; pixels are looked at singly only in the first row that
    // differs.
    if (std::memcmp(RowA, RowB, size_t(Width) * sizeof(uint32_t)) == 0)
      continue;
    for (int32_t X = 0; X < Width; ++X)
      if (RowA[X] != RowB[X])
        return TPixelDifference{true, X, Y, RowA[X], RowB[X]};
  }
  return D;
}

// The third result decides only if it matches exactly one side; matching both or neither leaves
// the case unsettled.
TLoadVerdict Settle(bool OwnerMatchesThird, bool CheckerMatchesThird) {
  if (CheckerMatchesThird && !OwnerMatchesThird)
    return TLoadVerdict::OwnerWrong;
  if (OwnerMatchesThird && !CheckerMatchesThird)
    return TLoadVerdict::CheckerWrong;
  return TLoadVerdict::Unsettled;
}

// A negative number is an unknown CPU and fails the test, as it might be the same as one of the
// others.
bool ThreeCpus(int32_t OwnerCpu, int32_t CheckerCpu, int32_t ThirdCpu) {
  return OwnerCpu >= 0 && CheckerCpu >= 0 && ThirdCpu >= 0 && OwnerCpu != CheckerCpu && ThirdCpu != OwnerCpu &&
         ThirdCpu != CheckerCpu;
}

int32_t WrongCpu(const TLoadMismatch& M) {
  if (!ThreeCpus(M.OwnerCpu, M.CheckerCpu, M.ThirdCpu))
    return -1;
  switch (M.Verdict) {
    case TLoadVerdict::OwnerWrong: return M.OwnerCpu;
    case TLoadVerdict::CheckerWrong: return M.CheckerCpu;
    case TLoadVerdict::Unsettled: break;
  }
  return -1;
}

std::string CpuName(int32_t Cpu) { return Cpu >= 0 ? Cat("CPU ", std::to_string(Cpu)) : "an unknown CPU"; }

std::string MismatchLine(const TLoadMismatch& M) {
  // EndRow is one past the band's last row, so a band from 0 to 32 is printed as rows 0-31.
  const std::string Line =
      Cat("mismatch in frame ", std::to_string(M.Frame), ", band ", std::to_string(M.Band), " of ",
          std::to_string(M.Bands), " (rows ", std::to_string(M.FirstRow), "-", std::to_string(M.EndRow - 1),
          "): pixel (", std::to_string(M.Pixel.X), ", ", std::to_string(M.Pixel.Y), ") is ", Hex(M.Pixel.A), " from ",
          CpuName(M.OwnerCpu), " (", WorkerName(M.OwnerWorker), "), ", Hex(M.Pixel.B), " from ",
          CpuName(M.CheckerCpu), " (", WorkerName(M.CheckerWorker), "); a third computation on ", CpuName(M.ThirdCpu),
          " gives ", Hex(M.ThirdValue));
  // Tested before WrongCpu, which returns -1 for an unsettled verdict too and would lead to the
  // wrong explanation.
  if (M.Verdict == TLoadVerdict::Unsettled)
    return Cat(Line, ", which settles nothing");
  if (WrongCpu(M) < 0)
    return Cat(Line, "; with the three computations on fewer than three CPUs, this cannot tell which CPU was wrong");
  return Cat(Line, ": ", CpuName(WrongCpu(M)), " was wrong");
}

std::string MismatchReport(const std::string& Program, const TLoadMismatch& M) {
  return Cat(Program, ": ", M.Injected ? "self-test: " : "", MismatchLine(M));
}
