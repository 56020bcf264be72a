#pragma once
// Figures as the reports give them: rounded for the JSON documents, and
// fixed-point text for the tables and charts.

#include <cmath>
#include <cstdio>
#include <string>

// Fewer digits than a double carries: the noise of a run is far larger.
inline double Rounded(double Value, int Digits) {
  const double Scale = std::pow(10.0, Digits);
  return std::round(Value * Scale) / Scale;
}

// Value with Digits digits after the point.
inline std::string Fixed(double Value, int Digits) {
  char Text[64];
  std::snprintf(Text, sizeof Text, "%.*f", Digits, Value);
  return Text;
}
