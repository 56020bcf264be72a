// What one load may cost, whatever the file claims: every picture buffer of
// the load together stays within the surface's 256 MiB (measured in a child
// process, one load each), and the decoder reads no further than a valid
// file of the announced size can need, however much longer the file is.
//
// Prints one figures line per case (peak, bytes read, time); only the peak
// and the bytes read are checked, never the time.
#include "render/uBitmap.h"
#include "tests/support/ProcessMemory.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define COREBOUNCE_HEAP_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define COREBOUNCE_HEAP_HOOKS 1
#endif
#endif

#ifdef COREBOUNCE_HEAP_HOOKS
#include <atomic>
// From the sanitizers' allocator interface (GCC ships the runtime but not
// this header).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*Malloc)(const volatile void*, size_t),
                                              void (*Free)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* Pointer);
}
#endif

namespace {

constexpr int64_t MiB = 1024 * 1024;
constexpr int64_t Cap = THogeBitmap::MaxPixels * 4;
// The row table, the decoder's row buffer and the colour table come on top
// of the picture itself.
constexpr int64_t Allowance = 8 * MiB;

// ---- Writing test files -------------------------------------------------------

enum : uint32_t { Uncompressed = 0, Rle8 = 1 };

// A BMP with a 40-byte info header, Palette colour entries (entry 1 is
// PaletteColour, the rest black) and Data as its pixel data. With Length
// set the file is cut or extended (sparse, all zero) to that length.
QByteArray BmpBytes(int32_t W, int32_t H, uint16_t Bits, uint32_t Compression, int32_t Palette,
                    const QByteArray& Data, uint32_t PaletteColour = 0x00C08040) {
  QByteArray Bytes(54 + Palette * 4, '\0');
  auto Put32 = [&](int At, uint32_t V) { std::memcpy(Bytes.data() + At, &V, 4); };
  auto Put16 = [&](int At, uint16_t V) { std::memcpy(Bytes.data() + At, &V, 2); };
  Bytes[0] = 'B';
  Bytes[1] = 'M';
  Put32(10, uint32_t(Bytes.size()));
  Put32(14, 40);
  Put32(18, uint32_t(W));
  Put32(22, uint32_t(H));
  Put16(26, 1);
  Put16(28, Bits);
  Put32(30, Compression);
  Put32(46, uint32_t(Palette));
  if (Palette > 1)
    Put32(54 + 4, PaletteColour);
  Bytes += Data;
  Put32(2, uint32_t(Bytes.size()));
  return Bytes;
}

// Writes Bytes, then sets the file's length (a longer file is sparse).
QString WriteFile(const QTemporaryDir& Dir, const QString& Name, const QByteArray& Bytes, int64_t Length = -1) {
  QFile File(Dir.filePath(Name));
  EXPECT_TRUE(File.open(QIODevice::WriteOnly));
  EXPECT_EQ(File.write(Bytes), Bytes.size());
  if (Length >= 0) {
    EXPECT_TRUE(File.resize(Length));
  }
  return File.fileName();
}

// A value of /proc/self/status in bytes.
[[maybe_unused]] int64_t StatusBytes(const char* Name) {
  const int64_t Kb = StatusKb(Name);
  return Kb < 0 ? -1 : Kb * 1024;
}

int64_t BytesRead() {
  std::ifstream Io("/proc/self/io");
  for (std::string Line; std::getline(Io, Line);)
    if (Line.rfind("rchar:", 0) == 0)
      return std::stoll(Line.substr(6));
  return -1;
}

// ---- One load in a child ----------------------------------------------------

#ifdef COREBOUNCE_HEAP_HOOKS
// The sanitizers' shadow memory and quarantine inflate the resident size,
// so their builds count the live heap instead: every malloc and free of the
// process, Qt's included.
std::atomic<int64_t> LiveHeap{0};
std::atomic<int64_t> PeakHeap{0};

void OnMalloc(const volatile void*, size_t Size) {
  const int64_t Now = LiveHeap.fetch_add(int64_t(Size)) + int64_t(Size);
  int64_t Peak = PeakHeap.load();
  while (Now > Peak && !PeakHeap.compare_exchange_weak(Peak, Now)) {
  }
}

void OnFree(const volatile void* Pointer) {
  LiveHeap.fetch_sub(int64_t(__sanitizer_get_allocated_size(Pointer)));
}

constexpr const char* Measured = "live heap";
#else
constexpr const char* Measured = "resident size";
#endif

struct TLoadCost {
  bool Measured = false;  // false: the child could not measure (reason in Failure)
  bool Loaded = false;
  int64_t Peak = 0;       // above what the child held before the load
  double Ms = 0;
  std::string Failure;
};

// What the child writes back through its pipe.
struct TChildReport {
  int32_t Measured = 0, Loaded = 0;
  int64_t Peak = 0;
  double Ms = 0;
};

// Loads Path once in a child process and reports the peak it reached.
TLoadCost LoadInChild(const QString& Path) {
  int Pipe[2];
  if (::pipe(Pipe) != 0)
    return {false, false, 0, 0, "no pipe"};
  const pid_t Child = ::fork();
  if (Child < 0)
    return {false, false, 0, 0, "no fork"};
  if (Child == 0) {
    ::close(Pipe[0]);
    TChildReport Result;
    THogeBitmap Surface;
#ifdef COREBOUNCE_HEAP_HOOKS
    __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
    const int64_t Before = 0;
    Result.Measured = 1;
#else
    ResetPeak();
    const int64_t Before = StatusBytes("VmRSS");
    Result.Measured = StatusBytes("VmHWM") <= Before + MiB;
#endif
    const auto Start = std::chrono::steady_clock::now();
    Result.Loaded = Surface.LoadFromFile(Path);
    Result.Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
#ifdef COREBOUNCE_HEAP_HOOKS
    Result.Peak = PeakHeap.load() - Before;
#else
    Result.Peak = StatusBytes("VmHWM") - Before;
#endif
    [[maybe_unused]] const ssize_t Written = ::write(Pipe[1], &Result, sizeof Result);
    ::_exit(0);
  }
  ::close(Pipe[1]);
  TChildReport Result;
  const bool Got = ::read(Pipe[0], &Result, sizeof Result) == ssize_t(sizeof Result);
  ::close(Pipe[0]);
  int Status = 0;
  ::waitpid(Child, &Status, 0);
  if (!Got || !WIFEXITED(Status))
    return {false, false, 0, 0, "the child died during the load"};
  if (!Result.Measured)
    return {false, false, 0, 0, "the peak resident size cannot be reset here (/proc/self/clear_refs)"};
  return {true, Result.Loaded != 0, Result.Peak, Result.Ms, {}};
}

// ---- Peak of one load -------------------------------------------------------

constexpr int32_t Side = 8192;

struct TPeakCase {
  const char* Name;
  std::function<QString(const QTemporaryDir&)> Write;
  bool Loads;
};

void PrintTo(const TPeakCase& Case, std::ostream* Out) { *Out << Case.Name; }

class LoadPeak : public ::testing::TestWithParam<TPeakCase> {};

TEST_P(LoadPeak, StaysWithinTheCapWithDecodedAndConvertedPicturesCountedTogether) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Path = GetParam().Write(Dir);
  const TLoadCost Cost = LoadInChild(Path);
  if (!Cost.Measured)
    GTEST_SKIP() << Cost.Failure;
  std::printf("[ figures ] load %s: %s, peak %s +%.1f MiB, %.1f ms\n", GetParam().Name,
              Cost.Loaded ? "loaded" : "refused", Measured, double(Cost.Peak) / MiB, Cost.Ms);
  EXPECT_EQ(Cost.Loaded, GetParam().Loads);
  // What cannot load is refused before the picture is allocated.
  const int64_t Most = GetParam().Loads ? Cap + Allowance : Allowance;
  EXPECT_LE(Cost.Peak, Most) << Measured << " peaked at " << Cost.Peak / MiB << " MiB";
}

