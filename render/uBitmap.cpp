#include "render/uBitmap.h"

#include "render/uAddClip.h"
#include "render/uBmpHeader.h"
#include "render/uBoundedDevice.h"
#include "render/uKernels.h"

#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t ColourMask = 0x00FFFFFFu;  // clears the fourth byte

// Row addresses of Image, top row first. May throw std::bad_alloc.
std::vector<uint32_t*> RowTable(QImage& Image) {
  std::vector<uint32_t*> Rows(size_t(Image.height()));
  for (int r = 0; r < Image.height(); ++r)
    Rows[size_t(r)] = reinterpret_cast<uint32_t*>(Image.scanLine(r));
  return Rows;
}

// All bits zero: black with a zero fourth byte, or colour index 0.
// (QImage::fill would set the fourth byte of Format_RGB32 to 0xFF.)
void ClearPixels(QImage& Image) { std::memset(Image.bits(), 0, size_t(Image.sizeInBytes())); }

// Pixels start on a cache-line boundary: a 32-byte load from a sprite row
// that straddles two lines costs the kernels about a sixth of their speed,
// and malloc only promises 16 bytes. Rows stay Width * 4 bytes apart, so
// sprite and target rows 64 pixels wide (or a multiple of 16) all start on
// a line.
constexpr size_t PixelAlignment = 64;

void FreePixels(void* Pixels) { std::free(Pixels); }

// A new black Format_RGB32 image, or a null image if it cannot be had.
QImage BlackImage(int32_t W, int32_t H) {
  const size_t Bytes = size_t(W) * size_t(H) * 4;
  const size_t Rounded = (Bytes + PixelAlignment - 1) / PixelAlignment * PixelAlignment;
  auto* Pixels = static_cast<uchar*>(std::aligned_alloc(PixelAlignment, Rounded));
  if (Pixels == nullptr)
    return {};
  std::memset(Pixels, 0, Rounded);
  QImage Image(Pixels, W, H, qsizetype(W) * 4, QImage::Format_RGB32, FreePixels, Pixels);
  if (Image.isNull())
    FreePixels(Pixels);
  return Image;
}

