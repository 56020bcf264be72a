#pragma once
// Which CPU each worker goes to. The plan is a pure function so it can be
// checked without the machine; ApplyProcessorPlan carries it out on Linux.

#include <bitset>
#include <cstdint>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <vector>

using TProcessorMask = std::bitset<CPU_SETSIZE>;

struct TProcessorPlan {
  bool Pin = false;                 // tie each worker to its CPU alone
  std::vector<int32_t> Processors;  // one CPU per worker; empty: no ties at all
};

// The mask rotated left by one bit over the whole set (the top bit wraps to 0).
TProcessorMask RotateMask(const TProcessorMask& Mask);
// The number of the lowest set bit; -1 for an empty mask.
int32_t BitIndex(const TProcessorMask& Mask);

// Pin hard when ThreadCount > CpuCount - Reserved, else only prefer; CPUs are
// handed out from Active in rotating order starting at CPU 0.
TProcessorPlan PlanProcessors(const TProcessorMask& Active, int32_t CpuCount,
                              int32_t ThreadCount, int32_t Reserved);

// The CPUs the calling thread may run on, which the threads it creates
// inherit (so taskset and cgroup limits count); empty if the query fails.
TProcessorMask ProcessAffinity();
TProcessorMask ThreadAffinity(pthread_t Thread);
// Lets Thread run on the CPUs of Mask; false when the system refused.
bool SetAffinity(pthread_t Thread, const TProcessorMask& Mask);

// The CPUs of a list in the kernel's format ("0-3,8,10-11"); those beyond the
// mask's size are left out. False on anything else.
bool ParseCpuList(const std::string& Text, TProcessorMask& Mask);
// The hardware threads of Processor's core (itself alone when unknown).
TProcessorMask CoreOf(int32_t Processor);

// Ties Thread to Processor alone, or (not pinned) makes Processor its
// preferred CPU within Allowed. False when the system refused.
bool ApplyProcessor(pthread_t Thread, int32_t Processor, bool Pin, const TProcessorMask& Allowed);
