#pragma once
// A line on standard error redrawn in place (a status or progress line),
// shown only when standard error is a terminal.

#include <string>

class TStatusLine {
public:
  explicit TStatusLine(bool Wanted);  // shown if Wanted and standard error is a terminal
  ~TStatusLine();                     // clears the line
  TStatusLine(const TStatusLine&) = delete;
  TStatusLine& operator=(const TStatusLine&) = delete;
  bool Enabled() const { return FEnabled; }
  void Show(const std::string& Line);  // replaces what the line shows
  void Clear();                        // before any other output to the terminal

private:
  bool FEnabled;
  bool FShown = false;
};
