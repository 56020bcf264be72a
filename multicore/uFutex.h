#pragma once
// The futex calls themselves rather than std::atomic::wait/notify: the
// library's wait spins and yields for a while before it sleeps, and its
// notify makes the system call whenever anyone waits on a word sharing its
// table slot. A parked worker should sleep at once, and a wake-up should be
// one call, made only for a thread that really sleeps.

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <ctime>

// Sleeps while Word holds Expected; returns at once if it no longer does, and
// may return spuriously, so the caller re-checks.
inline void FutexWait(std::atomic<uint32_t>& Word, uint32_t Expected) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&Word), FUTEX_WAIT_PRIVATE, Expected, nullptr, nullptr, 0);
}

// FutexWait for at most TimeoutNs.
inline void FutexWaitFor(std::atomic<uint32_t>& Word, uint32_t Expected, int64_t TimeoutNs) {
  const timespec Timeout{static_cast<time_t>(TimeoutNs / 1'000'000'000), static_cast<long>(TimeoutNs % 1'000'000'000)};
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&Word), FUTEX_WAIT_PRIVATE, Expected, &Timeout, nullptr, 0);
}

inline void FutexWakeOne(std::atomic<uint32_t>& Word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&Word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
