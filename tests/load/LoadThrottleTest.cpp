// Throttling: a lasting drop of more than 10 % against the first window is
// reported, a single slow second or a steady run is not.
#include "load/uLoadThrottle.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<double> Steady(int Seconds, double Value) { return std::vector<double>(size_t(Seconds), Value); }

TEST(LoadThrottle, JudgesWindowsAgainstTheFirst) {
  struct TCase {
    const char* What;
    std::vector<double> Samples;
    bool Throttled;
    int32_t WorstStart;
  };
  std::vector<TCase> Cases;
  Cases.push_back({"steady", Steady(30, 1000), false, 2});
  auto Sinks = Steady(30, 1000);
  for (size_t i = 15; i < 30; ++i)
    Sinks[i] = 850;
  Cases.push_back({"15 % lower from second 15", Sinks, true, 15});
  auto Slight = Steady(30, 1000);
  for (size_t i = 15; i < 30; ++i)
    Slight[i] = 920;
  Cases.push_back({"8 % lower", Slight, false, 15});
  auto Blip = Steady(30, 1000);
  Blip[20] = 600;  // one second at 60 %: its windows are at 92 %
  Cases.push_back({"one slow second", Blip, false, 16});
  auto SlowStart = Steady(30, 1000);
  SlowStart[0] = 10;  // start-up is left out
  Cases.push_back({"slow first second", SlowStart, false, 2});
  Cases.push_back({"the first window only", Steady(6, 1000), false, -1});
  Cases.push_back({"one window after the first", Steady(7, 1000), false, 2});
  for (const TCase& C : Cases) {
    const TThrottle T = DetectThrottle(C.Samples);
    EXPECT_EQ(T.Throttled, C.Throttled) << C.What;
    EXPECT_EQ(T.WorstStart, C.WorstStart) << C.What;
  }
  EXPECT_NEAR(DetectThrottle(Sinks).WorstRatio, 0.85, 1e-9);
  EXPECT_FALSE(DetectThrottle(Steady(30, 0)).Throttled) << "nothing measured, nothing judged";
}

TEST(LoadThrottle, WatchingSecondBySecondWarnsOnceAWholeWindowIsSlow) {
  TThrottleWatch Watch;
  EXPECT_EQ(Watch.FirstWindowMean(), 0);
  // Second 0 is start-up; 1-5 run at about 1003; from second 6 at about 890.
  for (int i = 0; i < 40; ++i) {
    Watch.Add(i == 0 ? 5 : (i < 6 ? 1000 + i : 900 - i));
    // The window of seconds 6-10 is the first without a fast second in it.
    EXPECT_EQ(Watch.Result().Throttled, i >= 10) << "after second " << i;
  }
  EXPECT_DOUBLE_EQ(Watch.FirstWindowMean(), 1003);
  EXPECT_EQ(Watch.Result().WorstStart, 35) << "the slowest window is the last";
}

}  // namespace
