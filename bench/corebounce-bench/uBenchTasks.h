#pragma once
// The threads of this process, as /proc/self/task lists them now: what the
// settling between blocks and the CPU clock of a block both walk.

#include <sys/types.h>

#include <optional>
#include <vector>

// Their ids; empty (no value) when the list cannot be read. A thread that
// ends meanwhile may or may not be in it, so a caller reading more of a
// thread must allow for it to be gone.
std::optional<std::vector<pid_t>> ThisProcessThreadIds();
