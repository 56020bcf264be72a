/*
 * Checks how workers are matched to CPUs, first as pure calculation and then on the running
 * machine. PlanProcessors is fed made-up CPU masks and must return a CPU per worker and the choice
 * between pinning and merely preferring it. The mask helpers it is tested beside rotate a mask,
 * find its lowest bit and parse CPU lists. The last tests compute the plan for the real affinity
 * set and compare it with the masks a manager's threads actually have.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <initializer_list>
#include <ostream>
#include <vector>

#include "multicore/uMultiCore.h"
#include "multicore/uProcessorPlan.h"

namespace {

TProcessorMask Cpus(std::initializer_list<int> List) {
  TProcessorMask Mask;
  for (int Cpu : List) Mask.set(static_cast<size_t>(Cpu));
  return Mask;
}

struct TPlanCase {
  const char* Name;
  TProcessorMask Active;
  // Given apart from Active, so that a case can pass a count that does not match the mask.
  int32_t CpuCount;
  int32_t Threads;
  int32_t Reserved;
  // In these cases it is true when Threads exceeds CpuCount - Reserved and the mask is not empty.
  // With 4 CPUs and 1 reserved, 4 workers are pinned (4 > 3) and 3 are not.
  bool Pin;
  // Entry i is the CPU of worker i. It stays empty when there are no CPUs or no workers.
  std::vector<int32_t> Processors;
};

void PrintTo(const TPlanCase& Case, std::ostream* Out) { *Out << Case.Name; }

class PlanProcessorsTest : public testing::TestWithParam<TPlanCase> {};

TEST_P(PlanProcessorsTest, HandsOutTheActiveCpusInRotatingOrder) {
  const TPlanCase& Case = GetParam();
  const TProcessorPlan Plan = PlanProcessors(Case.Active, Case.CpuCount, Case.Threads, Case.Reserved);
  EXPECT_EQ(Plan.Pin, Case.Pin);
  EXPECT_EQ(Plan.Processors, Case.Processors);
}

// The workers walk the set bits upwards and start over after the last, so {1, 3} with 4 workers
// gives 1, 3, 1, 3. In the two extreme cases CpuCount - Reserved does not fit in 32 bits:
// INT32_MAX - INT32_MIN would wrap to -1 and pin, and INT32_MIN - INT32_MAX would wrap to 1 and
// not pin, each the opposite of what is expected.
INSTANTIATE_TEST_SUITE_P(
    Examples, PlanProcessorsTest,
    testing::Values(
        TPlanCase{"FourCpusFourWorkersPinned", Cpus({0, 1, 2, 3}), 4, 4, 1, true, {0, 1, 2, 3}},
        TPlanCase{"FourCpusEightWorkersWrapAround", Cpus({0, 1, 2, 3}), 4, 8, 1, true,
                  {0, 1, 2, 3, 0, 1, 2, 3}},
        TPlanCase{"FourCpusTwoWorkersOnlyPrefer", Cpus({0, 1, 2, 3}), 4, 2, 1, false, {0, 1}},
        TPlanCase{"FourCpusThreeWorkersOnlyPrefer", Cpus({0, 1, 2, 3}), 4, 3, 1, false, {0, 1, 2}},
        TPlanCase{"GapsAreSkipped", Cpus({1, 3}), 2, 4, 1, true, {1, 3, 1, 3}},
        TPlanCase{"NoReserveFourOnFourOnlyPrefer", Cpus({0, 1, 2, 3}), 4, 4, 0, false, {0, 1, 2, 3}},
        // CPUs at 32 and above: a 32-bit rotation would never meet them.
        TPlanCase{"AllCpusAbove32", Cpus({40, 41}), 2, 3, 1, true, {40, 41, 40}},
        TPlanCase{"LastCpuOfTheSetWrapsToTheFirst", Cpus({5, CPU_SETSIZE - 1}), 2, 3, 1, true,
                  {5, CPU_SETSIZE - 1, 5}},
        TPlanCase{"EmptySetTiesNothing", TProcessorMask(), 0, 4, 1, false, {}},
        TPlanCase{"NoWorkers", Cpus({0}), 1, 0, 1, false, {}},
        TPlanCase{"ExtremeCountsDoNotWrap", Cpus({0}), INT32_MAX, 1, INT32_MIN, false, {0}},
        TPlanCase{"ExtremeReserveForcesPin", Cpus({0}), INT32_MIN, 1, INT32_MAX, true, {0}}),
    [](const auto& Info) { return Info.param.Name; });

// The step from 31 to 32 shows that the bits cross a 32-bit border. With CPU 3 and the top CPU
// set, both move in one step: 3 becomes 4 and the top one becomes 0.
TEST(ProcessorMaskTest, RotateMovesEveryBitUpAndTheTopBitToZero) {
  EXPECT_EQ(RotateMask(Cpus({0})), Cpus({1}));
  EXPECT_EQ(RotateMask(Cpus({31})), Cpus({32}));
  EXPECT_EQ(RotateMask(Cpus({CPU_SETSIZE - 1})), Cpus({0}));
  EXPECT_EQ(RotateMask(Cpus({3, CPU_SETSIZE - 1})), Cpus({0, 4}));
}

TEST(ProcessorMaskTest, BitIndexIsTheLowestSetBit) {
  EXPECT_EQ(BitIndex(Cpus({0})), 0);
  EXPECT_EQ(BitIndex(Cpus({37})), 37);
  EXPECT_EQ(BitIndex(Cpus({CPU_SETSIZE - 1})), CPU_SETSIZE - 1);
  // An empty mask has no lowest bit, and -1 cannot be mistaken for a CPU.
  EXPECT_EQ(BitIndex(TProcessorMask()), -1);
}

TEST(ProcessorMaskTest, CpuListsInTheKernelsFormat) {
  struct TCase {
    const char* Text;
    bool Ok;
    std::initializer_list<int> List;
  };
  const TCase Cases[] = {
      {"0\n", true, {0}},
      {"0-3", true, {0, 1, 2, 3}},
      {"2,7", true, {2, 7}},
      {"0-1,8-9\n", true, {0, 1, 8, 9}},
      {"5-5", true, {5}},
      {"3-1", false, {}},
      {"", false, {}},
      {"\n", false, {}},
      {"1,", false, {}},
      {",1", false, {}},
      {"1-", false, {}},
      {"a", false, {}},
      {"1 2", false, {}},
      {"99999999999", false, {}},
  };
  for (const TCase& C : Cases) {
    // CPU 42 is in none of the lists. A refused text must leave it in place, and an accepted one
    // must replace the mask, not add to it.
    TProcessorMask Mask = Cpus({42});
    EXPECT_EQ(ParseCpuList(C.Text, Mask), C.Ok) << "'" << C.Text << "'";
    EXPECT_EQ(Mask, C.Ok ? Cpus(C.List) : Cpus({42})) << "'" << C.Text << "'";
  }
  // CPUs beyond the mask's size are left out rather than refused.
  TProcessorMask Mask;
  EXPECT_TRUE(ParseCpuList("1," + std::to_string(CPU_SETSIZE + 5), Mask));
  EXPECT_EQ(Mask, Cpus({1}));
}

TEST(ProcessorMaskTest, ACoreHoldsItsOwnCpu) {
  for (int32_t Cpu = 0; Cpu < 4; ++Cpu) EXPECT_TRUE(CoreOf(Cpu).test(static_cast<size_t>(Cpu))) << Cpu;
  EXPECT_TRUE(CoreOf(-1).none());
}

// ---- On this machine: the manager carries the plan out ----------------------

void ExpectPlanApplied(int32_t Threads) {
  // Read before the manager exists, so the plan is computed from the set its workers start with.
  const TProcessorMask Inherited = ProcessAffinity();
  ASSERT_TRUE(Inherited.any());
  const TProcessorMask Creator = ThreadAffinity(pthread_self());
  const TProcessorPlan Plan =
      PlanProcessors(Inherited, static_cast<int32_t>(Inherited.count()), Threads, ReservedProcessors);
  TMultiCoreThreadManager Manager(Threads, 256, true);
  for (int32_t i = 0; i < Threads; ++i) {
    const TMultiCoreThread& Worker = Manager.Thread(i);
    EXPECT_EQ(Worker.PlannedProcessor(), Plan.Processors[i]) << i;
    EXPECT_EQ(Worker.Pinned(), Plan.Pin) << i;
    // Preferring a CPU keeps the worker on that CPU's core.
    const TProcessorMask Own = Cpus({Plan.Processors[i]});
    // A pinned worker may use its own CPU alone. Otherwise it gets the CPUs of that core which are
    // also in the inherited set: for CPU 2 on a core of 2 and 6 with 0 to 3 inherited, that leaves
    // just 2. Adding Own keeps the planned CPU in even if the core's mask lacks it.
    const TProcessorMask Expected = Plan.Pin ? Own : (CoreOf(Plan.Processors[i]) & Inherited) | Own;
    EXPECT_EQ(ThreadAffinity(Worker.Handle()), Expected) << i;
  }
  EXPECT_EQ(ThreadAffinity(pthread_self()), Creator) << "the creating thread's own mask changed";
}

// With N CPUs and one reserved, N workers exceed N - 1, so the plan pins.
TEST(ProcessorAssignmentTest, OneWorkerPerCpuIsPinnedToItsPlannedCpu) {
  ExpectPlanApplied(static_cast<int32_t>(ProcessAffinity().count()));
}

// One worker does not exceed N - 1 from two CPUs up. On a single CPU the plan pins, and the
// expectation follows it.
TEST(ProcessorAssignmentTest, FewWorkersOnlyPreferTheirCpusCore) { ExpectPlanApplied(1); }

TEST(ProcessorAssignmentTest, WithoutAssignmentWorkersKeepTheInheritedSet) {
  const TProcessorMask Inherited = ProcessAffinity();
  TMultiCoreThreadManager Manager(2, 256, false);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(Manager.Thread(i).PlannedProcessor(), -1);
    EXPECT_FALSE(Manager.Thread(i).Pinned());
    EXPECT_EQ(ThreadAffinity(Manager.Thread(i).Handle()), Inherited);
  }
}

}  // namespace
