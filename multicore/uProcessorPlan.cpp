#include "multicore/uProcessorPlan.h"

#include <cstdio>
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

}  // namespace

bool SetAffinity(pthread_t Thread, const TProcessorMask& Mask) {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  for (size_t i = 0; i < Mask.size(); ++i)
    if (Mask.test(i)) CPU_SET(i, &Set);
  return pthread_setaffinity_np(Thread, sizeof(Set), &Set) == 0;
}

TProcessorMask ProcessAffinity() {
  return ReadAffinity([](size_t Size, cpu_set_t* Set) { return sched_getaffinity(0, Size, Set); });
}

TProcessorMask ThreadAffinity(pthread_t Thread) {
  return ReadAffinity(
      [Thread](size_t Size, cpu_set_t* Set) { return pthread_getaffinity_np(Thread, Size, Set); });
}

bool ParseCpuList(const std::string& Text, TProcessorMask& Mask) {
  TProcessorMask Parsed;
  size_t At = 0;
  const size_t End = Text.find_last_not_of(" \n") + 1;  // the file ends in a newline
  if (Text.empty() || End == 0) return false;
  auto Number = [&](long& Value) {
    if (At >= End || Text[At] < '0' || Text[At] > '9') return false;
    Value = 0;
    while (At < End && Text[At] >= '0' && Text[At] <= '9') {
      Value = Value * 10 + (Text[At++] - '0');
      if (Value > 1 << 20) return false;
    }
    return true;
  };
  for (;;) {
    long First = 0, Last = 0;
    if (!Number(First)) return false;
    Last = First;
    if (At < End && Text[At] == '-') {
      ++At;
      if (!Number(Last) || Last < First) return false;
    }
    for (long Cpu = First; Cpu <= Last && Cpu < static_cast<long>(Parsed.size()); ++Cpu)
      Parsed.set(static_cast<size_t>(Cpu));
    if (At == End) break;
    if (Text[At++] != ',') return false;
  }
  Mask = Parsed;
  return true;
}

TProcessorMask CoreOf(int32_t Processor) {
  TProcessorMask Core;
  if (Processor < 0 || static_cast<size_t>(Processor) >= Core.size()) return Core;
  Core.set(static_cast<size_t>(Processor));
  const std::string Topology = "/sys/devices/system/cpu/cpu" + std::to_string(Processor) + "/topology/";
  // core_cpus_list since Linux 5.x; thread_siblings_list before.
  for (const char* Name : {"core_cpus_list", "thread_siblings_list"}) {
    std::FILE* File = std::fopen((Topology + Name).c_str(), "r");
    if (File == nullptr) continue;
    char Line[4096] = {};
    const bool Read = std::fgets(Line, sizeof Line, File) != nullptr;
    std::fclose(File);
    TProcessorMask Listed;
    if (Read && ParseCpuList(Line, Listed) && Listed.test(static_cast<size_t>(Processor))) return Listed;
  }
  return Core;
}

bool ApplyProcessor(pthread_t Thread, int32_t Processor, bool Pin, const TProcessorMask& Allowed) {
  if (Processor < 0 || static_cast<size_t>(Processor) >= TProcessorMask().size()) return false;
  TProcessorMask Single;
  Single.set(static_cast<size_t>(Processor));
  if (Pin) return SetAffinity(Thread, Single);
  // Linux has no preferred-processor hint. Stand-in: the worker may run on
  // any hardware thread of its preferred CPU's core. Widening it to the
  // whole set instead let the scheduler's wake-up placement move the workers
  // every frame and, when it woke several at once, stack two of them on one
  // idle CPU, where one band waited for the other; the slowest band sets the
  // frame. On a machine without SMT this ties the worker to its CPU.
  return SetAffinity(Thread, (CoreOf(Processor) & Allowed) | Single);
}
