#pragma once
// The --json document: the machine's context (as the benchmark writes it),
// the options, one sample per second, the summary and the mismatches.

#include "uLoadOptions.h"
#include "load/uLoadResults.h"

#include <QJsonDocument>
#include <QJsonObject>

QJsonDocument LoadJson(const QJsonObject& Context, const TLoadOptions& Options, const TLoadResults& Results);
