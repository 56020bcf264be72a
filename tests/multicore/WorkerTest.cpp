/*
 * Drives a single worker thread by hand through its cycle. Jobs are queued while it is suspended,
 * Wake starts them, WaitUntilDone waits for its report, and Park then empties the queue and
 * suspends the thread again. That order matters, because Park has no effect on a worker still
 * running a job. The last tests cover destruction in different states and a job that throws.
 */
#include <gtest/gtest.h>

#include <array>

#include "multicore/uMultiCore.h"
#include "tests/multicore/TestJobs.h"

namespace {

// Wakes a worker by hand, waits for it to report done and parks it.
void RunBatch(TMultiCoreThread& Worker) {
  Worker.Wake();
  WaitUntilDone(Worker);
  Worker.Park();
}

TEST(TMultiCoreThreadTest, StartsSuspendedIdleAndEmpty) {
  TMultiCoreThread Worker(8);
  EXPECT_TRUE(Worker.Suspended());
  EXPECT_FALSE(Worker.IsBusy());
  EXPECT_EQ(Worker.JobCount(), 0);
  EXPECT_EQ(Worker.Capacity(), 8);
}

TEST(TMultiCoreThreadTest, WakeOnAnEmptyQueueLeavesItSuspendedAndNotBusy) {
  TMultiCoreThread Worker(8);
  Worker.Wake();
  EXPECT_TRUE(Worker.Suspended());
  EXPECT_FALSE(Worker.IsBusy());
  Worker.Park();  // nothing queued: nothing to do
  EXPECT_TRUE(Worker.Suspended());
}

TEST(TMultiCoreThreadTest, RunsItsQueueInOrderOnItsOwnThreadSkippingNilProcs) {
  TMultiCoreThread Worker(8);
  TRunRecord First, Last;
  Worker.AddJob(RecordRun, &First);
  // The nil entry sits between two real jobs, so Last running shows that the worker goes on past
  // it.
  Worker.AddJob(nullptr, &First);
  Worker.AddJob(RecordRun, &Last);
  RunBatch(Worker);
  EXPECT_TRUE(Worker.Suspended());
  EXPECT_EQ(Worker.JobCount(), 0);
  EXPECT_EQ(First.Runs, 1);
  EXPECT_EQ(Last.Runs, 1);
  EXPECT_EQ(First.Id, Worker.ThreadID());
  EXPECT_EQ(Last.Id, Worker.ThreadID());
}

TEST(TMultiCoreThreadTest, QueueKeepsTheFirstCapacityJobsAndDropsTheRest) {
  TMultiCoreThread Worker(4);
  std::array<TRunRecord, 5> Records;
  for (auto& Record : Records) Worker.AddJob(RecordRun, &Record);
  ASSERT_EQ(Worker.JobCount(), 4);
  // Slot 3 still holds the fourth record, so the fifth AddJob did not overwrite the end of the
  // full queue.
  EXPECT_EQ(Worker.Job(3).Data, &Records[3]);
  RunBatch(Worker);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Records[i].Runs, 1) << i;
  EXPECT_EQ(Records[4].Runs, 0);
}

TEST(TMultiCoreThreadTest, ParkWhileBusyDoesNothingUntilTheWorkerReportsDone) {
  TMultiCoreThread Worker(4);
  TGate Gate;
  Worker.AddJob(GateJob, &Gate);
  Worker.Wake();
  // From here the job is held in the gate until Release, so the checks below cannot race with the
  // worker finishing.
  Gate.WaitEntered();
  Worker.Park();
  EXPECT_FALSE(Worker.Suspended());
  EXPECT_EQ(Worker.JobCount(), 1);
  EXPECT_TRUE(Worker.IsBusy());
  Gate.Release();
  WaitUntilDone(Worker);
  Worker.Park();
  EXPECT_TRUE(Worker.Suspended());
  EXPECT_EQ(Worker.JobCount(), 0);
}

TEST(TMultiCoreThreadTest, RunsEveryBatchItIsGivenAfterBeingParked) {
  TMultiCoreThread Worker(4);
  TRunRecord Record;
  for (int Batch = 1; Batch <= 50; ++Batch) {
    Worker.AddJob(RecordRun, &Record);
    RunBatch(Worker);
    // Runs adds up over the batches. Had Park left the first job queued, batch 2 would run two
    // jobs and give 3 instead of 2.
    ASSERT_EQ(Record.Runs, Batch);
  }
}

TEST(TMultiCoreThreadTest, DestroyingANeverWokenWorkerRunsNoJob) {
  // Declared outside the block so that it outlives the worker and is read only after the
  // destructor has returned.
  TRunRecord Record;
  {
    TMultiCoreThread Worker(4);
    Worker.AddJob(RecordRun, &Record);
  }
  EXPECT_EQ(Record.Runs, 0);
}

TEST(TMultiCoreThreadTest, DestroyingAParkedWorkerRunsNoJobAgain) {
  TRunRecord Record;
  {
    TMultiCoreThread Worker(4);
    Worker.AddJob(RecordRun, &Record);
    RunBatch(Worker);
    ASSERT_TRUE(Worker.Suspended());
  }
  EXPECT_EQ(Record.Runs, 1);
}

TEST(TMultiCoreThreadTest, DestroyingADoneButUnparkedWorkerJoinsIt) {
  TRunRecord Record;
  {
    TMultiCoreThread Worker(4);
    Worker.AddJob(RecordRun, &Record);
    Worker.Wake();
    WaitUntilDone(Worker);  // spinning for work, never parked
  }
  EXPECT_EQ(Record.Runs, 1);
}

TEST(TMultiCoreThreadTest, AThrowingJobEndsTheWorkerKeepsItsExceptionAndParkDropsItsQueue) {
  TMultiCoreThread Worker(4);
  TRunRecord After;
  Worker.AddJob(ThrowJob, nullptr);
  Worker.AddJob(RecordRun, &After);
  Worker.Wake();
  // The worker stays busy after the throw, so the test waits for the thread to end, not for a done
  // report.
  Worker.WaitFor();
  EXPECT_TRUE(Worker.Finished());
  EXPECT_TRUE(Worker.IsBusy());  // it never reported done
  EXPECT_EQ(After.Runs, 0);
  // Unlike in the gate test, Park clears the queue although IsBusy is still true, because the
  // thread has finished.
  Worker.Park();
  EXPECT_EQ(Worker.JobCount(), 0);
  const std::exception_ptr Failure = Worker.TakeFailure();
  ASSERT_NE(Failure, nullptr);
  EXPECT_THROW(std::rethrow_exception(Failure), std::runtime_error);
  EXPECT_EQ(Worker.TakeFailure(), nullptr);  // handed over once
}

}  // namespace
