#pragma once
// The CPU time of this whole process, summed from every thread's own clock.
//
// The process's clock (CLOCK_PROCESS_CPUTIME_ID) is behind, by up to a
// scheduler tick (4 ms here), for every thread that is running while it is
// read: over a block of frames of a pool that polls or of an OpenMP team
// that spins, that is most of what it would measure. A thread's own clock
// is exact even while the thread runs on another CPU.

#include <cstdint>

// The sum over the threads alive now; a thread that has ended since an
// earlier reading takes its time with it (the bench's threads live for the
// whole run).
int64_t ProcessThreadsCpuNs();
