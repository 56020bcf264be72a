// Bad image files: every one is refused or loaded safely, without blocking,
// and a refused one keeps the picture the surface held. The files are only
// read: afterwards each is byte-identical, has the same modification time,
// and no descriptor or lock on it is left behind.
//
// Prints one figures line per group (outcomes and the slowest load); the
// time is reported, not asserted.
#include "render/uBitmap.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const QString Suite = QStringLiteral(COREBOUNCE_TESTDATA "/bmpsuite");

std::vector<uint32_t> Pixels(const THogeBitmap& B) {
  std::vector<uint32_t> P;
  for (int32_t r = 0; r < B.Height(); ++r)
    P.insert(P.end(), B.Rows()[r], B.Rows()[r] + B.Width());
  return P;
}

// What a file looked like before the loads: its bytes and modification time.
struct TFileState {
  QByteArray Bytes;
  timespec Modified{};
  bool operator==(const TFileState& O) const {
    return Bytes == O.Bytes && Modified.tv_sec == O.Modified.tv_sec && Modified.tv_nsec == O.Modified.tv_nsec;
  }
};

TFileState StateOf(const QString& Path) {
  TFileState S;
  struct stat Info {};
  if (::stat(Path.toLocal8Bit().constData(), &Info) != 0)
    return S;
  S.Modified = Info.st_mtim;
  if (!S_ISREG(Info.st_mode))
    return S;  // opening a FIFO to read it would wait for a writer
  QFile File(Path);
  if (File.open(QIODevice::ReadOnly))
    S.Bytes = File.readAll();
  return S;
}

// True if a descriptor of this process still refers to Path.
bool StillOpen(const QString& Path) {
  std::error_code Error;
  const auto Target = std::filesystem::canonical(Path.toStdString(), Error);
  if (Error)
    return false;
  for (const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd", Error)) {
    std::error_code LinkError;
    if (std::filesystem::read_symlink(Entry.path(), LinkError) == Target)
      return true;
  }
  return false;
}

// True if an exclusive lock can be had at once: nobody holds one.
bool Unlocked(const QString& Path) {
  const int Fd = ::open(Path.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
  if (Fd < 0)
    return true;  // nothing to lock (a FIFO without a writer, say)
  const bool Free = ::flock(Fd, LOCK_EX | LOCK_NB) == 0;
  ::close(Fd);
  return Free;
}

enum class TOutcome { Refused, Loaded };

void PrintTo(TOutcome Outcome, std::ostream* Out) { *Out << (Outcome == TOutcome::Loaded ? "loaded" : "refused"); }

struct TGroupFigures {
  int Refused = 0, Loaded = 0;
  double SlowestMs = 0;
  QString Slowest;
};

class BadInput : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Scratch.isValid());
    ASSERT_TRUE(Surface.LoadFromFile(Suite + "/g/pal8.bmp"));
    Earlier = Pixels(Surface);
    EarlierWidth = Surface.Width();
  }

  void TearDown() override {
    for (const auto& [Group, F] : Figures)
      std::printf("[ figures ] bad input %s: %d tried, %d refused, %d loaded safely; slowest %.1f ms (%s)\n",
                  Group.toUtf8().constData(), F.Refused + F.Loaded, F.Refused, F.Loaded, F.SlowestMs,
                  F.Slowest.toUtf8().constData());
  }

  // Loads Path over the earlier picture and checks the outcome is safe.
  TOutcome Try(const QString& Group, const QString& Path) {
    const TFileState Before = StateOf(Path);
    const auto Start = std::chrono::steady_clock::now();
    const bool Loaded = Surface.LoadFromFile(Path);
    const double Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
    const std::string Name = Path.toStdString();
    if (Loaded) {
      EXPECT_TRUE(THogeBitmap::SizeAllowed(Surface.Width(), Surface.Height())) << Name;
      EXPECT_EQ(Surface.Bitmap().size(), QSize(Surface.Width(), Surface.Height())) << Name;
      uint32_t Fourth = 0;
      for (int32_t r = 0; r < Surface.Height(); ++r)
        for (int32_t c = 0; c < Surface.Width(); ++c)
          Fourth |= Surface.Rows()[r][c] >> 24;  // reads every pixel
      EXPECT_EQ(Fourth, 0u) << Name;
      // Back to the earlier picture for the next case.
      EXPECT_TRUE(Surface.LoadFromFile(Suite + "/g/pal8.bmp"));
    } else {
      EXPECT_EQ(Surface.Width(), EarlierWidth) << Name;
      EXPECT_EQ(Pixels(Surface), Earlier) << "a refused file changed the earlier picture: " << Name;
    }
    EXPECT_TRUE(StateOf(Path) == Before) << "the file was changed: " << Name;
    EXPECT_FALSE(StillOpen(Path)) << "a descriptor on the file was left open: " << Name;
    EXPECT_TRUE(Unlocked(Path)) << "the file was left locked: " << Name;

    TGroupFigures& F = Figures[Group];
    (Loaded ? F.Loaded : F.Refused)++;
    if (Ms >= F.SlowestMs) {
      F.SlowestMs = Ms;
      F.Slowest = QFileInfo(Path).fileName();
    }
    return Loaded ? TOutcome::Loaded : TOutcome::Refused;
  }

  QString Write(const QString& Name, const QByteArray& Bytes) {
    QFile File(Scratch.filePath(Name));
    EXPECT_TRUE(File.open(QIODevice::WriteOnly));
    EXPECT_EQ(File.write(Bytes), Bytes.size());
    return File.fileName();
  }

  QTemporaryDir Scratch;
  THogeBitmap Surface;
  std::vector<uint32_t> Earlier;
  int32_t EarlierWidth = 0;
  std::map<QString, TGroupFigures> Figures;
};

