/*
 * Redraws one terminal line through stderr, remembering whether anything is on it so that clearing
 * twice prints nothing.
 */
#include "uReportStatusLine.h"

#include <unistd.h>

#include <cstdio>

TStatusLine::TStatusLine(bool Wanted) : FEnabled(Wanted && isatty(STDERR_FILENO) == 1) {}

TStatusLine::~TStatusLine() { Clear(); }

void TStatusLine::Show(const std::string& Line) {
  if (!FEnabled)
    return;
  // Without a newline the cursor stays on this line.
  std::fprintf(stderr, "\r\033[K%s", Line.c_str());
  std::fflush(stderr);
  FShown = true;
}

void TStatusLine::Clear() {
  if (!FShown)
    return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  FShown = false;
}
