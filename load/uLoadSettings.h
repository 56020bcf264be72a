#pragma once
// What a load run is asked to do: how many workers, how much of each one's
// time, which scene, for how long, and whether the bands are cross-checked.
// The load program reads these from its command line (TLoadOptions adds
// what it does with the results); the engine takes them checked.

#include "scene/uScene.h"

#include <cstdint>

constexpr uint64_t LoadDefaultSeed = 20240607;
constexpr int64_t LoadDefaultDurationSeconds = 60;

struct TLoadSettings {
  int64_t DurationSeconds = LoadDefaultDurationSeconds;  // 0: until interrupted
  int32_t Threads = 0;  // 1 .. the usable CPUs
  int32_t Load = 100;   // per cent of each worker's time
  int32_t Level = MaxLevel;
  int32_t Pattern = MixedPattern;  // every sprite one of the images at random
  uint64_t Seed = LoadDefaultSeed;
  bool Pin = true;
  bool Verify = true;
  bool StopOnError = false;
  bool SelfTest = false;
  bool Telemetry = true;  // each CPU's clock, wait, steal and sensors, once a second
};
