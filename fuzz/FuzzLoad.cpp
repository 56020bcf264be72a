// LoadFromFile on arbitrary bytes. Each input is written to one scratch
// file and loaded onto a surface that already holds a picture: the load
// either gives a sane surface whose every pixel can be read, or is refused
// and leaves the picture exactly as it was. The file is never changed.
#include "render/uBitmap.h"

#include <QByteArray>
#include <QFile>
#include <QtGlobal>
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

  if (B.LoadFromFile(QString::fromStdString(ScratchFile))) {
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
