#pragma once
// The CPUs this test process may use (its affinity, which a CPU set given by
// taskset, a cgroup or a batch system narrows), not the machine's count.

#include <sched.h>

#include <vector>

// The CPUs, lowest first.
inline std::vector<int> AllowedCpus() {
  cpu_set_t Set;
  std::vector<int> Cpus;
  if (sched_getaffinity(0, sizeof Set, &Set) == 0)
    for (int Cpu = 0; Cpu < CPU_SETSIZE; ++Cpu)
      if (CPU_ISSET(Cpu, &Set))
        Cpus.push_back(Cpu);
  return Cpus;
}

// How many; 1 where the affinity cannot be read.
inline int UsableCpus() {
  cpu_set_t Set;
  return sched_getaffinity(0, sizeof Set, &Set) == 0 ? CPU_COUNT(&Set) : 1;
}
