#pragma once
// Reading the JSON documents of other runs (--merge, --replay), which may
// come from anywhere: bounded in size, only from a regular file (a device
// or a FIFO is refused, never read), and every field checked for its type
// and range before use. Each failure is one line naming the file and the
// field.

#include <QJsonArray>
#include <QJsonObject>
#include <cstdint>
#include <string>

// Far more than any run's document; a larger file is refused unread.
constexpr int64_t LoadDocumentLimit = int64_t(64) << 20;

// Reads Path, which must be a regular file (a symbolic link to one will do)
// of at most LoadDocumentLimit bytes holding a JSON object written by
// corebounce-load ("program"). False with Error set otherwise.
bool ReadLoadDocument(const std::string& Path, QJsonObject& Document, std::string& Error);

// Typed, bounded fields. Each returns false with Error naming Key (as
// Where + Key) when the field is missing, of another type or out of range.
struct TFieldReader {
  const QJsonObject& Object;
  std::string Where;  // "errors[3].replay." and so on
  std::string& Error;

  bool Child(const char* Key, QJsonObject& Value) const;
  bool Array(const char* Key, QJsonArray& Value) const;
  bool Integer(const char* Key, int64_t Min, int64_t Max, int64_t& Value) const;
  bool Int32(const char* Key, int32_t Min, int32_t Max, int32_t& Value) const;
  // A whole number up to 2^64 - 1: a JSON number up to 2^53, or its decimal text.
  bool Unsigned(const char* Key, uint64_t& Value) const;
  bool Number(const char* Key, double Min, double Max, double& Value) const;
  // Null (Present false) or a number within Min .. Max.
  bool OptionalNumber(const char* Key, double Min, double Max, double& Value, bool& Present) const;
  bool Text(const char* Key, size_t MaxLength, std::string& Value) const;
  bool Bool(const char* Key, bool& Value) const;
  // Hexadecimal text of exactly Digits digits.
  bool Hex(const char* Key, int Digits, uint64_t& Value) const;
  // A CPU number, or null (-1).
  bool Cpu(const char* Key, int32_t& Value) const;

  bool Fail(const char* Key, const std::string& Why) const;
};

// Printable as one line on a terminal: control characters replaced, cut at Max.
std::string PrintableText(const std::string& Text, size_t Max);
