// The report writer: each kind of path a user may name (a file, a new name,
// links, a FIFO, devices, folders, names Qt cannot keep), the same file in
// two spellings, and writes that fail (a full device, a full disk, a
// failing standard output). Nothing that is not the report may change.
#include "report/uReportWriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace {

const std::string Text = "{\"report\": true}\n";

// The marker for a file that cannot be opened keeps a missing file apart from an empty one.
std::string ReadAll(const std::string& Path) {
  QFile File(QFile::decodeName(Path.c_str()));
  return File.open(QIODevice::ReadOnly) ? File.readAll().toStdString() : std::string("<unreadable>");
}

// Opening with WriteOnly empties an existing file, and the data is flushed when File goes out of
// scope. A failed ASSERT leaves only this helper; the calling test goes on.
void Put(const std::string& Path, const std::string& Content) {
  QFile File(QString::fromStdString(Path));
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  ASSERT_EQ(File.write(Content.data(), qint64(Content.size())), qint64(Content.size()));
}

// Names in Folder, as the system lists them (hidden ones, so a leftover
// temporary file shows).
QStringList Listing(const std::string& Folder) {
  // QDir::System adds what Qt would otherwise leave out: FIFOs, sockets, devices and dangling
  // links. Sorting by name lets two listings be compared with ==.
  return QDir(QString::fromStdString(Folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                        QDir::NoDotAndDotDot, QDir::Name);
}

// Compares the text stored in the link, not the file it leads to. readlink does not terminate the
// buffer, hence the length N; for a path that is no link it returns -1 and the result is false.
bool IsLink(const std::string& Path, const std::string& To) {
  char Target[4096];
  const ssize_t N = readlink(Path.c_str(), Target, sizeof Target);
  return N > 0 && std::string(Target, size_t(N)) == To;
}

// Follows symbolic links. After a failure the zeroed struct is returned, so a later check of the
// file type fails as well.
struct stat Stat(const std::string& Path) {
  struct stat S {};
  EXPECT_EQ(stat(Path.c_str(), &S), 0) << Path << ": " << std::strerror(errno);
  return S;
}

// Reads a FIFO to its end on a thread of its own, as the reader a user
// starts beside the program would.
class TFifoReader {
public:
  explicit TFifoReader(const std::string& Path)
      : FThread([this, Path] {
          // Opening a FIFO for reading blocks until someone opens it for writing, and the other
          // way round, so reader and writer cannot share a thread.
          const int Fd = open(Path.c_str(), O_RDONLY);
          char Buffer[4096];
          // read returns 0 once the last writer has closed its end; that ends the loop.
          for (ssize_t N; Fd >= 0 && (N = read(Fd, Buffer, sizeof Buffer)) > 0;)
            FGot.append(Buffer, size_t(N));
          if (Fd >= 0)
            close(Fd);
        }) {}
  // The join has to come before FGot is read, since the thread appends to it until then. Call it
  // exactly once for each reader: a std::thread still joinable when destroyed terminates the
  // program.
  std::string Finish() {
    FThread.join();
    return FGot;
  }

private:
  // Must stay declared before FThread. Members are built in this order, and the thread starts
  // appending to FGot as soon as it exists.
  std::string FGot;
  std::thread FThread;
};

// A device as the writer is to be given it: as root, a node of its own in a
// scratch folder, so that a writer that replaced what it was given could not
// replace the system's.
std::string Device(const char* Name, unsigned Major, unsigned Minor) {
  // Static, so the nodes last beyond the call and a later call for the same name finds the one
  // already made.
  static QTemporaryDir Scratch;
  const std::string System = std::string("/dev/") + Name;
  // Without root no node can be made, but then the system's device folder cannot be written to
  // either.
  if (geteuid() != 0 || !Scratch.isValid())
    return System;
  const std::string Own = Scratch.path().toStdString() + "/" + Name;
  struct stat S {};
  // The stat comes first because mknod fails on a name that exists. If mknod is refused even to
  // root, the system's device is used after all.
  if (stat(Own.c_str(), &S) == 0 || mknod(Own.c_str(), S_IFCHR | 0666, makedev(Major, Minor)) == 0)
    return Own;
  return System;
}

// One row of the table: Make runs first, then the check before the run and the write, and Check
// last, for refused paths too.
struct TPathCase {
  const char* Kind;
  // Makes what the path names in Dir and returns the path.
  std::function<std::string(const std::string& Dir)> Make;
  const char* Refusal;  // nullptr: written; else what the refusal says
  // After the write: what must hold of the path and of what it named.
  std::function<void(const std::string& Dir, const std::string& Path)> Check;
};

// Each case starts in an empty folder of its own, so a Check may compare the complete listing. The
// link targets are relative and resolve in the folder that holds the link.
const TPathCase PathCases[] = {
    {"a regular file",
     [](const std::string& Dir) {
       Put(Dir + "/r.json", "old");
       return Dir + "/r.json";
     },
     nullptr,
     [](const std::string& Dir, const std::string& Path) {
       EXPECT_EQ(ReadAll(Path), Text);
       EXPECT_EQ(Listing(Dir), QStringList{"r.json"}) << "no temporary file left";
     }},
    {"a name not taken yet", [](const std::string& Dir) { return Dir + "/new.json"; }, nullptr,
     [](const std::string& Dir, const std::string& Path) {
       EXPECT_EQ(ReadAll(Path), Text);
       EXPECT_TRUE(S_ISREG(Stat(Path).st_mode));
       EXPECT_EQ(Listing(Dir), QStringList{"new.json"});
     }},
    {"a symbolic link to a file",
     [](const std::string& Dir) {
       Put(Dir + "/target.json", "old");
       EXPECT_EQ(symlink("target.json", (Dir + "/link.json").c_str()), 0);
       return Dir + "/link.json";
     },
     nullptr,
     [](const std::string& Dir, const std::string& Path) {
       EXPECT_TRUE(IsLink(Path, "target.json")) << "the link stays a link";
       EXPECT_EQ(ReadAll(Dir + "/target.json"), Text) << "written through the link";
     }},
    {"a dangling symbolic link",
     [](const std::string& Dir) {
       // made.json does not exist, so the write has to create it where the link points and not put
       // a file in the link's place.
       EXPECT_EQ(symlink("made.json", (Dir + "/link.json").c_str()), 0);
       return Dir + "/link.json";
     },
     nullptr,
     [](const std::string& Dir, const std::string& Path) {
       EXPECT_TRUE(IsLink(Path, "made.json"));
       EXPECT_EQ(ReadAll(Dir + "/made.json"), Text) << "the file it points to is made";
     }},
    {"the null device", [](const std::string&) { return Device("null", 1, 3); }, nullptr,
     [](const std::string&, const std::string& Path) {
       // A writer that renamed a temporary file over the path would leave a regular file here
       // instead of character device 1, 3.
       const struct stat S = Stat(Path);
       EXPECT_TRUE(S_ISCHR(S.st_mode) && major(S.st_rdev) == 1 && minor(S.st_rdev) == 3) << "still the device";
     }},
    {"a folder",
     [](const std::string& Dir) {
       EXPECT_TRUE(QDir().mkdir(QString::fromStdString(Dir + "/folder")));
       return Dir + "/folder";
     },
     "it is a folder",
     [](const std::string& Dir, const std::string&) { EXPECT_TRUE(Listing(Dir + "/folder").isEmpty()); }},
    {"a name in a missing folder", [](const std::string& Dir) { return Dir + "/no/such/r.json"; }, "no such folder",
     [](const std::string& Dir, const std::string&) { EXPECT_EQ(Listing(Dir), QStringList{}); }},
    {"a name inside a file",
     [](const std::string& Dir) {
       Put(Dir + "/plain", "kept");
       return Dir + "/plain/r.json";
     },
     "Not a directory",
     [](const std::string& Dir, const std::string&) { EXPECT_EQ(ReadAll(Dir + "/plain"), "kept"); }},
    {"a name that is not UTF-8", [](const std::string& Dir) { return Dir + "/x\xff.json"; }, "not valid UTF-8",
     [](const std::string& Dir, const std::string&) {
       // The byte 0xFF cannot occur in UTF-8, so a trip through QString would turn the name into a
       // different one, and the report would appear under that.
       EXPECT_EQ(Listing(Dir), QStringList{}) << "not written under another name either";
     }},
    {"a socket",
     [](const std::string& Dir) {
       const std::string Path = Dir + "/socket";
       sockaddr_un Address{};
       Address.sun_family = AF_UNIX;
       // sun_path is a short fixed array; snprintf keeps within it and terminates the string.
       std::snprintf(Address.sun_path, sizeof Address.sun_path, "%s", Path.c_str());
       const int Fd = socket(AF_UNIX, SOCK_STREAM, 0);
       EXPECT_EQ(bind(Fd, reinterpret_cast<const sockaddr*>(&Address), sizeof Address), 0) << std::strerror(errno);
       // Closing the descriptor does not remove the name that bind made, so the socket file stays
       // for the test.
       close(Fd);
       return Path;
     },
     "it is a socket",
     [](const std::string&, const std::string& Path) { EXPECT_TRUE(S_ISSOCK(Stat(Path).st_mode)); }},
};

TEST(ReportWriter, EachKindOfPathIsWrittenInItsOwnWayOrRefused) {
  for (const TPathCase& C : PathCases) {
    SCOPED_TRACE(C.Kind);
    QTemporaryDir Scratch;
    ASSERT_TRUE(Scratch.isValid());
    const std::string Dir = Scratch.path().toStdString();
    const std::string Path = C.Make(Dir);
    // Taken after Make, so it contains what the case itself put there.
    const QStringList Before = Listing(Dir);
    std::string Why, Error;
    // The early check and the write must agree for each kind of path, in the verdict here and in
    // the reason below.
    EXPECT_EQ(ReportPathWritable(Path, Why), C.Refusal == nullptr) << Why;
    EXPECT_EQ(Listing(Dir), Before) << "the check before the run touches nothing";
    ASSERT_EQ(WriteReport(Path, Text, Error), C.Refusal == nullptr) << Error;
    if (C.Refusal != nullptr) {
      EXPECT_NE(Why.find(C.Refusal), std::string::npos) << Why;
      EXPECT_NE(Error.find(C.Refusal), std::string::npos) << Error;
      EXPECT_EQ(Error.find('\n'), std::string::npos) << "one line: " << Error;
    }
    C.Check(Dir, Path);
  }
}

TEST(ReportWriter, FifoIsWrittenInPlaceForItsReader) {
  QTemporaryDir Scratch;
  ASSERT_TRUE(Scratch.isValid());
  const std::string Path = Scratch.path().toStdString() + "/fifo";
  ASSERT_EQ(mkfifo(Path.c_str(), 0600), 0);
  std::string Why, Error;
  // Asked before any reader exists: a check that opened the FIFO for writing in the usual blocking
  // way would hang here.
  EXPECT_TRUE(ReportPathWritable(Path, Why)) << Why;
  TFifoReader Reader(Path);
  EXPECT_TRUE(WriteReport(Path, Text, Error)) << Error;
  // The reader sees the end only after WriteReport has closed the FIFO, so the join inside Finish
  // relies on the write having returned.
  EXPECT_EQ(Reader.Finish(), Text);
  EXPECT_TRUE(S_ISFIFO(Stat(Path).st_mode)) << "still the FIFO";
}

TEST(ReportWriter, ReplacedFileKeepsItsPermissions) {
  QTemporaryDir Scratch;
  ASSERT_TRUE(Scratch.isValid());
  const std::string Path = Scratch.path().toStdString() + "/r.json";
  Put(Path, "old");
  // 0640 differs from the 0644 a new file commonly gets and from the 0600 of a temporary one, so a
  // replacement passes only if the old mode was carried over.
  ASSERT_EQ(chmod(Path.c_str(), 0640), 0);
  std::string Error;
  ASSERT_TRUE(WriteReport(Path, Text, Error)) << Error;
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(Stat(Path).st_mode & 07777, 0640u);
}

// Root may write anything on a writable file system, so a read-only one
// stands in for a folder root may not write.
class TReadOnlyFolder {
public:
  // Ready stays false if any step fails, and the test then skips itself.
  TReadOnlyFolder() {
    if (!Scratch.isValid())
      return;
    Path = Scratch.path().toStdString();
    if (geteuid() == 0) {
      // Mounted over the scratch folder, which hides it until the unmount.
      Mounted = mount("tmpfs", Path.c_str(), "tmpfs", MS_RDONLY, "size=16k") == 0;
      Ready = Mounted;
    } else {
      Ready = chmod(Path.c_str(), 0555) == 0;
    }
  }
  // This body runs before the members are destroyed, so the folder is unmounted or writable again
  // by the time QTemporaryDir removes it.
  ~TReadOnlyFolder() {
    if (Mounted)
      umount2(Path.c_str(), MNT_DETACH);
    else
      chmod(Path.c_str(), 0755);
  }
  QTemporaryDir Scratch;
  std::string Path;
  bool Ready = false, Mounted = false;
};

TEST(ReportWriter, UnwritableFolderIsRefusedUpFront) {
  TReadOnlyFolder Folder;
  if (!Folder.Ready)
    GTEST_SKIP() << "cannot make a read-only folder here (as root this mounts a read-only tmpfs)";
  const std::string Path = Folder.Path + "/r.json";
  std::string Why, Error;
  EXPECT_FALSE(ReportPathWritable(Path, Why));
  EXPECT_NE(Why.find("cannot write in"), std::string::npos) << Why;
  EXPECT_FALSE(WriteReport(Path, Text, Error));
  EXPECT_NE(Error.find(Path), std::string::npos) << "names the file: " << Error;
  EXPECT_TRUE(Listing(Folder.Path).isEmpty());
}

TEST(ReportWriter, SameFileInTwoSpellingsIsRefused) {
  QTemporaryDir Scratch;
  ASSERT_TRUE(Scratch.isValid());
  const std::string Dir = Scratch.path().toStdString();
  Put(Dir + "/old.json", "kept");
  // The hard link has a different name but the same inode, so comparing names could not find it.
  // new.json is not there yet and has no inode, so its spellings and the dangling link can only be
  // matched by where they lead.
  ASSERT_EQ(link((Dir + "/old.json").c_str(), (Dir + "/hard.json").c_str()), 0);
  ASSERT_EQ(symlink("old.json", (Dir + "/soft.json").c_str()), 0);
  ASSERT_EQ(symlink("new.json", (Dir + "/dangling.json").c_str()), 0);
  ASSERT_TRUE(QDir().mkdir(QString::fromStdString(Dir + "/sub")));
  // The null device may be named twice, as neither output can overwrite the other there.
  const struct {
    std::string First, Second;
    bool Input;         // the second is read, not written
    const char* Refusal;  // nullptr: accepted
  } Cases[] = {
      {Dir + "/new.json", Dir + "/./new.json", false, "same file"},
      {Dir + "/new.json", Dir + "/sub/../new.json", false, "same file"},
      {Dir + "/new.json", Dir + "/dangling.json", false, "same file"},
      {Dir + "/old.json", Dir + "/hard.json", false, "same file"},
      {Dir + "/old.json", Dir + "/soft.json", false, "same file"},
      {Dir + "/old.json", Dir + "/old.json", true, "same file"},  // a chart must not replace its document
      {"-", "-", false, "standard output"},
      {"-", "/dev/stdout", false, "standard output"},
      {Device("null", 1, 3), Device("null", 1, 3), false, nullptr},
      {Dir + "/new.json", Dir + "/new.svg", false, nullptr},
      {Dir + "/old.json", Dir + "/sub/old.json", false, nullptr},
      {"-", Dir + "/new.json", false, nullptr},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.First + " and " + C.Second);
    std::string Error;
    const bool Accepted = CheckReportPaths({{"--json", C.First}, {"--chart", C.Second, C.Input}}, Error);
    EXPECT_EQ(Accepted, C.Refusal == nullptr) << Error;
    if (C.Refusal != nullptr) {
      EXPECT_NE(Error.find(C.Refusal), std::string::npos) << Error;
      // Both options are named, so the user can see which two clash.
      EXPECT_NE(Error.find("--json"), std::string::npos) << Error;
      EXPECT_NE(Error.find("--chart"), std::string::npos) << Error;
    }
  }
  EXPECT_EQ(ReadAll(Dir + "/old.json"), "kept");
  // The check has made nothing: new.json is still missing, although several cases name it.
  EXPECT_EQ(Listing(Dir), (QStringList{"dangling.json", "hard.json", "old.json", "soft.json", "sub"}));
}

