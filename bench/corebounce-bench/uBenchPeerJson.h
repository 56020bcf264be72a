#pragma once
// The openmp-passive child's document (uBenchPeer.h): its rows, its
// pictures' digests and the wait policy its OpenMP read. The parent takes
// nothing on trust: the rows must be exactly those it asked for, one per
// engine, level and worker count, each field in range.

#include "uBenchResults.h"

#include <QByteArray>
#include <QJsonDocument>
#include <map>
#include <string>
#include <vector>

QJsonDocument PeerJson(const TBenchResults& Results);

// What the child was asked to sweep, and what the parent's own rows say of
// the same scenes.
struct TPeerRequest {
  std::vector<int32_t> Levels, Threads;
  int64_t Frames = 0;
  int32_t PaceMs = 0;
  std::map<int32_t, int32_t> ObjectsByLevel;  // the parent's sprites per level, where it has them
};

// The request for Options' levels, frames and pace over Threads, with the
// sprite counts of Parent's rows.
TPeerRequest PeerRequest(const std::vector<int32_t>& Levels, const std::vector<int32_t>& Threads, int64_t Frames,
                         int32_t PaceMs, const TBenchResults& Parent);

// Reads the child's document into Results' Runs and Pictures. False with
// Error set (one line) when it is not one, or its rows or pictures are not
// exactly those Asked for; Results is then unchanged.
bool ReadPeerJson(const QByteArray& Bytes, const TPeerRequest& Asked, TBenchResults& Results, std::string& Error);
