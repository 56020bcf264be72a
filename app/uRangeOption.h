#pragma once
// A whole number given as text, accepted only within a range: an option's
// value is either one of the numbers it allows or refused, never clamped.

#include <QString>

#include <cstdint>
#include <optional>

// Decimal digits with an optional sign (no spaces, no other base); empty
// when the text is anything else or the number lies outside Min .. Max.
std::optional<int32_t> IntInRange(const QString& Text, int32_t Min, int32_t Max);
