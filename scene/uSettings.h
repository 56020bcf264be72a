#pragma once
// The four settings the user chooses: on the command line at start, then in
// the settings dialog. The window runs by them, the dialog edits a copy.

#include "scene/uScene.h"

#include <cstdint>

constexpr int32_t MinThreadCount = 1;
constexpr int32_t MaxThreadCount = 16;

// The defaults are what the program starts with when nothing is asked for.
struct TSettings {
  int32_t FLevel = 2;              // 0 .. MaxLevel; ObjectsPerLevel sprites per level
  int32_t FThreadCount = 2;        // MinThreadCount .. MaxThreadCount, asked for
  bool FAssignProcessors = true;   // tie the workers to processors
  int32_t FPattern = 0;            // 0 .. MixedPattern

  friend bool operator==(const TSettings&, const TSettings&) = default;
};
