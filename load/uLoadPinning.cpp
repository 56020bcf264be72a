/*
 * Gives each worker thread its planned CPU and a numbered name, both through the thread's handle.
 */
#include "load/uLoadPinning.h"

#include "report/uReportText.h"
#include "multicore/uProcessorPlan.h"

#include <pthread.h>
#include <sched.h>

#include <string>

bool PinWorkers(TMultiCoreThreadManager& Manager) {
  const TProcessorMask Allowed = ProcessAffinity();
  // No CPU is held back: the manager's thread sleeps while a batch runs.
  const TProcessorPlan Plan =
      PlanProcessors(Allowed, int32_t(Allowed.count()), Manager.ThreadCount(), /*Reserved=*/0);
  // A plan with fewer CPUs than workers is a failure from the start, since the loop never reaches
  // the workers left over.
  bool All = Plan.Processors.size() == size_t(Manager.ThreadCount());
  for (size_t i = 0; i < Plan.Processors.size(); ++i) {
    TMultiCoreThread& Worker = Manager.Thread(int32_t(i));
    if (ApplyProcessor(Worker.Handle(), Plan.Processors[i], /*Pin=*/true, Allowed))
      Worker.SetPlannedProcessor(Plan.Processors[i], true);
    else
      All = false;
  }
  return All;
}

// Linux allows a thread name 15 characters; the prefix takes 8, which leaves 7 for the number.
void NameWorkers(TMultiCoreThreadManager& Manager) {
  for (int32_t i = 0; i < Manager.ThreadCount(); ++i)
    pthread_setname_np(Manager.Thread(i).Handle(), Cat(LoadWorkerNamePrefix, std::to_string(i)).c_str());
}
