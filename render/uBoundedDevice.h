#pragma once
// A read-only view of the first Limit bytes of an open file: reading stops
// there as at the end of the file, however long the file is or grows while
// it is read.

#include <QFile>
#include <QIODevice>
#include <cstdint>

class TBoundedDevice : public QIODevice {
public:
  // File must stay open and outlive this device.
  TBoundedDevice(QFile& File, int64_t Limit);

  bool open(OpenMode Mode) override;  // ReadOnly only
  bool isSequential() const override { return false; }
  qint64 size() const override;

protected:
  qint64 readData(char* Data, qint64 MaxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  QFile& FFile;
  int64_t FLimit;
};
