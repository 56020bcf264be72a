#pragma once
// Running a child process and reading all it writes to standard output,
// within bounds: a child that writes without end or never finishes is
// killed (SIGKILL) once it passes them, and said so, rather than waited for.
// Its standard error is the caller's.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

struct TChildLimits {
  size_t MaxOutput = 64u << 20;
  std::chrono::milliseconds Time{std::chrono::minutes(10)};
};

// Runs Program (a path) with Arguments (the first is its name) and
// Environment ("NAME=value" each). False with Error set, one line naming
// Name, when it cannot be started, passes a limit, is ended by a signal or
// exits with a status other than 0; Output then holds what it wrote.
bool RunBoundedChild(const std::string& Program, std::vector<std::string> Arguments,
                     std::vector<std::string> Environment, const TChildLimits& Limits, const std::string& Name,
                     std::string& Output, std::string& Error);
