#pragma once
// corebounce-load's exit statuses, for schedulers and monitoring that act on
// them: only ExitMismatch says anything about the CPUs.
constexpr int ExitRight = 0;        // every result right
constexpr int ExitMismatch = 1;     // a CPU computed wrong, or a self-test's flip was not caught
constexpr int ExitUsage = 2;        // bad command line
constexpr int ExitCouldNotRun = 3;  // the run could not be done or reported
