// LoadFromFile on arbitrary bytes. Each input is written to one scratch
// file and loaded onto a surface that already holds a picture: the load
// either gives a sane surface whose every pixel can be read, or is refused
// and leaves the picture exactly as it was. The file is never changed.
#include "render/uBitmap.h"

#include <QByteArray>
#include <QFile>
#include <QtGlobal>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string ScratchFile;

// Qt explains every refusal on stderr; at thousands of inputs a second
// that drowns the fuzzer's own report.
void Silent(QtMsgType, const QMessageLogContext&, const QString&) {}

void RemoveScratchFile() {
  if (!ScratchFile.empty())
    ::unlink(ScratchFile.c_str());
}

[[noreturn]] void Fail(const char* What) {
  std::fprintf(stderr, "fuzz-load: %s\n", What);
  std::abort();
}

bool WriteAll(const uint8_t* Data, size_t Size) {
  FILE* File = std::fopen(ScratchFile.c_str(), "wb");
  if (File == nullptr)
    return false;
  const bool Written = Size == 0 || std::fwrite(Data, 1, Size, File) == Size;
  return std::fclose(File) == 0 && Written;
}

// A recognisable 3 x 2 picture to load over.
void Paint(THogeBitmap& B) {
  if (!B.SetSize(3, 2))
    Fail("SetSize(3, 2) failed");
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 3; ++c)
      B.Rows()[r][c] = 0x00102030u * uint32_t(r * 3 + c + 1);
}

std::vector<uint32_t> Pixels(const THogeBitmap& B) {
  std::vector<uint32_t> P;
  for (int32_t r = 0; r < B.Height(); ++r)
    P.insert(P.end(), B.Rows()[r], B.Rows()[r] + B.Width());
  return P;
}

void CheckLoaded(const THogeBitmap& B) {
  if (!THogeBitmap::SizeAllowed(B.Width(), B.Height()))
    Fail("loaded surface has a size outside the limits");
  if (B.Bitmap().width() != B.Width() || B.Bitmap().height() != B.Height())
    Fail("loaded surface and its image disagree on the size");
  uint32_t Fourth = 0;
  for (int32_t r = 0; r < B.Height(); ++r) {
    if (B.Rows()[r] != reinterpret_cast<const uint32_t*>(B.Bitmap().constScanLine(r)))
      Fail("row table does not point into the image");
    for (int32_t c = 0; c < B.Width(); ++c)
      Fourth |= B.Rows()[r][c] >> 24;  // reads every pixel: ASan sees a short row
  }
  if (Fourth != 0)
    Fail("loaded pixel with a non-zero fourth byte");
}

// Qt's decoder is not instrumented, so to the fuzzer every header would
// look alike and it would keep few of the seeds. libFuzzer also counts the
// bytes of this section as coverage: one counter per kind of file (header
// size, bit depth, compression, outcome and size class) keeps a varied
// corpus and rewards mutations that reach a new kind.
constexpr size_t KindCounters = 4096;
__attribute__((section("__libfuzzer_extra_counters"), used)) uint8_t FileKinds[KindCounters];

uint32_t LittleEndian(const uint8_t* Data, size_t Size, size_t At, size_t Bytes) {
  uint32_t Value = 0;
  for (size_t i = 0; i < Bytes && At + i < Size; ++i)
    Value |= uint32_t(Data[At + i]) << (8 * i);
  return Value;
}

void CountKind(const uint8_t* Data, size_t Size, const THogeBitmap& B, bool Loaded) {
  const uint32_t HeaderSize = LittleEndian(Data, Size, 14, 4);
  const uint32_t Bits = LittleEndian(Data, Size, HeaderSize == 12 ? 24 : 28, 2);
  const uint32_t Compression = HeaderSize == 12 ? 0 : LittleEndian(Data, Size, 30, 4);
  uint32_t Kind = (HeaderSize & 0xFF) * 31 + (Bits & 0x7F);
  Kind = Kind * 17 + (Compression & 0xF);
  Kind = Kind * 2 + (Loaded ? 1 : 0);
  if (Loaded)
    Kind = Kind * 8 + uint32_t(std::bit_width(uint32_t(B.Width()) * uint32_t(B.Height())) / 4);
  FileKinds[Kind % KindCounters]++;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qInstallMessageHandler(Silent);
  const char* Dir = std::getenv("TMPDIR");
  std::string Pattern = std::string(Dir != nullptr && *Dir != '\0' ? Dir : "/tmp") + "/fuzz-load-XXXXXX";
  const int Fd = ::mkstemp(Pattern.data());
  if (Fd < 0)
    Fail("cannot create the scratch file");
  ::close(Fd);
  ScratchFile = Pattern;
  std::atexit(RemoveScratchFile);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (!WriteAll(Data, Size))
    Fail("cannot write the scratch file");

  THogeBitmap B;
  Paint(B);
  const std::vector<uint32_t> Before = Pixels(B);
  uint32_t* const FirstRow = B.Rows()[0];

  const bool Loaded = B.LoadFromFile(QString::fromStdString(ScratchFile));
  CountKind(Data, Size, B, Loaded);
  if (Loaded) {
    CheckLoaded(B);
  } else if (B.Width() != 3 || B.Height() != 2 || B.Rows()[0] != FirstRow || Pixels(B) != Before) {
    Fail("a refused file changed the earlier picture");
  }

  QFile File(QString::fromStdString(ScratchFile));
  if (!File.open(QIODevice::ReadOnly))
    Fail("cannot read the scratch file back");
  const QByteArray After = File.readAll();
  if (size_t(After.size()) != Size || (Size != 0 && std::memcmp(After.constData(), Data, Size) != 0))
    Fail("loading changed the file");
  return 0;
}
