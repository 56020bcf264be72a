// Preloaded into corebounce-load by its program test: the process's CPU
// affinity cannot be read, as under a sandbox that refuses the call.
#include <cerrno>
#include <sched.h>

extern "C" int sched_getaffinity(pid_t, size_t, cpu_set_t*) {
  errno = EPERM;
  return -1;
}
