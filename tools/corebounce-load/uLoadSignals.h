#pragma once
// SIGINT and SIGTERM end the run at the next picture (the summary and the
// JSON are still written); a second one ends the process at once.

#include <atomic>

// Stop is set by the first signal; it must outlive the handlers (a static).
void InstallStopSignals(std::atomic<bool>* Stop);