QStringList SuiteFiles(const QString& Folder) {
  const QDir Dir(Suite + "/" + Folder);
  QStringList Paths;
  for (const QString& Name : Dir.entryList({"*.bmp"}, QDir::Files, QDir::Name))
    Paths << Dir.filePath(Name);
  return Paths;
}

TEST_F(BadInput, SuiteBadAndQuestionableFilesAreRefusedOrLoadSafelyAndStayUntouched) {
  for (const QString Folder : {"b", "q"}) {
    const QStringList Files = SuiteFiles(Folder);
    ASSERT_FALSE(Files.isEmpty()) << Folder.toStdString();
    for (const QString& Path : Files)
      Try(Folder + "/", Path);
  }
}

TEST_F(BadInput, EveryGoodFileCutAtEverySixteenthIsRefusedOrLoadsSafely) {
  const QStringList Files = SuiteFiles("g");
  ASSERT_FALSE(Files.isEmpty());
  for (const QString& Path : Files) {
    const TFileState Original = StateOf(Path);
    const QByteArray Bytes = Original.Bytes;
    for (int k = 0; k < 16; ++k) {
      const QString Cut = Write(QString("%1.%2.bmp").arg(QFileInfo(Path).baseName()).arg(k),
                                Bytes.left(Bytes.size() * k / 16));
      Try("g/ cut at k/16", Cut);
    }
    EXPECT_TRUE(StateOf(Path) == Original) << Path.toStdString();
  }
}

// Files whose pixel offset or length disagrees with their headers. The
// pixel data must lie inside the file from the offset on: uncompressed,
// every row with its padding (the decoder leaves a row it cannot read
// whole black); run-length, at least its first byte (a cut stream loads
// what is there). An offset inside the headers is one the decoder ignores,
// reading the pixels after the headers and colour table, so such a file
// loads as its plain sibling.
struct TOffsetCase {
  const char* What;
  const char* Plain;  // the g/ file it is made from; nullptr: a 64 x 64 24-bit picture
  int64_t Offset;     // the pixel offset written into it; -1 keeps the file's
  int Cut;            // bytes cut off its end
  TOutcome Expected;  // Loaded: loads to the same picture as Plain
};

constexpr int64_t Keep = -1;

