#include "uBenchPeer.h"

#include "uBenchJson.h"

#include "report/uReportText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QString>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace {

constexpr size_t MaxChildOutput = 64u << 20;  // far more than any sweep writes

// This environment with OMP_WAIT_POLICY=passive in place of any other value.
std::vector<std::string> PassiveEnvironment() {
  std::vector<std::string> Env;
  for (char** E = environ; *E != nullptr; ++E)
    if (std::strncmp(*E, "OMP_WAIT_POLICY=", 16) != 0)
      Env.emplace_back(*E);
  Env.emplace_back("OMP_WAIT_POLICY=passive");
  return Env;
}

std::vector<char*> Pointers(std::vector<std::string>& Words) {
  std::vector<char*> P;
  for (std::string& W : Words)
    P.push_back(W.data());
  P.push_back(nullptr);
  return P;
}

// Starts this program with Arguments and the passive environment, and reads
// all it writes to standard output. False with Error set on failure.
bool RunChild(std::vector<std::string> Arguments, std::string& Output, std::string& Error) {
  int Pipe[2];
  if (pipe2(Pipe, O_CLOEXEC) != 0) {
    Error = Cat("cannot start the openmp-passive child: ", std::strerror(errno));
    return false;
  }
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDOUT_FILENO);
  Arguments.insert(Arguments.begin(), "corebounce-bench");
  std::vector<std::string> Env = PassiveEnvironment();
  std::vector<char*> Argv = Pointers(Arguments), Envp = Pointers(Env);
  pid_t Child = -1;
  const int Spawned = posix_spawn(&Child, "/proc/self/exe", &Actions, nullptr, Argv.data(), Envp.data());
  posix_spawn_file_actions_destroy(&Actions);
  close(Pipe[1]);
  if (Spawned != 0) {
    close(Pipe[0]);
    Error = Cat("cannot start the openmp-passive child: ", std::strerror(Spawned));
    return false;
  }
  char Buffer[65536];
  bool TooLong = false;
  for (;;) {
    const ssize_t Got = read(Pipe[0], Buffer, sizeof Buffer);
    if (Got < 0 && errno == EINTR)
      continue;
    if (Got <= 0)
      break;
    if (Output.size() + size_t(Got) > MaxChildOutput)
      TooLong = true;  // keep draining so the child is not blocked on a full pipe
    else
      Output.append(Buffer, size_t(Got));
  }
  close(Pipe[0]);
  int Status = 0;
  while (waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
    Error = WIFEXITED(Status) ? Cat("the openmp-passive child failed with exit status ",
                                    std::to_string(WEXITSTATUS(Status)))
                              : Cat("the openmp-passive child was stopped by signal ",
                                    std::to_string(WIFSIGNALED(Status) ? WTERMSIG(Status) : 0));
    return false;
  }
  if (TooLong) {
    Error = "the openmp-passive child wrote more than 64 MiB";
    return false;
  }
  return true;
}

// The child ran the same frames as the parent: its corebounce picture of
// each level must be the parent's.
bool SamePictures(const std::vector<TBenchPicture>& Ours, const std::vector<TBenchPicture>& Theirs,
                  std::string& Error) {
  for (const TBenchPicture& Mine : Ours) {
    const auto Match = std::find_if(Theirs.begin(), Theirs.end(),
                                    [&](const TBenchPicture& P) { return P.Level == Mine.Level; });
    if (Match == Theirs.end()) {
      Error = Cat("the openmp-passive child did not render level ", std::to_string(Mine.Level));
      return false;
    }
    if (Match->Checksum != Mine.Checksum) {
      Error = Cat("the picture of corebounce-child level ", std::to_string(Mine.Level),
                  " differs from corebounce's in this process");
      return false;
    }
  }
  return true;
}

}  // namespace

bool RunPassivePeer(const TBenchOptions& Options, const std::vector<int32_t>& Threads, TBenchResults& Results,
                    std::string& Error) {
  if (Threads.empty())
    return true;
  std::string Output;
  if (!RunChild(PeerChildArguments(Options, Threads), Output, Error))
    return false;
  TBenchResults Child;
  if (!ReadPeerJson(QByteArray::fromStdString(Output), Child, Error))
    return false;
  if (!SamePictures(Results.Pictures, Child.Pictures, Error))
    return false;
  Results.Runs.insert(Results.Runs.end(), Child.Runs.begin(), Child.Runs.end());
  return true;
}
