// corebounce-load's reports as a user's shell sends them: to FIFOs, links,
// devices, /dev/stdout through a pipe, a full device, a full disk and a
// standard output that fails; names it must refuse before the run. Each case
// is a short shell script ($P the program, $D a scratch folder, $NULLDEV and
// $FULLDEV the devices), so the redirections read as a user would type them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

constexpr int SkipStatus = 77;  // a script that cannot set its case up here

struct TCase {
  const char* Name;
  const char* Script;
  int Status;
  const char* Said;  // on standard error; "" for anything
  std::function<void(const QString& Dir, const QString& Out)> Check;
};

struct TRun {
  int Status = -1;
  QString Out, Err;
};

// The null and the full device as the program is to name them: as root,
// nodes of their own in a scratch folder, so that a program that replaced
// what it was given could not replace the system's.
struct TDevices {
  TDevices() {
    if (geteuid() != 0 || !Scratch.isValid())
      return;
    const QString N = Scratch.filePath("null"), F = Scratch.filePath("full");
    if (mknod(QFile::encodeName(N).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
        mknod(QFile::encodeName(F).constData(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
      Null = N;
      Full = F;
    }
  }
  QTemporaryDir Scratch;
  QString Null = "/dev/null", Full = "/dev/full";
};

const TDevices& Devices() {
  static const TDevices D;
  return D;
}

TRun RunScript(const char* Script, const QString& Dir) {
  QProcess P;
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert("NULLDEV", Devices().Null);
  Env.insert("FULLDEV", Devices().Full);
  // The campaign runs a copy of the program, named in the environment.
  Env.insert("P", qEnvironmentVariable("COREBOUNCE_LOAD_PROGRAM", QStringLiteral(COREBOUNCE_LOAD_PROGRAM)));
  Env.insert("D", Dir);
  Env.insert("RUN", "--duration 1 --threads 1 --quiet");
  P.setProcessEnvironment(Env);
  P.start("/bin/sh", {"-c", Script});
  TRun R;
  if (!P.waitForStarted() || !P.waitForFinished(60'000)) {
    P.kill();
    P.waitForFinished();
    return R;
  }
  R.Status = P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
  R.Out = QString::fromUtf8(P.readAllStandardOutput());
  R.Err = QString::fromUtf8(P.readAllStandardError());
  return R;
}

bool IsLoadJson(const QByteArray& Bytes) {
  const QJsonDocument Document = QJsonDocument::fromJson(Bytes);
  return Document.isObject() && Document.object().contains("summary");
}

bool IsLoadJsonFile(const QString& Path) {
  QFile File(Path);
  return File.open(QIODevice::ReadOnly) && IsLoadJson(File.readAll());
}

QByteArray Contents(const QString& Path) {
  QFile File(Path);
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<unreadable>");
}

// Names in Dir, hidden ones too, so a leftover temporary file shows.
QStringList Listing(const QString& Dir) {
  return QDir(Dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

void RunCases(const std::vector<TCase>& Cases) {
  int Skipped = 0;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    QTemporaryDir Scratch;
    ASSERT_TRUE(Scratch.isValid());
    const TRun R = RunScript(C.Script, Scratch.path());
    if (R.Status == SkipStatus) {
      std::printf("[ skipped  ] %s: cannot be set up here (%s)\n", C.Name, qPrintable(R.Err.trimmed()));
      ++Skipped;
      continue;
    }
    EXPECT_EQ(R.Status, C.Status) << R.Err.toStdString();
    EXPECT_TRUE(R.Err.contains(QString::fromUtf8(C.Said))) << R.Err.toStdString();
    if (C.Status != 0) {
      const QStringList Lines = R.Err.trimmed().split('\n');
      EXPECT_TRUE(Lines.size() <= 2) << "one line (and the usage hint): " << R.Err.toStdString();
    }
    if (C.Check)
      C.Check(Scratch.path(), R.Out);
  }
  if (Skipped == int(Cases.size()))
    GTEST_SKIP() << "no case could be set up here";
}

TEST(LoadReports, ReportsGoWhereTheyAreNamed) {
  RunCases({
      {"a FIFO with a reader",
       R"sh(mkfifo "$D/f" && { cat "$D/f" > "$D/got" & } && "$P" $RUN --json "$D/f"; s=$?; wait; exit $s)sh", 0, "",
       [](const QString& D, const QString&) {
         EXPECT_TRUE(IsLoadJsonFile(D + "/got")) << "the reader got the document";
         struct stat S {};
         EXPECT_TRUE(stat(QFile::encodeName(D + "/f").constData(), &S) == 0 && S_ISFIFO(S.st_mode))
             << "the FIFO is still a FIFO";
       }},
      {"a symbolic link", R"sh(echo old > "$D/t" && ln -s t "$D/l" && exec "$P" $RUN --json "$D/l" --chart "$D/c.svg")sh", 0,
       "",
       [](const QString& D, const QString&) {
         EXPECT_EQ(QFileInfo(D + "/l").symLinkTarget(), D + "/t") << "the link stays";
         EXPECT_TRUE(IsLoadJsonFile(D + "/t")) << "its target holds the report";
         EXPECT_EQ(Listing(D), (QStringList{"c.svg", "l", "t"})) << "no temporary file left";
       }},
      {"a dangling symbolic link", R"sh(ln -s made.json "$D/l" && exec "$P" $RUN --json "$D/l")sh", 0, "",
       [](const QString& D, const QString&) { EXPECT_TRUE(IsLoadJsonFile(D + "/made.json")); }},
      {"/dev/stdout into a pipe", R"sh({ "$P" --duration 1 --threads 1 --json /dev/stdout; echo $? > "$D/rc"; } | cat; exit $(cat "$D/rc"))sh",
       0, "total",  // the table went to standard error
       [](const QString&, const QString& Out) { EXPECT_TRUE(IsLoadJson(Out.toUtf8())) << "only the document on stdout"; }},
      {"the null device twice", R"sh(exec "$P" $RUN --json "$NULLDEV" --chart "$NULLDEV")sh", 0, "",
       [](const QString&, const QString&) {
         struct stat S {};
         EXPECT_TRUE(stat(QFile::encodeName(Devices().Null).constData(), &S) == 0 && S_ISCHR(S.st_mode));
       }},
      {"the full device", R"sh(exec "$P" $RUN --json "$FULLDEV")sh", 3, "full': No space left on device",
       [](const QString&, const QString&) {
         struct stat S {};
         EXPECT_TRUE(stat(QFile::encodeName(Devices().Full).constData(), &S) == 0 && S_ISCHR(S.st_mode));
       }},
      {"standard output on /dev/full", R"sh(exec "$P" --duration 1 --threads 1 > /dev/full)sh", 3,
       "cannot write to standard output: No space left on device", {}},
      {"--version on /dev/full", R"sh(exec "$P" --version > /dev/full)sh", 3, "standard output", {}},
      {"a name that is not UTF-8", R"sh(exec "$P" $RUN --json "$D/$(printf 'x\377.json')")sh", 2, "not valid UTF-8",
       [](const QString& D, const QString&) { EXPECT_TRUE(Listing(D).isEmpty()) << "nothing written under any name"; }},
      {"a document to merge named not in UTF-8",
       R"sh(cd "$D" && "$P" $RUN --json r.json && mv r.json "$(printf 'x\377.json')" &&
          exec "$P" --merge "$(printf 'x\377.json')")sh",
       3, "the name is not valid UTF-8", {}},
      {"one file in two spellings", R"sh(cd "$D" && exec "$P" $RUN --json r.json --chart ./r.json)sh", 2, "same file",
       [](const QString& D, const QString&) { EXPECT_TRUE(Listing(D).isEmpty()); }},
      {"a link and its target", R"sh(cd "$D" && ln -s r.json l && exec "$P" $RUN --json r.json --chart l)sh", 2,
       "same file", {}},
      {"- and /dev/stdout", R"sh(exec "$P" $RUN --json - --chart /dev/stdout)sh", 2,
       "cannot both write to standard output", {}},
  });
}

// A device node, and a 16 KiB tmpfs filled up: root only.
TEST(LoadReports, DevicesAndFullDisksAsRoot) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to make a device node and mount a 16 KiB tmpfs";
  // The full-disk scripts mount a tmpfs on $D/s, fill it, run, keep what is
  // left in $D/left (and the old report in $D/kept), and unmount it.
  RunCases({
      {"a device node", R"sh(mknod "$D/n" c 1 3 || exit 77; exec "$P" $RUN --json "$D/n" --chart "$D/n2")sh", 0, "",
       [](const QString& D, const QString&) {
         struct stat S {};
         ASSERT_EQ(stat(QFile::encodeName(D + "/n").constData(), &S), 0);
         EXPECT_TRUE(S_ISCHR(S.st_mode) && major(S.st_rdev) == 1 && minor(S.st_rdev) == 3) << "still the device";
       }},
      {"a new report on a full disk",
       R"sh(mkdir "$D/s" && mount -t tmpfs -o size=16k tmpfs "$D/s" || exit 77
          dd if=/dev/zero of="$D/s/fill" bs=4k 2>/dev/null
          "$P" $RUN --json "$D/s/r.json"; s=$?; ls -A "$D/s" > "$D/left"; umount "$D/s"; exit $s)sh",
       3, "r.json': No space left on device",
       [](const QString& D, const QString&) { EXPECT_EQ(Contents(D + "/left"), "fill\n") << "no empty report left"; }},
      {"the metrics file on a full disk",
       R"sh(mkdir "$D/s" && mount -t tmpfs -o size=16k tmpfs "$D/s" || exit 77
          echo old metrics > "$D/s/m.prom"; dd if=/dev/zero of="$D/s/fill" bs=4k 2>/dev/null
          "$P" --duration 2 --threads 1 --quiet --openmetrics "$D/s/m.prom"; s=$?
          cp "$D/s/m.prom" "$D/kept"; ls -A "$D/s" > "$D/left"; umount "$D/s"; exit $s)sh",
       3, "s/m.prom': No space left on device",  // the file given, not the one written beside it
       [](const QString& D, const QString&) {
         EXPECT_EQ(Contents(D + "/kept"), "old metrics\n") << "the last metrics stay";
         EXPECT_EQ(Contents(D + "/left"), "fill\nm.prom\n") << "nothing left beside it";
       }},
      {"an old report on a full disk",
       R"sh(mkdir "$D/s" && mount -t tmpfs -o size=16k tmpfs "$D/s" || exit 77
          echo old report > "$D/s/r.svg"; dd if=/dev/zero of="$D/s/fill" bs=4k 2>/dev/null
          "$P" $RUN --chart "$D/s/r.svg"; s=$?; cp "$D/s/r.svg" "$D/kept"; ls -A "$D/s" > "$D/left"; umount "$D/s"
          exit $s)sh",
       3, "r.svg': No space left on device",
       [](const QString& D, const QString&) {
         EXPECT_EQ(Contents(D + "/kept"), "old report\n") << "the old report stays as it was";
         EXPECT_EQ(Contents(D + "/left"), "fill\nr.svg\n");
       }},
  });
}

}  // namespace