const TOffsetCase OffsetCases[] = {
    {"24-bit 64 x 64, offset 1,000,000", nullptr, 1000000, 0, TOutcome::Refused},
    {"24-bit, offset at the file's end", nullptr, 64 * 64 * 3 + 54, 0, TOutcome::Refused},
    {"24-bit, offset 2^31 - 1", nullptr, 0x7FFFFFFF, 0, TOutcome::Refused},
    {"24-bit, offset 2^32 - 1", nullptr, 0xFFFFFFFF, 0, TOutcome::Refused},
    {"24-bit, offset halfway into the pixels", nullptr, 54 + 64 * 64 * 3 / 2, 0, TOutcome::Refused},
    {"24-bit, offset 4 bytes late", nullptr, 58, 0, TOutcome::Refused},
    {"24-bit, one pixel byte cut", nullptr, Keep, 1, TOutcome::Refused},
    {"24-bit 127 wide, last row's padding cut", "rgb24.bmp", Keep, 3, TOutcome::Refused},
    {"32-bit, offset past the end", "rgb32.bmp", 1000000, 0, TOutcome::Refused},
    {"8-bit palette, offset past the end", "pal8.bmp", 1000000, 0, TOutcome::Refused},
    {"8-bit palette, offset 200 bytes late", "pal8.bmp", 1062 + 200, 0, TOutcome::Refused},
    {"8-bit palette, one byte cut", "pal8.bmp", Keep, 1, TOutcome::Refused},
    {"OS/2 header, offset at the file's end", "pal8os2.bmp", 8986, 0, TOutcome::Refused},
    {"V5 header, offset past the end", "pal8v5.bmp", 1000000, 0, TOutcome::Refused},
    {"bit fields, offset past the end", "rgb16-565.bmp", 1000000, 0, TOutcome::Refused},
    {"RLE8, offset past the end", "pal8rle.bmp", 1000000, 0, TOutcome::Refused},
    {"RLE8, offset at the file's end", "pal8rle.bmp", 8788, 0, TOutcome::Refused},
    {"RLE4, offset past the end", "pal4rle.bmp", 1000000, 0, TOutcome::Refused},
    {"24-bit, offset 0", nullptr, 0, 0, TOutcome::Loaded},
    {"24-bit, offset inside the file header", nullptr, 10, 0, TOutcome::Loaded},
    {"24-bit, offset inside the info header", nullptr, 30, 0, TOutcome::Loaded},
    {"8-bit palette, offset inside the colour table", "pal8.bmp", 100, 0, TOutcome::Loaded},
    {"bit fields, offset inside the masks", "rgb16-565.bmp", 58, 0, TOutcome::Loaded},
    {"RLE8, offset 0", "pal8rle.bmp", 0, 0, TOutcome::Loaded},
    {"OS/2 header, offset inside the colour table", "pal8os2.bmp", 100, 0, TOutcome::Loaded},
};

// A 64 x 64 picture in colour bands, as Qt writes it: 24 bits per pixel,
// pixels at offset 54.
QByteArray Plain64By64() {
  QImage Image(64, 64, QImage::Format_RGB32);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      Image.setPixel(x, y, qRgb(x * 4, y * 4, 128));
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("plain.bmp");
  if (!Dir.isValid() || !Image.save(Path, "BMP"))
    return {};
  return StateOf(Path).Bytes;
}

TEST_F(BadInput, PixelOffsetAndLengthMustAgreeWithTheHeaders) {
  const QByteArray Generated = Plain64By64();
  ASSERT_EQ(Generated.size(), 54 + 64 * 64 * 3);
  ASSERT_EQ(Generated[28], 24);  // bits per pixel
  int Index = 0;
  for (const TOffsetCase& Case : OffsetCases) {
    SCOPED_TRACE(Case.What);
    ++Index;
    const QString PlainPath = Case.Plain ? Suite + "/g/" + Case.Plain : Write("plain64.bmp", Generated);
    const QByteArray Plain = StateOf(PlainPath).Bytes;
    ASSERT_GT(Plain.size(), 54);
    QByteArray Bytes = Plain.left(Plain.size() - Case.Cut);
    if (Case.Offset != Keep) {
      const uint32_t Offset = uint32_t(Case.Offset);
      std::memcpy(Bytes.data() + 10, &Offset, 4);
    }
    const QString Path = Write(QString("offset%1.bmp").arg(Index), Bytes);
    const TOutcome Outcome = Try("pixel offset and length", Path);
    EXPECT_EQ(Outcome, Case.Expected);
    if (Outcome == TOutcome::Loaded && Case.Expected == TOutcome::Loaded) {
      THogeBitmap Crafted, Sibling;
      ASSERT_TRUE(Crafted.LoadFromFile(Path));
      ASSERT_TRUE(Sibling.LoadFromFile(PlainPath));
      EXPECT_EQ(Pixels(Crafted), Pixels(Sibling));
    }
  }
}