// Opens FileName for reading if it is a regular file. The check is made on
// the open descriptor, and the open itself never blocks, so a FIFO or device
// put in the file's place (even between a check and the open) is refused
// rather than waited on or read without end.
bool OpenRegularFile(const QString& FileName, QFile& File) {
  const int Fd = ::open(QFile::encodeName(FileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0)
    return false;
  struct stat Status {};
  if (::fstat(Fd, &Status) != 0 || !S_ISREG(Status.st_mode) ||
      !File.open(Fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(Fd);
    return false;
  }
  return true;
}

// Every picture buffer of one load together stays within this: the decoded
// picture and, where it is not 32-bit, its conversion; then the 32-bit
// picture and its copy onto cache lines.
constexpr int64_t LoadBudget = THogeBitmap::MaxPixels * 4;

int64_t ImageBytes(const QSize& Size, QImage::Format Format) {
  const int64_t Depth = QImage::toPixelFormat(Format).bitsPerPixel();
  return (int64_t(Size.width()) * Depth + 31) / 32 * 4 * Size.height();
}

// 32-bit pictures whose fourth byte is padding or alpha: only the colour is
// kept, so they become Format_RGB32 where they lie.
bool ConvertedInPlace(QImage::Format Format) {
  return Format == QImage::Format_RGB32 || Format == QImage::Format_ARGB32;
}

// Format_RGB32 with a zero fourth byte, or a null image. Decoded must have
// no other owner: writing to a shared picture would copy all of it.
QImage ColourOnly(QImage Decoded) {
  QImage Result;
  if (ConvertedInPlace(Decoded.format())) {
    if (!Decoded.isDetached() || !Decoded.reinterpretAsFormat(QImage::Format_RGB32))
      return {};
    Result.swap(Decoded);
  } else {
    Result = Decoded.convertToFormat(QImage::Format_RGB32);
    Decoded = QImage();
  }
  if (Result.isNull() || !Result.isDetached())
    return {};
  for (int r = 0; r < Result.height(); ++r) {
    auto* Row = reinterpret_cast<uint32_t*>(Result.scanLine(r));  // sole owner: no copy
    for (int x = 0; x < Result.width(); ++x)
      Row[x] &= ColourMask;
  }
  return Result;
}

bool OnCacheLine(const uchar* Pixels) { return reinterpret_cast<uintptr_t>(Pixels) % PixelAlignment == 0; }

// The picture on pixels of BlackImage's alignment, where a copy fits the
// load's budget beside it; a bigger one stays where it is (the kernels take
// any alignment, only more slowly).
QImage OnCacheLines(QImage Image) {
  if (Image.isNull() || OnCacheLine(Image.constBits()) || 2 * int64_t(Image.sizeInBytes()) > LoadBudget)
    return Image;
  QImage Aligned = BlackImage(Image.width(), Image.height());
  if (Aligned.isNull())
    return Image;
  const size_t RowBytes = size_t(Image.width()) * 4;
  for (int r = 0; r < Image.height(); ++r)
    std::memcpy(Aligned.scanLine(r), Image.constScanLine(r), RowBytes);
  return Aligned;
}

// Decodes a BMP file into Format_RGB32 with a zero fourth byte. Returns a
// null image on any failure.
QImage DecodeBmp(const QString& FileName) {
  QFile File;
  if (!OpenRegularFile(FileName, File))
    return {};

  // The headers decide, before anything is allocated, whether the file can
  // be what it claims, and how far the decoder may read: never past the
  // size the file had when it was opened, nor past what a valid file of the
  // announced size can need.
  const int64_t FileSize = File.size();
  const std::optional<TBmpHeader> Header = ReadBmpHeader(File.peek(64));
  if (!Header || FileSize < BmpLeastFileSize(*Header))
    return {};
  const int64_t Most = BmpMostBytesRead(*Header);
  TBoundedDevice Bounded(File, Most < 0 ? FileSize : std::min(FileSize, Most));
  if (!Bounded.open(QIODevice::ReadOnly))
    return {};

  // Only Qt's BMP handler sees the file, whatever its name or content.
  QImageReader Reader(&Bounded, "bmp");
  Reader.setAutoDetectImageFormat(false);
  Reader.setAllocationLimit(int(LoadBudget / (1024 * 1024)));
  if (!Reader.canRead())
    return {};

  // Decode into an image of the announced size and format that is already
  // black: the reader reuses it, and whatever a short or run-length-skipped
  // file leaves unwritten stays black instead of stale heap memory.
  // The header's height is negative for top-down files.
  const QSize Announced = Reader.size();
  const QSize Size(Announced.width(), std::abs(Announced.height()));
  const QImage::Format Format = Reader.imageFormat();
  if (Format == QImage::Format_Invalid || !THogeBitmap::SizeAllowed(Size.width(), Size.height()))
    return {};
  const int64_t Converted = ConvertedInPlace(Format) ? 0 : ImageBytes(Size, QImage::Format_RGB32);
  if (ImageBytes(Size, Format) + Converted > LoadBudget)
    return {};
  QImage Decoded(Size, Format);
  if (Decoded.isNull())
    return {};
  ClearPixels(Decoded);
  const uchar* Prepared = Decoded.constBits();
  // A reader that allocated its own image instead could hand back unwritten
  // memory, so that is refused too.
  if (!Reader.read(&Decoded) || Decoded.size() != Size || Decoded.constBits() != Prepared)
    return {};
  return OnCacheLines(ColourOnly(std::move(Decoded)));
}

}  // namespace

THogeBitmap::THogeBitmap() {
  if (!SetSize(16, 16))
    throw std::bad_alloc();
}

THogeBitmap::~THogeBitmap() = default;

bool THogeBitmap::SizeAllowed(int64_t W, int64_t H) {
  return W >= 1 && H >= 1 && W <= MaxSide && H <= MaxSide && W * H <= MaxPixels;
}

void THogeBitmap::Adopt(QImage& Image, std::vector<uint32_t*>& Rows) noexcept {
  FBitmap.swap(Image);
  FRows.swap(Rows);
  FWidth = FBitmap.width();
  FHeight = FBitmap.height();
}

bool THogeBitmap::SetSize(int32_t W, int32_t H) {
  if (!SizeAllowed(W, H))
    return false;
  try {
    QImage Image = BlackImage(W, H);
    if (Image.isNull())
      return false;
    std::vector<uint32_t*> Rows = RowTable(Image);
    Adopt(Image, Rows);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void THogeBitmap::UpdateRows() {
  FRows = RowTable(FBitmap);
}

bool THogeBitmap::LoadFromFile(const QString& FileName) {
  try {
    QImage Image = DecodeBmp(FileName);
    if (Image.isNull())
      return false;
    std::vector<uint32_t*> Rows = RowTable(Image);
    Adopt(Image, Rows);
    return true;
  } catch (...) {
    return false;
  }
}

void THogeBitmap::FillRows(uint32_t Color, int32_t FirstRow, int32_t EndRow) {
  FirstRow = std::max(FirstRow, 0);
  EndRow = std::min(EndRow, FHeight);
  if (FirstRow > FHeight - 1 || EndRow < 0)
    return;
  const TFillRowProc Fill = ActiveKernelTable().FillRow;
  for (int32_t r = FirstRow; r < EndRow; ++r)
    Fill(FRows[size_t(r)], Color, FWidth);
}

void THogeBitmap::FillRow(uint32_t* Row, int32_t Start, uint32_t Color, int32_t Count) {
  if (Count < 1)
    return;
  ActiveKernelTable().FillRow(Row + Start, Color, Count);
}

void THogeBitmap::DrawAdd(int32_t X, int32_t Y, const THogeBitmap* Source, int32_t ClipTop,
                          int32_t ClipBottom) {
  if (Source == nullptr)
    return;
  TAddClip Clip;
  if (!ClipAdd(X, Y, Source->FWidth, Source->FHeight, FWidth, FHeight, ClipTop, ClipBottom, Clip))
    return;
  ActiveKernelTable().AddRect(FRows.data() + Clip.Top, Source->FRows.data() + Clip.SourceY, Clip.Left,
                              Clip.SourceX, Clip.Right - Clip.Left, Clip.Bottom - Clip.Top);
}

void THogeBitmap::AddRow(uint32_t* Row, int32_t Start, int32_t SourceStart, const uint32_t* SourceRow,
                         int32_t Count) {
  if (Count < 1)
    return;
  ActiveKernelTable().AddRow(Row + Start, SourceRow + SourceStart, Count);
}
