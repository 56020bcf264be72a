#include "render/uBoundedDevice.h"

#include <algorithm>

TBoundedDevice::TBoundedDevice(QFile& File, int64_t Limit) : FFile(File), FLimit(std::max<int64_t>(Limit, 0)) {}

bool TBoundedDevice::open(OpenMode Mode) {
  // Unbuffered: pos() is then always where the next readData starts, so the
  // file is positioned from it and no read-ahead passes the limit.
  if ((Mode & QIODevice::ReadWrite) != QIODevice::ReadOnly)
    return false;
  return QIODevice::open(Mode | QIODevice::Unbuffered);
}

qint64 TBoundedDevice::size() const { return std::min<qint64>(FLimit, FFile.size()); }

qint64 TBoundedDevice::readData(char* Data, qint64 MaxSize) {
  const qint64 At = pos();
  const qint64 Count = std::min<qint64>(MaxSize, FLimit - At);
  if (Count <= 0)
    return 0;  // the end, as far as the reader is concerned
  if (FFile.pos() != At && !FFile.seek(At))
    return -1;
  return FFile.read(Data, Count);
}
