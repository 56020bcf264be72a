#pragma once
// THogeBitmap: a 32-bit pixel surface with a table of row addresses; the
// render target and the sprite images alike.
//
// Pixels are uint32_t in QImage::Format_RGB32 memory order B, G, R, X. The
// kernels treat X like the other bytes. After LoadFromFile X is 0, so a
// pixel's value is exactly its colour, black is 0, and adding a black source
// pixel leaves the destination unchanged byte for byte. Qt ignores X when it
// paints a Format_RGB32 image.

#include <QImage>
#include <QString>
#include <cstdint>
#include <vector>

class THogeBitmap {
public:
  // Each side must be 1 .. MaxSide and the area at most MaxPixels: far
  // beyond any sprite or target, and small enough that a hostile file header
  // cannot make us allocate more than 256 MiB. A load keeps every picture
  // buffer it needs within those 256 MiB together, so a picture that must
  // be converted from fewer bits per pixel is refused somewhat smaller.
  static constexpr int32_t MaxSide = 32767;
  static constexpr int64_t MaxPixels = int64_t(1) << 26;  // 64 Mi pixels = 256 MiB

  THogeBitmap();  // 16 x 16, black
  virtual ~THogeBitmap();
  THogeBitmap(const THogeBitmap&) = delete;
  THogeBitmap& operator=(const THogeBitmap&) = delete;

  // New black surface of W x H; false (surface unchanged) on a size outside
  // the limits or a failed allocation.
  bool SetSize(int32_t W, int32_t H);
  void UpdateRows();
  // Loads a BMP file; false (surface unchanged) on any failure, and on a
  // file too short for the pixels its header announces from the pixel
  // offset it gives (an offset past the end included). Reads no further
  // than the file's size when opened, nor than the pixel data of a valid
  // file of the announced size can take.
  bool LoadFromFile(const QString& FileName);

  void FillRows(uint32_t Color, int32_t FirstRow, int32_t EndRow);
  static void FillRow(uint32_t* Row, int32_t Start, uint32_t Color, int32_t Count);
  // Adds Source (may be null) with its top-left pixel at (X, Y), limited to
  // rows ClipTop .. ClipBottom-1. Source must not be this surface.
  void DrawAdd(int32_t X, int32_t Y, const THogeBitmap* Source, int32_t ClipTop, int32_t ClipBottom);
  static void AddRow(uint32_t* Row, int32_t Start, int32_t SourceStart, const uint32_t* SourceRow, int32_t Count);

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  uint32_t* const* Rows() const { return FRows.data(); }  // Rows()[r] = row r, top first
  // For presentation only. The rows point into this image's pixels, so never
  // write through a copy of it.
  const QImage& Bitmap() const { return FBitmap; }

  static bool SizeAllowed(int64_t W, int64_t H);

private:
  void Adopt(QImage& Image, std::vector<uint32_t*>& Rows) noexcept;

  QImage FBitmap;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  std::vector<uint32_t*> FRows;
};