TEST_F(BadInput, HeaderClaimingAHundredThousandSquaredIsRefused) {
  QByteArray Bytes = StateOf(Suite + "/g/rgb24.bmp").Bytes;
  ASSERT_GT(Bytes.size(), 26);
  const int32_t Side = 100000;
  std::memcpy(Bytes.data() + 18, &Side, 4);
  std::memcpy(Bytes.data() + 22, &Side, 4);
  EXPECT_EQ(Try("100000 x 100000 header", Write("huge.bmp", Bytes)), TOutcome::Refused);
}

TEST_F(BadInput, DirectoryIsRefused) {
  ASSERT_TRUE(QDir(Scratch.path()).mkdir("Image0.bmp"));
  EXPECT_EQ(Try("directory", Scratch.filePath("Image0.bmp")), TOutcome::Refused);
}

// Opening a FIFO for reading waits for a writer. If the load does block, a
// helper opens the FIFO for writing once the limit is up, so the load sees
// an empty file and the test fails instead of hanging.
TEST_F(BadInput, FifoIsRefusedWithoutBlocking) {
  const QString Fifo = Scratch.filePath("Image1.bmp");
  ASSERT_EQ(::mkfifo(Fifo.toLocal8Bit().constData(), 0600), 0) << std::strerror(errno);
  std::mutex Mutex;
  std::condition_variable Done;
  bool Returned = false;
  std::atomic<bool> Unblocked{false};
  std::thread Helper([&] {
    std::unique_lock<std::mutex> Lock(Mutex);
    while (!Done.wait_for(Lock, std::chrono::seconds(20), [&] { return Returned; })) {
      const int Fd = ::open(Fifo.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
      if (Fd >= 0) {
        Unblocked = true;
        ::close(Fd);
      }
    }
  });
  const TOutcome Outcome = Try("FIFO", Fifo);
  {
    std::lock_guard<std::mutex> Guard(Mutex);
    Returned = true;
  }
  Done.notify_one();
  Helper.join();
  EXPECT_FALSE(Unblocked) << "LoadFromFile blocked on a FIFO until a writer came";
  EXPECT_EQ(Outcome, TOutcome::Refused);
}

// Permission bits do not stop root, so as root the load runs in a child
// that has given up its privileges first.
TEST_F(BadInput, FileWithoutReadPermissionIsRefused) {
  const QString Path = Write("Image2.bmp", StateOf(Suite + "/g/pal8.bmp").Bytes);
  ASSERT_EQ(::chmod(Path.toLocal8Bit().constData(), 0), 0);
  if (::geteuid() != 0) {
    EXPECT_EQ(Try("no read permission", Path), TOutcome::Refused);
    return;
  }
  // The scratch folder is private to root; let the unprivileged child in.
  ASSERT_EQ(::chmod(Scratch.path().toLocal8Bit().constData(), 0755), 0);
  const TFileState Before = StateOf(Path);
  const pid_t Child = ::fork();
  ASSERT_GE(Child, 0) << std::strerror(errno);
  if (Child == 0) {
    // 65534 is nobody on Debian. Exit codes: 0 refused and picture kept,
    // 1 loaded, 2 picture changed, 3 could not drop privileges.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0 || ::geteuid() == 0)
      ::_exit(3);
    if (Surface.LoadFromFile(Path))
      ::_exit(1);
    ::_exit(Pixels(Surface) == Earlier ? 0 : 2);
  }
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  ASSERT_TRUE(WIFEXITED(Status)) << "the unprivileged load crashed";
  ASSERT_NE(WEXITSTATUS(Status), 3) << "could not drop privileges to test the permission";
  EXPECT_EQ(WEXITSTATUS(Status), 0) << (WEXITSTATUS(Status) == 1 ? "loaded an unreadable file" : "picture changed");
  EXPECT_TRUE(StateOf(Path) == Before);
  TGroupFigures& F = Figures["no read permission (as nobody)"];
  (WEXITSTATUS(Status) == 1 ? F.Loaded : F.Refused)++;
  F.Slowest = QFileInfo(Path).fileName();
}

}  // namespace
