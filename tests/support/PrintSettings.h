#pragma once
// The settings record as GoogleTest prints it in a failure.

#include "scene/uSettings.h"

#include <ostream>

inline void PrintTo(const TSettings& S, std::ostream* Out) {
  *Out << "{level " << S.FLevel << ", threads " << S.FThreadCount << ", "
       << (S.FAssignProcessors ? "pinned" : "not pinned") << ", pattern " << S.FPattern << "}";
}
