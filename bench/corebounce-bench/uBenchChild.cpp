/*
 * Starts a program with its standard output on a pipe, collects what it writes and then its exit
 * status, all against one deadline. RunBoundedChild spawns the child, Drain reads the pipe to end
 * of file, and Reap waits for the exit with whatever is left of the same time. Whichever of the
 * two gives up, Kill ends the child and collects it, so that no zombie stays behind.
 */
#include "uBenchChild.h"

#include "report/uReportText.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

using TClock = std::chrono::steady_clock;

// The pointers lead into the strings of Words, which must stay alive and unchanged while the
// result is in use. posix_spawn finds the end of both lists by the closing null.
std::vector<char*> Pointers(std::vector<std::string>& Words) {
  std::vector<char*> P;
  for (std::string& W : Words)
    P.push_back(W.data());
  P.push_back(nullptr);
  return P;
}

// Capped at 1000, so one poll sleeps a second at most and the cast to int cannot overflow: 2500 ms
// left gives 1000, 0.4 ms left gives 0.
int MillisecondsLeft(TClock::time_point Deadline) {
  const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - TClock::now()).count();
  return Left <= 0 ? 0 : int(std::min<long long>(Left, 1000));
}

enum class TEnd { Done, TooMuch, TooLong, Failed };

// Reads Fd to its end into Output, until Deadline and within MaxOutput.
TEnd Drain(int Fd, size_t MaxOutput, TClock::time_point Deadline, std::string& Output, int& Error) {
  char Buffer[65536];
  for (;;) {
    pollfd P{Fd, POLLIN, 0};
    const int Ready = poll(&P, 1, MillisecondsLeft(Deadline));
    if (Ready < 0 && errno == EINTR)
      continue;
    if (Ready < 0) {
      Error = errno;
      return TEnd::Failed;
    }
    // Nothing ready may only mean that this slice of a second ran out, so the clock decides
    // whether the deadline has passed.
    if (Ready == 0) {
      if (TClock::now() >= Deadline)
        return TEnd::TooLong;
      continue;
    }
    const ssize_t Got = read(Fd, Buffer, sizeof Buffer);
    if (Got < 0 && errno == EINTR)
      continue;
    if (Got < 0) {
      Error = errno;
      return TEnd::Failed;
    }
    // End of file says that the write end is closed, not that the child has exited; Reap still has
    // to wait for that.
    if (Got == 0)
      return TEnd::Done;
    // Checked before the append, so a total of exactly MaxOutput still passes.
    if (Output.size() + size_t(Got) > MaxOutput)
      return TEnd::TooMuch;
    Output.append(Buffer, size_t(Got));
  }
}

// Waits for Child until Deadline; false if it is still running then.
bool Reap(pid_t Child, TClock::time_point Deadline, int& Status) {
  for (;;) {
    const pid_t Done = waitpid(Child, &Status, WNOHANG);
    if (Done == Child || (Done < 0 && errno != EINTR))
      return true;
    if (TClock::now() >= Deadline)
      return false;
    poll(nullptr, 0, 10);
  }
}

void Kill(pid_t Child) {
  kill(Child, SIGKILL);
  int Status = 0;
  while (waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
  }
}

// Rounds up, so that 1500 ms reads as 2 and 1 ms does not read as 0.
std::string Seconds(std::chrono::milliseconds Time) { return std::to_string((Time.count() + 999) / 1000); }

std::string Size(size_t Bytes) {
  return Bytes % (1u << 20) == 0 ? Cat(std::to_string(Bytes >> 20), " MiB") : Cat(std::to_string(Bytes), " bytes");
}

}  // namespace

bool RunBoundedChild(const std::string& Program, std::vector<std::string> Arguments,
                     std::vector<std::string> Environment, const TChildLimits& Limits, const std::string& Name,
                     std::string& Output, std::string& Error) {
  int Pipe[2];
  if (pipe2(Pipe, O_CLOEXEC) != 0) {
    Error = Cat("cannot start the ", Name, ": ", std::strerror(errno));
    return false;
  }
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDOUT_FILENO);
  std::vector<char*> Argv = Pointers(Arguments), Envp = Pointers(Environment);
  pid_t Child = -1;
  const int Spawned = posix_spawn(&Child, Program.c_str(), &Actions, nullptr, Argv.data(), Envp.data());
  posix_spawn_file_actions_destroy(&Actions);
  // Without this close the caller would hold a write end itself, and read would never report end
  // of file.
  close(Pipe[1]);
  // posix_spawn returns its error number instead of setting errno.
  if (Spawned != 0) {
    close(Pipe[0]);
    Error = Cat("cannot start the ", Name, ": ", std::strerror(Spawned));
    return false;
  }
  const TClock::time_point Deadline = TClock::now() + Limits.Time;
  int ReadError = 0;
  const TEnd End = Drain(Pipe[0], Limits.MaxOutput, Deadline, Output, ReadError);
  close(Pipe[0]);
  int Status = 0;
  // Reap runs only after Drain reached the end. If Reap then times out, End is still Done, and the
  // last branch below reports it like TooLong.
  if (End != TEnd::Done || !Reap(Child, Deadline, Status)) {
    Kill(Child);
    if (End == TEnd::TooMuch)
      Error = Cat("the ", Name, " wrote more than ", Size(Limits.MaxOutput), "; stopped it");
    else if (End == TEnd::Failed)
      Error = Cat("cannot read what the ", Name, " writes: ", std::strerror(ReadError), "; stopped it");
    else
      Error = Cat("the ", Name, " did not finish within ", Seconds(Limits.Time), " s; stopped it");
    return false;
  }
  if (WIFEXITED(Status) && WEXITSTATUS(Status) == 0)
    return true;
  Error = WIFEXITED(Status) ? Cat("the ", Name, " failed with exit status ", std::to_string(WEXITSTATUS(Status)))
                            : Cat("the ", Name, " was stopped by signal ",
                                  std::to_string(WIFSIGNALED(Status) ? WTERMSIG(Status) : 0));
  return false;
}