int64_t Stride(int32_t W, int32_t Bits) { return (int64_t(W) * Bits + 31) / 32 * 4; }

INSTANTIATE_TEST_SUITE_P(
    HostileSizes, LoadPeak,
    ::testing::Values(
        // Full length but sparse: every pixel black, nothing on disk.
        TPeakCase{"32-bit 8192x8192, full length",
                  [](const QTemporaryDir& D) {
                    return WriteFile(D, "rgb32.bmp", BmpBytes(Side, Side, 32, Uncompressed, 0, {}),
                                     54 + Stride(Side, 32) * Side);
                  },
                  true},
        TPeakCase{"24-bit 8192x8192, full length",
                  [](const QTemporaryDir& D) {
                    return WriteFile(D, "rgb24.bmp", BmpBytes(Side, Side, 24, Uncompressed, 0, {}),
                                     54 + Stride(Side, 24) * Side);
                  },
                  true},
        // Headers alone: no room for the pixels they announce.
        TPeakCase{"16-bit 8192x8192, 54-byte header",
                  [](const QTemporaryDir& D) { return WriteFile(D, "h16.bmp", BmpBytes(Side, Side, 16, Uncompressed, 0, {})); },
                  false},
        TPeakCase{"24-bit 8192x8192, 54-byte header",
                  [](const QTemporaryDir& D) { return WriteFile(D, "h24.bmp", BmpBytes(Side, Side, 24, Uncompressed, 0, {})); },
                  false},
        TPeakCase{"32-bit 8192x8192, 54-byte header",
                  [](const QTemporaryDir& D) { return WriteFile(D, "h32.bmp", BmpBytes(Side, Side, 32, Uncompressed, 0, {})); },
                  false},
        // A valid run-length file (end of picture at once) whose 8-bit
        // picture and 32-bit conversion would be 320 MiB together.
        TPeakCase{"RLE8 8192x8192, 1,080 bytes",
                  [](const QTemporaryDir& D) {
                    return WriteFile(D, "rle8.bmp", BmpBytes(Side, Side, 8, Rle8, 256, QByteArray("\0\1", 2)));
                  },
                  false},
        // The same at 7000 x 7000: 47 + 187 MiB, within the cap.
        TPeakCase{"RLE8 7000x7000, 1,080 bytes",
                  [](const QTemporaryDir& D) {
                    return WriteFile(D, "rle8-7000.bmp", BmpBytes(7000, 7000, 8, Rle8, 256, QByteArray("\0\1", 2)));
                  },
                  true}),
    [](const auto& Info) {
      std::string Name;
      for (const char* c = Info.param.Name; *c != '\0'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
          Name += *c;
      return Name;
    });

// ---- Bytes read from a run-length file ---------------------------------------

// A W x H picture (W < 256) of palette entry 1 in 8-bit runs, one per row.
QByteArray RowRuns(int32_t W, int32_t H) {
  QByteArray Runs;
  for (int32_t y = 0; y < H; ++y) {
    Runs += char(W);
    Runs += '\x01';
    Runs += QByteArray("\0\0", 2);  // end of line
  }
  return Runs;
}

const QByteArray EndOfPicture("\0\1", 2);
const QByteArray DoNothing("\0\2\0\0", 4);  // a move by 0 columns and 0 rows

// The longest stream a valid W x H picture can have: every pixel but the
// last skipped one by one (a 4-byte move each), the last set by a one-pixel
// run, an end of line after each row.
QByteArray LongestValidStream(int32_t W, int32_t H) {
  QByteArray Stream;
  const QByteArray Skip("\0\2\1\0", 4);
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x + 1 < W; ++x)
      Stream += Skip;
    Stream += y + 1 == H ? QByteArray("\1\1", 2) : QByteArray("\0\0", 2);
  }
  return Stream + EndOfPicture;
}

