#pragma once

#include <QApplication>

// One QApplication for the whole test binary, made before the first test and
// freed after the last, so the sanitizers see Qt torn down in order.
QApplication& TestApp();
