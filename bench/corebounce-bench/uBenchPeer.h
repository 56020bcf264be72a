#pragma once
// The passive OpenMP peer. OpenMP reads OMP_WAIT_POLICY once, when its
// runtime starts, so one process cannot time both the spinning and the
// sleeping policy. corebounce-bench therefore starts itself again, with
// OMP_WAIT_POLICY=passive in the environment and the hidden option
// --openmp-passive-child: that child sweeps the same levels, worker counts
// and frames with two engines taking turns, "openmp-passive" and corebounce
// again as "corebounce-child", so that their ratio comes from one process.
// It writes its rows and its pictures' digests as a JSON document to its
// standard output, a pipe to the parent, and its progress line and errors
// to the shared standard error. The parent waits meanwhile, its own workers
// parked, so the two processes never compete.

#include "uBenchOptions.h"
#include "uBenchResults.h"

#include <chrono>
#include <string>
#include <vector>

// In the parent: runs the child over Threads and appends its rows to Results.
// False with Error set when the child fails, writes more than 64 MiB, takes
// longer than PeerTimeLimit, sends rows that were not asked for
// (uBenchPeerJson.h), or a picture of the child differs from the parent's
// corebounce picture of the same level.
bool RunPassivePeer(const TBenchOptions& Options, const std::vector<int32_t>& Threads, TBenchResults& Results,
                    std::string& Error);

// How long the child may take: start-up and ten times what its frames
// should take, at the pace asked and the slowest frame among Parent's rows
// (the parent has just timed the same scenes).
std::chrono::milliseconds PeerTimeLimit(const TBenchOptions& Options, size_t ThreadCounts,
                                        const TBenchResults& Parent);