struct TStreamCase {
  const char* Name;
  int32_t W, H;
  std::function<QString(const QTemporaryDir&)> Write;
  int32_t LastX, LastY;  // a pixel the stream sets, the last one it reaches (top row 0)
};

void PrintTo(const TStreamCase& Case, std::ostream* Out) { *Out << Case.Name; }

class RunLengthRead : public ::testing::TestWithParam<TStreamCase> {};

TEST_P(RunLengthRead, StopsWhereAValidStreamForTheSizeMustEndAndKeepsEveryPixelOfOne) {
  const TStreamCase& Case = GetParam();
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Path = Case.Write(Dir);
  const int64_t FileSize = QFile(Path).size();
  THogeBitmap Surface;
  const int64_t ReadBefore = BytesRead();
  const auto Start = std::chrono::steady_clock::now();
  ASSERT_TRUE(Surface.LoadFromFile(Path));
  const double Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
  const int64_t Read = BytesRead() - ReadBefore;
  std::printf("[ figures ] load %s: %lld of %lld bytes read, %.1f ms\n", Case.Name, static_cast<long long>(Read),
              static_cast<long long>(FileSize), Ms);
  ASSERT_EQ(Surface.Width(), Case.W);
  ASSERT_EQ(Surface.Height(), Case.H);
  EXPECT_EQ(Surface.Rows()[Case.LastY][Case.LastX], 0x00C08040u) << "the stream's last pixel was cut off";
  // The headers, the largest colour table and 4 bytes per pixel and row,
  // with room for the file's read-ahead and this test's own reads of /proc.
  const int64_t MostValid = 54 + 16 + 1024 + 4 * (int64_t(Case.W) * Case.H + Case.H) + 2;
  EXPECT_LE(Read, MostValid + 256 * 1024) << "read " << Read << " bytes of a " << FileSize << "-byte file";
}

INSTANTIATE_TEST_SUITE_P(
    Streams, RunLengthRead,
    ::testing::Values(
        TStreamCase{"64x64 RLE8 padded with 256 MiB of do-nothing codes", 64, 64,
                    [](const QTemporaryDir& D) {
                      QByteArray Padding;
                      Padding.reserve(int(MiB));
                      while (Padding.size() < MiB)
                        Padding += DoNothing;
                      QByteArray Head = BmpBytes(64, 64, 8, Rle8, 256, RowRuns(64, 64).chopped(2));
                      QFile File(D.filePath("padded.bmp"));
                      EXPECT_TRUE(File.open(QIODevice::WriteOnly));
                      File.write(Head);
                      for (int i = 0; i < 256; ++i)
                        File.write(Padding);
                      File.write(EndOfPicture);
                      return File.fileName();
                    },
                    63, 0},
        TStreamCase{"64x64 RLE8, the longest valid stream", 64, 64,
                    [](const QTemporaryDir& D) {
                      return WriteFile(D, "longest.bmp", BmpBytes(64, 64, 8, Rle8, 256, LongestValidStream(64, 64)));
                    },
                    63, 0}),
    [](const auto& Info) { return std::string(Info.index == 0 ? "Padded" : "LongestValid"); });

}  // namespace
