/*
 * Replaces a file as a whole: the text goes to a neighbour in the same directory, which is renamed
 * over the target only once it is completely written and closed. A failure after the neighbour was
 * opened removes it again.
 */
#include "uLoadMetricsFile.h"

#include "report/uReportText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// A write may take only part of the text or be interrupted by a signal, so the loop goes on from
// Done. A result of 0 counts as failure, or the loop might never end.
bool WriteAll(int Fd, const std::string& Text) {
  size_t Done = 0;
  while (Done < Text.size()) {
    const ssize_t Wrote = write(Fd, Text.data() + Done, Text.size() - Done);
    if (Wrote < 0 && errno == EINTR)
      continue;
    if (Wrote <= 0)
      return false;
    Done += size_t(Wrote);
  }
  return true;
}

}  // namespace

bool ReplaceFile(const std::string& Path, const std::string& Text, std::string& Error) {
  struct stat There {};
  // With lstat a symbolic link is seen as itself and refused; stat would follow it.
  if (lstat(Path.c_str(), &There) == 0 && !S_ISREG(There.st_mode)) {
    Error = Cat("'", Path, "' is no longer a plain file; it was left as it is");
    return false;
  }
  const std::string Beside = Cat(Path, ".tmp-", std::to_string(getpid()));
  // Readable by the monitoring agent, which runs as a user of its own.
  const int Fd = open(Beside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  // Errors name Path, the file the user gave; the file beside is ours.
  if (Fd < 0) {
    Error = Cat("cannot write '", Path, "': ", std::strerror(errno));
    return false;
  }
  const bool Wrote = WriteAll(Fd, Text);
  // Saved because close may change errno.
  const int WriteErrno = errno;
  const bool Closed = close(Fd) == 0;
  if (!Wrote || !Closed) {
    Error = Cat("cannot write '", Path, "': ", std::strerror(Wrote ? errno : WriteErrno));
    unlink(Beside.c_str());
    return false;
  }
  if (rename(Beside.c_str(), Path.c_str()) != 0) {
    Error = Cat("cannot replace '", Path, "': ", std::strerror(errno));
    unlink(Beside.c_str());
    return false;
  }
  return true;
}
