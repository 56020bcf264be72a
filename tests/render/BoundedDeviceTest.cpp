// The loader's view of the first bytes of a file: reading ends at the limit
// or at the file's end, whichever comes first, also when the file grows
// while it is read, and peeking or seeking back reads the same bytes again.
#include "render/uBoundedDevice.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

QByteArray Counting(int Size) {
  QByteArray Bytes(Size, '\0');
  for (int i = 0; i < Size; ++i)
    Bytes[i] = char(i * 7 + 1);
  return Bytes;
}

struct TLimitCase {
  int FileSize;
  int64_t Limit;
  int Grown;  // bytes appended once the device is open
  int Expected;
};

class BoundedDeviceLimit : public ::testing::TestWithParam<TLimitCase> {};

TEST_P(BoundedDeviceLimit, ReadsUpToTheLimitOrTheEndNeverWhatWasAppended) {
  const TLimitCase& Case = GetParam();
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  QFile Writer(Dir.filePath("f.bin"));
  ASSERT_TRUE(Writer.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
  const QByteArray Bytes = Counting(Case.FileSize + Case.Grown);
  Writer.write(Bytes.left(Case.FileSize));
  QFile File(Writer.fileName());
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  TBoundedDevice Device(File, Case.Limit);
  ASSERT_TRUE(Device.open(QIODevice::ReadOnly));
  Writer.write(Bytes.mid(Case.FileSize));
  const QByteArray Read = Device.readAll();
  EXPECT_EQ(Read, Bytes.left(Case.Expected));
  EXPECT_TRUE(Device.atEnd());
}

INSTANTIATE_TEST_SUITE_P(Limits, BoundedDeviceLimit,
                         ::testing::Values(TLimitCase{100000, 40000, 0, 40000},  // beyond one read block
                                           TLimitCase{1000, 1000, 0, 1000},
                                           TLimitCase{1000, 5000, 0, 1000},
                                           TLimitCase{1000, 1000, 70000, 1000},  // grew after the open
                                           TLimitCase{1000, 0, 0, 0},
                                           TLimitCase{1000, -5, 0, 0}));

TEST(BoundedDevice, PeekAndSeekBackReadTheSameBytesAgain) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QByteArray Bytes = Counting(3000);
  QFile Writer(Dir.filePath("f.bin"));
  ASSERT_TRUE(Writer.open(QIODevice::WriteOnly));
  Writer.write(Bytes);
  Writer.close();
  QFile File(Writer.fileName());
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  TBoundedDevice Device(File, 2000);
  ASSERT_TRUE(Device.open(QIODevice::ReadOnly));
  EXPECT_EQ(Device.peek(64), Bytes.left(64));
  EXPECT_EQ(Device.read(100), Bytes.left(100));
  ASSERT_TRUE(Device.seek(1990));
  EXPECT_EQ(Device.read(100), Bytes.mid(1990, 10));
  ASSERT_TRUE(Device.seek(10));
  EXPECT_EQ(Device.peek(5), Bytes.mid(10, 5));
  EXPECT_EQ(Device.read(5), Bytes.mid(10, 5));
  EXPECT_FALSE(TBoundedDevice(File, 10).open(QIODevice::ReadWrite));
}

}  // namespace
