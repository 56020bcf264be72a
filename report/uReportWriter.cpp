#include "report/uReportWriter.h"

#include "report/uReportText.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// What a report path names, looked at just before it is used.
struct TTarget {
  enum TKind { Refused, StandardOutput, InPlace, Replaced } Kind = Refused;
  std::string Why;    // Refused: what is in the way
  QString WritePath;  // Replaced: the file itself, every link followed
  // Which file it is: device and inode when it exists, else the canonical
  // folder and the name it will get.
  bool Exists = false;
  dev_t Device = 0;
  ino_t Inode = 0;
  QString Identity;
  bool NullDevice = false;
};

std::string Quoted(const std::string& S) { return Cat("'", S, "'"); }
std::string Quoted(const QString& S) { return Quoted(S.toStdString()); }
std::string SystemError(int Error) { return std::strerror(Error); }

void Identify(TTarget& T, const struct stat& S) {
  T.Exists = true;
  T.Device = S.st_dev;
  T.Inode = S.st_ino;
  T.NullDevice = S_ISCHR(S.st_mode) && major(S.st_rdev) == 1 && minor(S.st_rdev) == 3;
}

TTarget RefusedFor(std::string Why) {
  TTarget T;
  T.Why = std::move(Why);
  return T;
}

// Path with every symbolic link of its last part followed, so that a link
// is written through instead of being replaced. Links inside the folders
// on the way are left to the system.
bool FollowLinks(QString& Path, std::string& Why) {
  constexpr int MaxLinks = 40;  // as the kernel's own limit
  for (int i = 0; i < MaxLinks; ++i) {
    const QFileInfo Info(Path);
    if (!Info.isSymLink())
      return true;
    Path = Info.symLinkTarget();
  }
  Why = SystemError(ELOOP);
  return false;
}

// The folder a new or replaced file goes into must take a temporary file.
bool FolderTakesFile(const QString& FilePath, QString& Folder, std::string& Why) {
  Folder = QFileInfo(FilePath).absolutePath();
  struct stat S {};
  if (stat(QFile::encodeName(Folder).constData(), &S) != 0) {
    Why = errno == ENOENT ? Cat("no such folder ", Quoted(Folder)) : Cat(Quoted(Folder), ": ", SystemError(errno));
    return false;
  }
  if (!S_ISDIR(S.st_mode)) {
    Why = Cat(Quoted(Folder), " is not a folder");
    return false;
  }
  if (access(QFile::encodeName(Folder).constData(), W_OK | X_OK) != 0) {
    Why = Cat("cannot write in ", Quoted(Folder), ": ", SystemError(errno));
    return false;
  }
  return true;
}

TTarget ExamineStandardOutput() {
  struct stat S {};
  if (fstat(STDOUT_FILENO, &S) != 0)
    return RefusedFor("standard output is closed");
  TTarget T;
  T.Kind = TTarget::StandardOutput;
  Identify(T, S);
  return T;
}

// A name that is there: by the kind of file it names.
TTarget ExamineExisting(const QString& Name, const struct stat& S) {
  TTarget T;
  Identify(T, S);
  const QByteArray Native = QFile::encodeName(Name);
  if (S_ISDIR(S.st_mode))
    T.Why = "it is a folder";
  else if (S_ISBLK(S.st_mode))
    T.Why = "it is a block device";
  else if (S_ISSOCK(S.st_mode))
    T.Why = "it is a socket";
  else if (access(Native.constData(), W_OK) != 0)
    T.Why = SystemError(errno);
  else if (S_ISFIFO(S.st_mode) || S_ISCHR(S.st_mode))
    T.Kind = TTarget::InPlace;
  else {
    T.WritePath = QFileInfo(Name).canonicalFilePath();
    QString Folder;
    if (FolderTakesFile(T.WritePath, Folder, T.Why))
      T.Kind = TTarget::Replaced;
  }
  return T;
}

// A name not taken yet (or a link to one): the file is made where it points.
TTarget ExamineMissing(const QString& Name) {
  TTarget T;
  T.WritePath = Name;
  QString Folder;
  if (!FollowLinks(T.WritePath, T.Why) || !FolderTakesFile(T.WritePath, Folder, T.Why))
    return T;
  T.Kind = TTarget::Replaced;
  T.Identity = QFileInfo(Folder).canonicalFilePath() + '/' + QFileInfo(T.WritePath).fileName();
  return T;
}

TTarget Examine(const std::string& Path) {
  if (Path == "-")
    return ExamineStandardOutput();
  const QString Name = QString::fromStdString(Path);
  // Qt reads file names as UTF-8: a name that is not would be written under
  // another one, with U+FFFD in place of the bytes it could not read.
  if (Name.contains(QChar::ReplacementCharacter))
    return RefusedFor("the name is not valid UTF-8 (use a UTF-8 name)");
  struct stat S {};
  if (stat(QFile::encodeName(Name).constData(), &S) == 0)
    return ExamineExisting(Name, S);
  if (errno == ENOENT)
    return ExamineMissing(Name);
  return RefusedFor(SystemError(errno));
}

bool SameFile(const TTarget& A, const TTarget& B) {
  if (A.Exists != B.Exists)
    return false;
  return A.Exists ? A.Device == B.Device && A.Inode == B.Inode : A.Identity == B.Identity;
}

