#include "multicore/uProcessorPlan.h"

#include <cstdlib>
#include <memory>

TProcessorMask RotateMask(const TProcessorMask& Mask) {
  return (Mask << 1) | (Mask >> (Mask.size() - 1));
}

int32_t BitIndex(const TProcessorMask& Mask) {
  for (size_t i = 0; i < Mask.size(); ++i)
    if (Mask.test(i)) return static_cast<int32_t>(i);
  return -1;
}

TProcessorPlan PlanProcessors(const TProcessorMask& Active, int32_t CpuCount,
                              int32_t ThreadCount, int32_t Reserved) {
  TProcessorPlan Plan;
  if (Active.none() || ThreadCount <= 0) return Plan;  // nothing to hand out
  // Signed 64-bit, so no count or reserve near the limits can wrap.
  Plan.Pin = int64_t{ThreadCount} > int64_t{CpuCount} - int64_t{Reserved};
  Plan.Processors.reserve(static_cast<size_t>(ThreadCount));
  TProcessorMask Mask;
  Mask.set(0);
  for (int32_t i = 0; i < ThreadCount; ++i) {
    // Rotating over the whole set ends: Active has at least one CPU in it.
    while ((Mask & Active).none()) Mask = RotateMask(Mask);
    Plan.Processors.push_back(BitIndex(Mask));
    Mask = RotateMask(Mask);
  }
  return Plan;
}

namespace {

struct TCpuSetFree {
  void operator()(cpu_set_t* Set) const { CPU_FREE(Set); }
};
using TCpuSetPtr = std::unique_ptr<cpu_set_t, TCpuSetFree>;

// Reads an affinity through Query(size, set), growing the set for machines
// with more CPUs than cpu_set_t holds; CPUs beyond the mask's size are left out.
template <typename TQuery>
TProcessorMask ReadAffinity(TQuery Query) {
  TProcessorMask Mask;
  for (int Cpus = CPU_SETSIZE; Cpus <= 64 * CPU_SETSIZE; Cpus *= 2) {
    TCpuSetPtr Set(CPU_ALLOC(Cpus));
    if (!Set) return Mask;
    const size_t Size = CPU_ALLOC_SIZE(Cpus);
    CPU_ZERO_S(Size, Set.get());
    if (Query(Size, Set.get()) != 0) continue;
    for (size_t i = 0; i < Mask.size(); ++i)
      if (CPU_ISSET_S(i, Size, Set.get())) Mask.set(i);
    return Mask;
  }
  return Mask;
}

bool SetAffinity(pthread_t Thread, const TProcessorMask& Mask) {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  for (size_t i = 0; i < Mask.size(); ++i)
    if (Mask.test(i)) CPU_SET(i, &Set);
  return pthread_setaffinity_np(Thread, sizeof(Set), &Set) == 0;
}

}  // namespace

TProcessorMask ProcessAffinity() {
  return ReadAffinity([](size_t Size, cpu_set_t* Set) { return sched_getaffinity(0, Size, Set); });
}

TProcessorMask ThreadAffinity(pthread_t Thread) {
  return ReadAffinity(
      [Thread](size_t Size, cpu_set_t* Set) { return pthread_getaffinity_np(Thread, Size, Set); });
}

bool ApplyProcessor(pthread_t Thread, int32_t Processor, bool Pin, const TProcessorMask& Allowed) {
  if (Processor < 0 || static_cast<size_t>(Processor) >= TProcessorMask().size()) return false;
  TProcessorMask Single;
  Single.set(static_cast<size_t>(Processor));
  if (!SetAffinity(Thread, Single)) return false;
  if (Pin) return true;
  // Linux has no preferred-processor hint. Stand-in: move the thread onto its
  // preferred CPU, then widen its affinity back to the whole allowed set. A
  // widening that keeps the current CPU does not migrate the thread, and the
  // scheduler's wake-up placement favours a task's previous (cache-hot) CPU,
  // so the worker tends to stay there but is still free to move, as a hint
  // would allow. (Tying it to its core's SMT siblings instead would be a hard
  // pin on machines without SMT.)
  return SetAffinity(Thread, Allowed | Single);
}
