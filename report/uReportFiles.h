#pragma once
// Writing a report (JSON, SVG, text) and reading a saved JSON report back.

#include <QJsonDocument>
#include <string>

// Writes Text to Path ("-": standard output), replacing a file only once the
// whole text is written. False with Error set on failure.
bool WriteTextFile(const std::string& Path, const std::string& Text, std::string& Error);

// Reads a JSON document whose top level is an object, from Path ("-":
// standard input); a file over 64 MiB is refused rather than read. False
// with Error set (one line, naming Path) on failure.
bool ReadJsonFile(const std::string& Path, QJsonDocument& Document, std::string& Error);