// A tmpfs of 16 KiB, filled up; only root may mount one.
class TFullDisk {
public:
  // Mounted stays false without root or if the mount fails; the cases that need the disk are then
  // passed over.
  TFullDisk() {
    if (!Scratch.isValid() || geteuid() != 0)
      return;
    Path = Scratch.path().toStdString();
    Mounted = mount("tmpfs", Path.c_str(), "tmpfs", 0, "size=16k") == 0;
  }
  // Unmounts before QTemporaryDir, a member, removes the folder beneath.
  ~TFullDisk() {
    if (Mounted)
      umount2(Path.c_str(), MNT_DETACH);
  }
  // Fills what is left with one file.
  void Fill() {
    const int Fd = open((Path + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
    const std::string Block(4096, 'x');
    // Runs until write fails; a short write as the space runs out merely leads to one more
    // attempt.
    while (Fd >= 0 && write(Fd, Block.data(), Block.size()) > 0) {
    }
    close(Fd);
  }
  QTemporaryDir Scratch;
  std::string Path;
  bool Mounted = false;
};

TEST(ReportWriter, FailedWritesAreReportedAndLeaveWhatWasThere) {
  TFullDisk Disk;
  const bool HaveDisk = Disk.Mounted;
  const std::string Big(64 << 10, 'r');  // more than the whole disk
  const struct {
    const char* What;
    std::function<std::string()> Prepare;  // the path, with what must survive put in place
    std::string Kept;                      // what the path must still hold; empty: nothing there
    bool NeedsDisk;
  } Cases[] = {
      {"the full device", [] { return Device("full", 1, 7); }, "", false},
      {"a new file on a full disk",
       [&] {
         Disk.Fill();
         return Disk.Path + "/r.json";
       },
       "", true},
      {"an old file on a full disk",
       [&] {
         // The old report has to be written first, since nothing more fits once Fill is done.
         Put(Disk.Path + "/r.json", "old report");
         Disk.Fill();
         return Disk.Path + "/r.json";
       },
       "old report", true},
      {"a new file larger than the disk", [&] { return Disk.Path + "/big.json"; }, "", true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    if (C.NeedsDisk && !HaveDisk) {
      std::printf("[ skipped  ] %s: needs root to mount a 16 KiB tmpfs\n", C.What);
      continue;
    }
    // Empties the disk again, because the previous case may have left it full.
    if (C.NeedsDisk)
      for (const QString& Name : Listing(Disk.Path))
        QFile::remove(QString::fromStdString(Disk.Path) + '/' + Name);
    const std::string Path = C.Prepare();
    // Taken after Prepare, so the filler and the old report belong to the expected listing.
    const QStringList Before = C.NeedsDisk ? Listing(Disk.Path) : QStringList{};
    std::string Error;
    EXPECT_FALSE(WriteReport(Path, Big, Error));
    EXPECT_NE(Error.find(Path), std::string::npos) << "names the file: " << Error;
    // The full device fails writes with the same ENOSPC as a full disk, so one check serves all
    // cases.
    EXPECT_NE(Error.find(std::strerror(ENOSPC)), std::string::npos) << "says why: " << Error;
    if (C.NeedsDisk) {
      // For the file larger than the disk the space runs out midway, since 64 KiB meet 16 KiB, and
      // the part already written has to be removed.
      EXPECT_EQ(Listing(Disk.Path), Before) << "no new or temporary file left";
    } else {
      EXPECT_TRUE(S_ISCHR(Stat(Path).st_mode)) << "still the device";
    }
    if (!C.Kept.empty()) {
      EXPECT_EQ(ReadAll(Path), C.Kept);
    }
  }
  // Skips only after the loop, so the full device has been tested even without root.
  if (!HaveDisk)
    GTEST_SKIP() << "the full-disk cases need root to mount a 16 KiB tmpfs";
}

// Standard output sent to /dev/full for the length of one call; gtest's own
// output waits until it is back.
template <typename TCall>
auto WithFullStandardOutput(TCall Call) {
  // Sends out what is already buffered while standard output is still the real one; otherwise it
  // would be lost in /dev/full.
  std::fflush(stdout);
  const int Saved = dup(STDOUT_FILENO);
  const int Full = open("/dev/full", O_WRONLY);
  dup2(Full, STDOUT_FILENO);
  close(Full);
  auto Result = Call();
  // Flushed while still redirected, so that leftover bytes fail here and do not turn up in the
  // real output later.
  std::fflush(stdout);
  // The stream's error flag outlasts the redirection and would make later checks of stdout report
  // a failure that is over.
  std::clearerr(stdout);
  dup2(Saved, STDOUT_FILENO);
  close(Saved);
  return Result;
}

TEST(ReportWriter, FailingStandardOutputIsReported) {
  const struct {
    const char* What;
    std::function<bool(std::string&)> Write;
  } Cases[] = {
      {"a report to -", [](std::string& Error) { return WriteReport("-", Text, Error); }},
      {"a table", [](std::string& Error) { return WriteTable({""}, Text, Error); }},
      {"stdio's last buffer",
       [](std::string& Error) {
         // Without a newline the text just sits in the buffer and fputs succeeds; the failure
         // shows only when StandardOutputWritten flushes it.
         std::fputs("buffered", stdout);
         return StandardOutputWritten(Error);
       }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    std::string Error;
    const bool Written = WithFullStandardOutput([&] { return C.Write(Error); });
    EXPECT_FALSE(Written);
    EXPECT_NE(Error.find("standard output"), std::string::npos) << Error;
  }
}

TEST(ReportWriter, TableStepsAsideForAReportOnStandardOutput) {
  EXPECT_TRUE(ReportGoesToStandardOutput("-"));
  EXPECT_TRUE(ReportGoesToStandardOutput("/dev/stdout"));
  // An empty path stands for no report, which leaves standard output to the table.
  EXPECT_FALSE(ReportGoesToStandardOutput(""));
  QTemporaryDir Scratch;
  ASSERT_TRUE(Scratch.isValid());
  EXPECT_FALSE(ReportGoesToStandardOutput(Scratch.path().toStdString() + "/r.json"));
}

}  // namespace
