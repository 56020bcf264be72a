#pragma once
// The mismatches of a run's JSON document (its "errors"), each checked
// field by field into a TLoadReplayCase or refused with one line.

#include "load/uLoadReplayCase.h"

#include <QJsonObject>
#include <string>
#include <vector>

struct TLoadReplayEntry {
  std::string Problem;  // empty: Case is sound
  TLoadReplayCase Case;
};

// False with Error set when the document has no list of mismatches at all.
bool ReadReplayEntries(const QJsonObject& Document, std::vector<TLoadReplayEntry>& Entries, std::string& Error);
