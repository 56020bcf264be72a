#include "render/uBmpHeader.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int64_t FileHeaderSize = 14;
constexpr int64_t CoreHeaderSize = 12;  // the oldest info header: 16-bit sizes, no compression field
constexpr int64_t LargestColourTable = 256 * 4;
constexpr int64_t LargestMasks = 4 * 4;  // bit fields after a short info header

enum : uint32_t { CompressionNone = 0, CompressionRle8 = 1, CompressionRle4 = 2, CompressionBitFields = 3,
                  CompressionAlphaBitFields = 6 };

// The bytes the headers are read from; what the file lacks reads as 0.
using THeaderBytes = std::array<uint8_t, 34>;

uint32_t Little32(const THeaderBytes& Bytes, size_t At) {
  return uint32_t(Bytes[At]) | uint32_t(Bytes[At + 1]) << 8 | uint32_t(Bytes[At + 2]) << 16 |
         uint32_t(Bytes[At + 3]) << 24;
}

uint16_t Little16(const THeaderBytes& Bytes, size_t At) { return uint16_t(Bytes[At] | Bytes[At + 1] << 8); }

bool Uncompressed(uint32_t Compression) {
  return Compression == CompressionNone || Compression == CompressionBitFields ||
         Compression == CompressionAlphaBitFields;
}

bool RunLength(uint32_t Compression) {
  return Compression == CompressionRle8 || Compression == CompressionRle4;
}

// Sizes far past any the loader accepts are clamped, so the sums below
// cannot overflow whatever a header says.
constexpr int64_t LargestSide = int64_t(1) << 20;
constexpr int64_t LargestBitCount = 64;

int64_t Width(const TBmpHeader& Header) { return std::clamp<int64_t>(Header.Width, 0, LargestSide); }
int64_t Height(const TBmpHeader& Header) { return std::clamp<int64_t>(Header.Height, 0, LargestSide); }
int64_t Bits(const TBmpHeader& Header) { return std::clamp<int64_t>(Header.BitCount, 0, LargestBitCount); }

int64_t PaddedRowBytes(const TBmpHeader& Header) { return (Width(Header) * Bits(Header) + 31) / 32 * 4; }

}  // namespace

std::optional<TBmpHeader> ReadBmpHeader(const QByteArray& Bytes) {
  THeaderBytes Start{};
  std::memcpy(Start.data(), Bytes.constData(), std::min(Start.size(), size_t(std::max<qsizetype>(Bytes.size(), 0))));
  if (Bytes.size() < FileHeaderSize + CoreHeaderSize || Start[0] != 'B' || Start[1] != 'M')
    return std::nullopt;
  TBmpHeader Header;
  Header.DataOffset = Little32(Start, 10);
  Header.InfoSize = Little32(Start, 14);
  if (Header.InfoSize == CoreHeaderSize) {
    Header.Width = Little16(Start, 18);
    Header.Height = Little16(Start, 20);
    Header.BitCount = Little16(Start, 24);
    return Header;
  }
  if (Header.InfoSize < 20 || Bytes.size() < FileHeaderSize + 20)
    return std::nullopt;
  Header.Width = static_cast<int32_t>(Little32(Start, 18));
  Header.Height = std::abs(int64_t{static_cast<int32_t>(Little32(Start, 22))});
  Header.BitCount = Little16(Start, 28);
  Header.Compression = Little32(Start, 30);
  return Header;
}

int64_t BmpLeastFileSize(const TBmpHeader& Header) {
  if (Width(Header) == 0 || Height(Header) == 0)
    return 0;
  // The pixels cannot start before the end of the info header, whatever the
  // offset says; the colour table and masks may lie between.
  const int64_t PixelStart = std::max(FileHeaderSize + Header.InfoSize, Header.DataOffset);
  if (Uncompressed(Header.Compression))
    return PixelStart + PaddedRowBytes(Header) * Height(Header);
  if (RunLength(Header.Compression))
    return PixelStart + 1;
  return 0;
}

int64_t BmpMostBytesRead(const TBmpHeader& Header) {
  int64_t Data = 0;
  if (Uncompressed(Header.Compression)) {
    Data = PaddedRowBytes(Header) * Height(Header);
  } else if (RunLength(Header.Compression)) {
    // Each pixel costs at most 4 bytes (a one-pixel skip is a 4-byte delta;
    // a one-pixel run is 2), each row at most 4 more (a delta down), and the
    // end of the picture 2.
    Data = 4 * (Width(Header) * Height(Header) + Height(Header)) + 2;
  } else {
    return -1;  // a compression the decoder refuses: no bound of our own
  }
  const int64_t HeadersEnd = FileHeaderSize + Header.InfoSize + LargestMasks + LargestColourTable;
  return std::max(HeadersEnd, Header.DataOffset) + Data;
}
