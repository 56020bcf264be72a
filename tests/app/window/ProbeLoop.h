#pragma once
// The event loop as the session probes run it: waiting for events, as the
// program does, with a bound that only keeps a broken session from hanging.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

inline void RunEventsFor(int Ms) {
  QEventLoop Loop;
  QTimer::singleShot(Ms, &Loop, &QEventLoop::quit);
  Loop.exec();
}

inline bool RunEventsUntil(const std::function<bool()>& Done) {
  QDeadlineTimer Bound(30000);
  while (!Done() && !Bound.hasExpired())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return Done();
}
