// The tail after a frame, planned without a clock: it never reaches into the
// next frame, takes the frame's own render off each worker's share, judges a
// round by the tail before where there was one, and is left out when there
// is no room for the check and one round.
#include "app/uWindowLoad.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr int64_t Ms = 1'000'000;
constexpr int64_t Period = 16 * Ms;

TEST(FrameTail, FitsBeforeTheNextFrame) {
  struct TCase {
    const char* Name;
    int32_t Percent;
    int64_t StartNs, NowNs, NextNs;
    std::optional<int64_t> EndNs;  // none: no tail
    int64_t BudgetNs = 0;
    int64_t RoundNs = 0;  // the last tail's longest round; 0: none
  };
  const TCase Cases[] = {
      {"a short frame at the period's start", 90, 100 * Ms, 101 * Ms, 116 * Ms, 116 * Ms - TailMarginNs - Ms,
       Period * 90 / 100 - Ms},
      {"half the period", 50, 0, Ms / 2, 16 * Ms, 16 * Ms - TailMarginNs - Ms / 2, 8 * Ms - Ms / 2},
      {"the whole period: the wall end alone", 100, 0, Ms, 16 * Ms, 16 * Ms - TailMarginNs - Ms, 0},
      {"a frame that used the share already", 5, 0, Ms, 16 * Ms, std::nullopt},
      {"a frame that started late: the check and one round", 90, 12 * Ms, 13 * Ms, 16 * Ms,
       16 * Ms - TailMarginNs - Ms, Period * 90 / 100 - Ms},
      {"a frame that started too late for them", 90, 13 * Ms, 14 * Ms, 16 * Ms, std::nullopt},
      {"a long frame: no room for two more of its bands", 90, 0, 6 * Ms, 16 * Ms, std::nullopt},
      {"a long frame with room for two", 90, 0, 5 * Ms, 16 * Ms, 16 * Ms - TailMarginNs - 5 * Ms,
       Period * 90 / 100 - 5 * Ms},
      {"a frame with room for more", 90, 0, 3 * Ms, 16 * Ms, 16 * Ms - TailMarginNs - 3 * Ms,
       Period * 90 / 100 - 3 * Ms},
      // One band held up (its CPU taken by another program) makes the
      // frame long; the rounds of the tail before tell how long one is.
      {"a frame held up by one band, short rounds before", 90, 0, 8 * Ms, 16 * Ms,
       16 * Ms - TailMarginNs - Ms / 2, Period * 90 / 100 - 8 * Ms, Ms / 2},
      {"rounds before that were longer than this frame", 90, 0, Ms, 16 * Ms, 16 * Ms - TailMarginNs - 4 * Ms,
       Period * 90 / 100 - Ms, 4 * Ms},
      {"rounds before too long for two before the next frame", 90, 0, Ms, 16 * Ms, std::nullopt, 0, 8 * Ms},
      {"the next frame is due already (the first frame)", 90, 50 * Ms, 51 * Ms, 16 * Ms, std::nullopt},
      {"a clock that went back counts as no render time", 90, 10 * Ms, 9 * Ms, 16 * Ms, 16 * Ms - TailMarginNs,
       Period * 90 / 100},
  };
  for (const TCase& C : Cases) {
    const std::optional<TDutyBatch> Tail = PlanFrameTail(C.Percent, Period, C.StartNs, C.NowNs, C.NextNs, C.RoundNs);
    ASSERT_EQ(Tail.has_value(), C.EndNs.has_value()) << C.Name;
    if (!Tail)
      continue;
    EXPECT_EQ(Tail->EndNs, *C.EndNs) << C.Name;
    EXPECT_LT(Tail->EndNs, C.NextNs) << C.Name << ": the tail reaches into the next frame";
    EXPECT_EQ(Tail->Limited, C.Percent < 100) << C.Name;
    if (Tail->Limited) {
      EXPECT_EQ(Tail->BudgetNs, C.BudgetNs) << C.Name;
    }
  }
}

}  // namespace
