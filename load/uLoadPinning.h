#pragma once
// Ties each load worker to a CPU of its own. The job runner pins hard only
// when there are at least as many workers as CPUs (below that the window
// lets a worker move within its core); the load program wants one CPU per
// worker at any count, so it places the workers itself with the runner's
// own plan and calls, and leaves the runner's behaviour for the window as it is.

#include "multicore/uMultiCore.h"
#include "multicore/uProcessorPlan.h"

#include <pthread.h>

// Pins worker i to the i-th CPU of the process's affinity set. False when
// the system refused any of them (that worker then runs unpinned).
bool PinWorkers(TMultiCoreThreadManager& Manager);
// Names the worker threads "cb-load N", so ps and top (and the check that
// none is left after the run) tell them from any other thread.
constexpr const char* LoadWorkerNamePrefix = "cb-load ";
void NameWorkers(TMultiCoreThreadManager& Manager);

