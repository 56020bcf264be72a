#pragma once
// Waiting until this process's other threads have gone to sleep, so that
// the next block of frames has the CPUs to itself. An OpenMP team with the
// default wait policy spins after its last region for as long as its spin
// count takes on this CPU (about 8 ms of 7 threads on the 15-CPU guest,
// more on CPUs with a slower pause), and the job runner's workers stand by
// briefly after theirs; a block started meanwhile would be timed sharing
// its CPUs with them. How long that takes is watched, not assumed: the
// threads' scheduler states are read from /proc/self/task.

#include <chrono>
#include <string_view>

// The state letter of a /proc/<pid>/task/<tid>/stat line ('R' running or
// runnable, 'S' asleep, ...), '?' when the line is not one. The command
// name in parentheses may itself hold ") R (", so the state is the field
// after the last ')'.
char TaskStateOf(std::string_view StatLine);

// Returns once no thread of this process but the caller has been seen
// running in two looks in a row, true; false when Limit passed first (a
// team told to spin for ever, say) or the task list cannot be read.
bool WaitForOtherThreadsToSleep(std::chrono::milliseconds Limit);
