/*
 * Checks the built-in sample sprites as images in memory, as bitmaps and as files on disk. Pixel
 * statistics show that the pictures are distinct, dim and set on black, and the file tests write
 * them to a temporary folder and load them back. The rest covers bad indexes, files that already
 * exist and a folder that cannot be created.
 */
#include "scene/uSampleSprites.h"
#include "render/uBitmap.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace {

struct TPixelStats {
  int Lit = 0;           // pixels that are not black
  int MaxByte = 0;       // brightest colour byte anywhere
  bool CornerBlack = true;
};

// Scans the whole image once. A pixel counts as lit when its brightest channel is above zero, so
// alpha plays no part.
TPixelStats Stats(const QImage& Image) {
  TPixelStats Result;
  for (int Y = 0; Y < Image.height(); ++Y)
    for (int X = 0; X < Image.width(); ++X) {
      const QRgb Pixel = Image.pixel(X, Y);
      const int Max = std::max({qRed(Pixel), qGreen(Pixel), qBlue(Pixel)});
      Result.Lit += Max > 0;
      Result.MaxByte = std::max(Result.MaxByte, Max);
    }
  // The mask drops the alpha byte, which is 0xFF for an opaque pixel and would otherwise make
  // black compare unequal to 0.
  const QRgb Corner = Image.pixel(0, 0) & 0xFFFFFFu;
  Result.CornerBlack = Corner == 0;
  return Result;
}

TEST(SampleSprites, FiveDistinctDimSpritesOnBlack) {
  std::set<QByteArray> Pictures;
  for (int i = 0; i < SampleSpriteCount; ++i) {
    const QImage Image = SampleSprite(i);
    ASSERT_EQ(Image.size(), QSize(64, 64)) << i;
    ASSERT_EQ(Image.format(), QImage::Format_RGB32) << i;
    const TPixelStats S = Stats(Image);
    EXPECT_TRUE(S.CornerBlack) << "sprite " << i << " is not on black";
    EXPECT_GT(S.Lit, 64) << "sprite " << i << " is nearly empty";
    // The bound is 64 * 64 * 3 / 4 + 1 = 3073, so at most 3072 pixels may be lit and at least a
    // quarter stay black.
    EXPECT_LT(S.Lit, 64 * 64 * 3 / 4 + 1) << "sprite " << i << " has no black background";
    // Dim enough that many of them add up without going white at once.
    EXPECT_LE(S.MaxByte, 240) << i;
    // The byte array copies the pixels, so it outlives Image. Equal pictures collapse into one set
    // entry, which makes the final size check a test for duplicates.
    Pictures.insert(QByteArray(reinterpret_cast<const char*>(Image.constBits()),
                               int(Image.sizeInBytes())));
  }
  EXPECT_EQ(Pictures.size(), size_t(SampleSpriteCount));
}

TEST(SampleSprites, BadIndexGivesNothing) {
  EXPECT_TRUE(SampleSprite(-1).isNull());
  EXPECT_TRUE(SampleSprite(SampleSpriteCount).isNull());
  THogeBitmap Bitmap;
  EXPECT_FALSE(LoadSampleSprite(SampleSpriteCount, Bitmap));
  // A refused load must leave the bitmap 16 wide, not the 64 of a sample.
  EXPECT_EQ(Bitmap.Width(), 16);
}

TEST(SampleSprites, SameEveryTime) {
  for (int i = 0; i < SampleSpriteCount; ++i)
    EXPECT_EQ(SampleSprite(i), SampleSprite(i)) << i;
}

// The written files read back through LoadFromFile to exactly the in-memory
// surface the benchmark uses.
TEST(SampleSprites, WrittenFilesLoadBackThroughLoadFromFile) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  // Neither "new" nor "run" exists yet, so writing has to create both levels.
  const QString Folder = Dir.filePath(QStringLiteral("new/run"));
  QString Error;
  ASSERT_TRUE(WriteSampleSprites(Folder, false, &Error)) << qPrintable(Error);
  for (int i = 0; i < SampleSpriteCount; ++i) {
    // The name is spelled out here instead of taken from SampleSpriteFileName, so a changed naming
    // scheme fails the test.
    const QString Path = QDir(Folder).filePath(QStringLiteral("Image%1.bmp").arg(i));
    EXPECT_EQ(SampleSpriteFileName(i), QStringLiteral("Image%1.bmp").arg(i));
    THogeBitmap Loaded;
    ASSERT_TRUE(Loaded.LoadFromFile(Path)) << qPrintable(Path);
    THogeBitmap Expected;
    ASSERT_TRUE(LoadSampleSprite(i, Expected));
    ASSERT_EQ(Loaded.Width(), 64);
    ASSERT_EQ(Loaded.Height(), 64);
    for (int Y = 0; Y < 64; ++Y)
      for (int X = 0; X < 64; ++X)
        ASSERT_EQ(Loaded.Rows()[Y][X], Expected.Rows()[Y][X]) << i << " at " << X << "," << Y;
  }
}

TEST(SampleSprites, ExistingFilesAreKeptUnlessOverwriting) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Mine = Dir.filePath(QStringLiteral("Image2.bmp"));
  {
    // The inner scope closes the file, so its text is on disk before the sprites are written.
    QFile File(Mine);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("the user's own picture");
  }
  QStringList Kept;
  ASSERT_TRUE(WriteSampleSprites(Dir.path(), false, nullptr, &Kept));
  EXPECT_EQ(Kept, QStringList{Mine});
  // sizeof counts the terminating zero, hence the - 1: the text is 22 bytes, and an unchanged size
  // shows that the file was kept.
  EXPECT_EQ(QFileInfo(Mine).size(), qint64(sizeof("the user's own picture") - 1));
  EXPECT_TRUE(QFileInfo::exists(Dir.filePath(QStringLiteral("Image0.bmp"))));

  ASSERT_TRUE(WriteSampleSprites(Dir.path(), true));
  THogeBitmap Loaded;
  // The text is no bitmap, so a successful load proves that it was replaced.
  EXPECT_TRUE(Loaded.LoadFromFile(Mine));
}

TEST(SampleSprites, UnwritableFolderIsReported) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  // A plain file stands where a parent folder is needed. This fails even for root, whom permission
  // bits would not stop.
  const QString File = Dir.filePath(QStringLiteral("plain-file"));
  {
    QFile Plain(File);
    ASSERT_TRUE(Plain.open(QIODevice::WriteOnly));
  }
  QString Error;
  EXPECT_FALSE(WriteSampleSprites(File + QStringLiteral("/sub"), false, &Error));
  EXPECT_FALSE(Error.isEmpty());
}

}  // namespace
