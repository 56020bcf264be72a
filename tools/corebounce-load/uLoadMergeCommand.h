#pragma once
// corebounce-load --merge FILE...: the JSON documents of many runs (many
// machines) in one table, and with --json in one document.

#include <string>
#include <vector>

// The exit status: 1 when any run had a mismatch (or a self-test that was
// not caught), else 3 when a document was refused or the output could not
// be written, else 0. A refused document gets one line on standard error.
int MergeCommand(const std::vector<std::string>& Paths, const std::string& JsonPath);
