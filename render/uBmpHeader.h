#pragma once
// What a BMP file's headers announce, read before anything is decoded, and
// the limits that follow from it: how many bytes a valid file of that size
// must at least hold, and how many its pixel data can at most take. The
// loader uses them to refuse a file that cannot be what it claims before it
// allocates the picture, and to stop the decoder reading past what a valid
// file could need (a run-length stream can be padded with do-nothing codes
// without end).

#include <QByteArray>
#include <cstdint>
#include <optional>

struct TBmpHeader {
  int64_t Width = 0;
  int64_t Height = 0;  // rows, whichever way up they are stored
  int32_t BitCount = 0;
  uint32_t Compression = 0;
  int64_t InfoSize = 0;    // size of the info header after the 14-byte file header
  int64_t DataOffset = 0;  // where the file header says the pixels start
};

// Reads the headers from the first bytes of a file (at least 26 for the
// oldest header, 34 for the others); nothing when they are not a BMP's.
std::optional<TBmpHeader> ReadBmpHeader(const QByteArray& Start);

// The fewest bytes a valid file of the header's size holds. Its pixel data
// starts inside the file, at the offset the file header gives (an offset
// inside the headers the decoder ignores, reading on after them); if
// uncompressed, every row is there with its padding, as the decoder reads
// whole rows and leaves one it cannot read black. Run-length data may end
// anywhere after its first byte (a cut stream loads what is there). 0 for
// a picture without pixels or a compression the decoder does not read.
int64_t BmpLeastFileSize(const TBmpHeader& Header);

// The most bytes a decoder may need to read from the start of the file: the
// headers, the largest colour table, and the longest pixel data a valid
// file of the header's size can hold; -1 for a compression the decoder does
// not read.
int64_t BmpMostBytesRead(const TBmpHeader& Header);