// Writes all of Text to Fd; Qt's write calls say "Unknown error" after a
// short write (a disk that filled up midway), so the system's own reason is
// taken here.
bool WriteAll(int Fd, std::string_view Text, std::string& Why) {
  while (!Text.empty()) {
    const ssize_t Done = write(Fd, Text.data(), Text.size());
    if (Done < 0 && errno == EINTR)
      continue;
    if (Done <= 0) {
      Why = SystemError(Done < 0 ? errno : EIO);
      return false;
    }
    Text.remove_prefix(size_t(Done));
  }
  return true;
}

bool WriteStandardOutput(std::string_view Text, std::string& Error) {
  errno = 0;
  if (std::fwrite(Text.data(), 1, Text.size(), stdout) == Text.size() && std::fflush(stdout) == 0)
    return true;
  Error = Cat("cannot write to standard output", errno != 0 ? ": " : "", errno != 0 ? SystemError(errno) : "");
  return false;
}

// A FIFO or a device: opened as it is, never created or replaced.
bool WriteInPlace(const std::string& Path, std::string_view Text, std::string& Error) {
  QFile File(QString::fromStdString(Path));
  std::string Why;
  if (!File.open(QIODevice::WriteOnly | QIODevice::ExistingOnly | QIODevice::Unbuffered))
    Why = File.errorString().toStdString();
  else if (WriteAll(File.handle(), Text, Why))
    return true;
  Error = Cat("cannot write ", Quoted(Path), ": ", Why);
  return false;
}

// A regular file: the text goes to a temporary file beside it, which
// replaces it only once all of it is on the disk. (Written through the
// temporary file's descriptor, so QSaveFile's own buffer stays empty and its
// commit only renames.) The data is synced before
// the rename, so a full disk or a failing device shows here, while the old
// file is still there, and not later, after it was replaced by a short one.
bool WriteReplacing(const std::string& Path, const QString& WritePath, std::string_view Text,
                    std::string& Error) {
  QSaveFile File(WritePath);
  File.setDirectWriteFallback(false);  // never write the file itself in place
  std::string Why;
  if (!File.open(QIODevice::WriteOnly))
    Why = File.errorString().toStdString();
  else if (WriteAll(File.handle(), Text, Why)) {
    if (fsync(File.handle()) != 0)
      Why = SystemError(errno);
    else if (File.commit())
      return true;
    else
      Why = File.errorString().toStdString();
  }
  File.cancelWriting();  // the temporary file goes; the old file stays as it was
  Error = Cat("cannot write ", Quoted(Path), ": ", Why);
  return false;
}

}  // namespace

bool ReportPathWritable(const std::string& Path, std::string& Why) {
  const TTarget T = Examine(Path);
  Why = T.Why;
  return T.Kind != TTarget::Refused;
}

bool SameReportFile(const std::string& A, const std::string& B) {
  const TTarget First = Examine(A), Second = Examine(B);
  return First.Kind != TTarget::Refused && Second.Kind != TTarget::Refused && SameFile(First, Second);
}

bool ReportGoesToStandardOutput(const std::string& Path) { return !Path.empty() && SameReportFile(Path, "-"); }

bool CheckReportPaths(const std::vector<TReportPath>& Paths, std::string& Error) {
  std::vector<TTarget> Targets(Paths.size());
  for (size_t i = 0; i < Paths.size(); ++i) {
    const TReportPath& P = Paths[i];
    if (P.Path.empty())
      continue;
    Targets[i] = Examine(P.Path);
    if (!P.Input && Targets[i].Kind == TTarget::Refused) {
      Error = P.Path == "-" ? Cat(P.Option, ": cannot write to standard output: ", Targets[i].Why)
                            : Cat(P.Option, ": cannot write ", Quoted(P.Path), ": ", Targets[i].Why);
      return false;
    }
    for (size_t j = 0; j < i; ++j) {
      const TReportPath& Q = Paths[j];
      if (Q.Path.empty() || Targets[j].Kind == TTarget::Refused || Targets[i].Kind == TTarget::Refused ||
          (Q.Input && P.Input) || !SameFile(Targets[j], Targets[i]) || Targets[i].NullDevice)
        continue;
      if (Targets[i].Kind == TTarget::StandardOutput || Targets[j].Kind == TTarget::StandardOutput)
        Error = Cat(Q.Option, " and ", P.Option, " cannot both write to standard output");
      else
        Error = Cat(Q.Option, " ", Quoted(Q.Path), " and ", P.Option, " ", Quoted(P.Path), " name the same file");
      return false;
    }
  }
  return true;
}

bool WriteReport(const std::string& Path, std::string_view Text, std::string& Error) {
  const TTarget T = Examine(Path);
  switch (T.Kind) {
    case TTarget::StandardOutput:
      return WriteStandardOutput(Text, Error);
    case TTarget::InPlace:
      return WriteInPlace(Path, Text, Error);
    case TTarget::Replaced:
      return WriteReplacing(Path, T.WritePath, Text, Error);
    case TTarget::Refused:
      break;
  }
  Error = Path == "-" ? Cat("cannot write to standard output: ", T.Why) : Cat("cannot write ", Quoted(Path), ": ", T.Why);
  return false;
}

bool WriteTable(const std::vector<std::string>& ReportPaths, std::string_view Text, std::string& Error) {
  for (const std::string& Path : ReportPaths)
    if (ReportGoesToStandardOutput(Path)) {
      std::fwrite(Text.data(), 1, Text.size(), stderr);
      return true;
    }
  if (WriteStandardOutput(Text, Error))
    return true;
  Error = Cat("the table was lost: ", Error);
  return false;
}

bool StandardOutputWritten(std::string& Error) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout))
    return true;
  Error = Cat("cannot write to standard output", errno != 0 ? ": " : "", errno != 0 ? SystemError(errno) : "");
  return false;
}
