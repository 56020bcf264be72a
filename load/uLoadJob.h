#pragma once
// One worker's job in a batch: record its slot's next frame if it is the
// slot's recorder, render another worker's band again for the check, render
// its own band until the batch's period is over, and hash what it left.
//
// Concurrency: the manager writes TLoadShared, the slots' Current and every
// ticket's inputs only between batches (after WaitAll); during a batch each
// worker writes its own ticket's results, its own band of its slot's
// Picture, the checked band of that band's slot's Check picture and, as
// recorder, the log not being rendered. Stop is the only thing shared while
// a batch runs (with Arrived, which only decides when to stop). Every round of a batch renders the same log, so the last
// one is as good to compare as any.

#include "load/uLoadDuty.h"
#include "load/uLoadPlan.h"
#include "load/uLoadScene.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <vector>

struct TLoadShared {
  TLoadScene* Scene = nullptr;
  const TLoadLayout* Layout = nullptr;
  std::vector<pthread_t> Threads;  // the thread of each worker
  const std::atomic<bool>* Stop = nullptr;
  bool Verify = true;
  TDutyBatch Duty;  // this batch's period
  // At full load, the jobs that have reached the period's end. A worker
  // past the end keeps rendering until every job has got there, so none
  // sits parked while a preempted one finishes its last round.
  std::atomic<int32_t> Arrived{0};
  int32_t Jobs = 0;
};

struct TLoadTicket {
  // In: set by the manager before the batch.
  TLoadShared* Shared = nullptr;
  int32_t Role = 0;         // the layout's role this ticket carries out
  int32_t CheckOwner = -1;  // the role whose band it renders again; -1: none
  bool Flip = false;        // the self-test: flip one bit of the own band before hashing
  bool MeasureClock = false;  // measure the CPU's clock first (about once a second)

  // Out: written by the worker that ran it.
  int32_t Worker = -1;
  int32_t Cpu = -1;
  int64_t RoundsDone = 0;
  bool Completed = false;
  uint64_t Hash = 0;
  int64_t FlipNs = 0;
  bool CheckDone = false;
  int32_t CheckCpu = -1;
  uint64_t CheckHash = 0;
  int64_t LongestRoundNs = 0;  // the wall time of its longest render of a band (the check's too)
  double ClockHz = 0;    // measured on ClockCpu, 0: not this batch
  int32_t ClockCpu = -1;
  int64_t ClockCostNs = 0;  // the thread's CPU time the measurement took
  int64_t Tid = -1;      // the worker's thread, as /proc names it (with the clock)

  void ResetResults();
};

void LoadJob(void* Data);  // Data is a TLoadTicket*

// Renders Role's band again into its slot's Check picture and hashes it.
uint64_t CheckBand(TLoadScene& Scene, const TLoadRole& Role);

int64_t MonotonicNs();
// Sleeps until MonotonicNs() reaches Ns (at once when it has).
void SleepUntilNs(int64_t Ns);
