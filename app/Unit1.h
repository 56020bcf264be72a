#pragma once
// The main window and the sprite objects it animates.

#include "app/uHogeObject.h"
