#pragma once
// Reading a saved JSON report back (writing one: uReportWriter.h).

#include <QJsonDocument>
#include <string>

// Reads a JSON document whose top level is an object, from Path ("-":
// standard input); a file over 64 MiB is refused rather than read. False
// with Error set (one line, naming Path) on failure.
bool ReadJsonFile(const std::string& Path, QJsonDocument& Document, std::string& Error);
