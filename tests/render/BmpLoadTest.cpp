// Loading BMP files: bad input is refused and leaves the surface as it was,
// the good files of the public BMP suite decode to the right picture, and
// decoding never depends on what the heap held before.
//
// The reference picture. The suite draws one picture in many encodings.
// g/rgb24.bmp stores it uncompressed at 8 bits per channel, and its pixel
// array is read here directly by byte offset (no decoding involved), which
// is the independent reference. Each other good file is compared with it,
// with a tolerance only where its bit depth forces one:
//  - 24/32-bit files (any header, bit fields or palette): exact.
//  - 16-bit files: within one quantisation step of the channel's bit count,
//    ceil(255 / (2^bits - 1)): 9 for 5 bits, 5 for 6 bits.
//  - 8-bit colour palettes: within one step of the best evenly spread
//    palette 256 entries allow (a 6 x 6 x 6 cube, levels 51 apart).
//  - Grey palettes: the suite's grey conversion is its own, so each pixel is
//    grey and the mean luma is within one 16-level grey step (17); a flipped
//    or shifted picture is about 45 away.
//  - 1- and 4-bit colour pictures are separate drawings in two and sixteen
//    colours with no full-colour reference; they are checked for their
//    colour count and against each other.
// Files that encode the same data differently (RLE, top-down, OS/2 and
// V4/V5 headers, a palette beside true colour, inverted 1-bit palette)
// must decode identically to their plain sibling, and the narrower pal8w*
// files are exact crops of pal8.
#include "render/uBitmap.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace {

const QString Suite = QStringLiteral(COREBOUNCE_TESTDATA "/bmpsuite");

QString SuiteFile(const QString& Name) { return Suite + "/" + Name; }

struct TPicture {
  int32_t Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
  uint32_t At(int32_t x, int32_t y) const { return Pixels[size_t(y) * size_t(Width) + size_t(x)]; }
  bool operator==(const TPicture&) const = default;
};

TPicture Capture(const THogeBitmap& B) {
  TPicture P{B.Width(), B.Height(), {}};
  for (int32_t r = 0; r < B.Height(); ++r)
    P.Pixels.insert(P.Pixels.end(), B.Rows()[r], B.Rows()[r] + B.Width());
  return P;
}

TPicture Load(const QString& Name) {
  THogeBitmap B;
  EXPECT_TRUE(B.LoadFromFile(SuiteFile(Name))) << Name.toStdString();
  return Capture(B);
}

uint32_t Le32(const QByteArray& Data, int At) {
  uint32_t V = 0;
  if (At + 4 <= Data.size())
    std::memcpy(&V, Data.constData() + At, 4);
  return V;
}
uint16_t Le16(const QByteArray& Data, int At) {
  uint16_t V = 0;
  if (At + 2 <= Data.size())
    std::memcpy(&V, Data.constData() + At, 2);
  return V;
}

// The uncompressed 24-bit file's pixel array, bottom row first, B G R.
TPicture RawRgb24(const QString& Name) {
  QFile File(SuiteFile(Name));
  EXPECT_TRUE(File.open(QIODevice::ReadOnly));
  const QByteArray Data = File.readAll();
  EXPECT_GE(Data.size(), 54);
  EXPECT_TRUE(Data.startsWith("BM"));
  EXPECT_EQ(Le32(Data, 14), 40u);  // BITMAPINFOHEADER
  EXPECT_EQ(Le16(Data, 28), 24u);  // bits per pixel
  EXPECT_EQ(Le32(Data, 30), 0u);   // uncompressed
  TPicture P{int32_t(Le32(Data, 18)), int32_t(Le32(Data, 22)), {}};
  EXPECT_GT(P.Height, 0);  // bottom-up
  const int Offset = int(Le32(Data, 10));
  const int Stride = (P.Width * 3 + 3) & ~3;
  EXPECT_GE(Data.size(), Offset + Stride * P.Height);
  if (P.Width <= 0 || P.Height <= 0 || Data.size() < Offset + Stride * P.Height)
    return {};
  P.Pixels.resize(size_t(P.Width) * size_t(P.Height));
  for (int y = 0; y < P.Height; ++y)
    for (int x = 0; x < P.Width; ++x) {
      const auto* p = reinterpret_cast<const uint8_t*>(Data.constData()) + Offset + (P.Height - 1 - y) * Stride + x * 3;
      P.Pixels[size_t(y) * size_t(P.Width) + size_t(x)] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }
  return P;
}

const TPicture& Reference() {
  static const TPicture R = RawRgb24("g/rgb24.bmp");
  return R;
}

int Channel(uint32_t p, int c) { return int((p >> (8 * c)) & 0xFFu); }
double Luma(uint32_t p) { return 0.299 * Channel(p, 2) + 0.587 * Channel(p, 1) + 0.114 * Channel(p, 0); }

// Largest difference of each channel (blue, green, red) and of the fourth byte.
std::array<int, 4> MaxChannelDifference(const TPicture& A, const TPicture& B) {
  std::array<int, 4> Max{};
  for (size_t i = 0; i < A.Pixels.size(); ++i)
    for (int c = 0; c < 4; ++c)
      Max[size_t(c)] = std::max(Max[size_t(c)], std::abs(Channel(A.Pixels[i], c) - Channel(B.Pixels[i], c)));
  return Max;
}

TEST(BmpReference, PlainFileDecodesToItsPixelArrayWithAZeroFourthByte) {
  ASSERT_EQ(Reference().Width, 127);
  ASSERT_EQ(Reference().Height, 64);
  EXPECT_EQ(Load("g/rgb24.bmp"), Reference());
}

struct TToleranceCase {
  const char* File;
  int Blue, Green, Red;
};

class GoodSuiteFile : public ::testing::TestWithParam<TToleranceCase> {};

TEST_P(GoodSuiteFile, MatchesTheReferenceWithinItsDepthTolerance) {
  const TToleranceCase& C = GetParam();
  const TPicture P = Load(QString("g/") + C.File);
  ASSERT_EQ(P.Width, Reference().Width);
  ASSERT_EQ(P.Height, Reference().Height);
  const auto Max = MaxChannelDifference(P, Reference());
  EXPECT_LE(Max[0], C.Blue);
  EXPECT_LE(Max[1], C.Green);
  EXPECT_LE(Max[2], C.Red);
  EXPECT_EQ(Max[3], 0) << "the fourth byte is always 0 after loading";
}

const TToleranceCase ToleranceCases[] = {
    {"rgb24pal.bmp", 0, 0, 0},      {"rgb32.bmp", 0, 0, 0},         {"rgb32bf.bmp", 0, 0, 0},
    {"rgb32bfdef.bmp", 0, 0, 0},    {"rgb16.bmp", 9, 9, 9},         {"rgb16bfdef.bmp", 9, 9, 9},
    {"rgb16-565.bmp", 9, 5, 9},     {"rgb16-565pal.bmp", 9, 5, 9},  {"pal8.bmp", 51, 51, 51},
    {"pal8-0.bmp", 51, 51, 51},     {"pal8os2.bmp", 51, 51, 51},    {"pal8rle.bmp", 51, 51, 51},
    {"pal8topdown.bmp", 51, 51, 51}, {"pal8v4.bmp", 51, 51, 51},    {"pal8v5.bmp", 51, 51, 51},
};
INSTANTIATE_TEST_SUITE_P(Bmpsuite, GoodSuiteFile, ::testing::ValuesIn(ToleranceCases), [](const auto& Info) {
  std::string Name = Info.param.File;
  Name.resize(Name.size() - 4);
  for (char& c : Name)
    if (!std::isalnum(static_cast<unsigned char>(c)))
      c = '_';
  return Name;
});

TEST(BmpGoodSuite, SameDataInOtherEncodingsDecodesIdentically) {
  const std::pair<const char*, const char*> Siblings[] = {
      {"pal8.bmp", "pal8-0.bmp"},      {"pal8.bmp", "pal8os2.bmp"},   {"pal8.bmp", "pal8rle.bmp"},
      {"pal8.bmp", "pal8topdown.bmp"}, {"pal8.bmp", "pal8v4.bmp"},    {"pal8.bmp", "pal8v5.bmp"},
      {"pal4.bmp", "pal4rle.bmp"},     {"pal1.bmp", "pal1wb.bmp"},    {"rgb16.bmp", "rgb16bfdef.bmp"},
      {"rgb16-565.bmp", "rgb16-565pal.bmp"},
  };
  for (const auto& [Plain, Other] : Siblings)
    EXPECT_EQ(Load(QString("g/") + Other), Load(QString("g/") + Plain)) << Other << " vs " << Plain;
}

TEST(BmpGoodSuite, NarrowerFilesAreCropsOfTheSamePicture) {
  const TPicture Full = Load("g/pal8.bmp");
  struct TCrop { const char* Name; int32_t Width, Height; };
  for (const TCrop& C : {TCrop{"pal8w124.bmp", 124, 61}, TCrop{"pal8w125.bmp", 125, 62}, TCrop{"pal8w126.bmp", 126, 63}}) {
    const TPicture P = Load(QString("g/") + C.Name);
    ASSERT_EQ(P.Width, C.Width) << C.Name;
    ASSERT_EQ(P.Height, C.Height) << C.Name;
    for (int32_t y = 0; y < P.Height; ++y)
      for (int32_t x = 0; x < P.Width; ++x)
        ASSERT_EQ(P.At(x, y), Full.At(x, y)) << C.Name << " at " << x << ", " << y;
  }
  const TPicture NonSquare = Load("g/pal8nonsquare.bmp");
  EXPECT_EQ(NonSquare.Width, 127);
  EXPECT_EQ(NonSquare.Height, 32);
}

TEST(BmpGoodSuite, GreyPalettesAreGreyAndFollowTheReferenceLuma) {
  for (const char* Name : {"pal4gs.bmp", "pal8gs.bmp"}) {
    const TPicture P = Load(QString("g/") + Name);
    ASSERT_EQ(P.Width, Reference().Width);
    ASSERT_EQ(P.Height, Reference().Height);
    double Sum = 0;
    for (size_t i = 0; i < P.Pixels.size(); ++i) {
      const uint32_t p = P.Pixels[i];
      ASSERT_TRUE(Channel(p, 0) == Channel(p, 1) && Channel(p, 1) == Channel(p, 2) && Channel(p, 3) == 0) << Name;
      Sum += std::fabs(Channel(p, 0) - Luma(Reference().Pixels[i]));
    }
    EXPECT_LE(Sum / double(P.Pixels.size()), 17.0) << Name;
  }
}

TEST(BmpGoodSuite, FewColourPicturesHaveTheirColourCount) {
  const std::pair<const char*, size_t> Cases[] = {{"pal1.bmp", 2}, {"pal1bg.bmp", 2}, {"pal4.bmp", 16}};
  for (const auto& [Name, MaxColours] : Cases) {
    const TPicture P = Load(QString("g/") + Name);
    ASSERT_EQ(P.Width, 127);
    ASSERT_EQ(P.Height, 64);
    const std::set<uint32_t> Colours(P.Pixels.begin(), P.Pixels.end());
    EXPECT_LE(Colours.size(), MaxColours) << Name;
    EXPECT_GE(Colours.size(), 2u) << Name;
  }
  // pal1bg is pal1's drawing in blue and green: one colour for each of pal1's.
  const TPicture Plain = Load("g/pal1.bmp"), Coloured = Load("g/pal1bg.bmp");
  std::set<std::pair<uint32_t, uint32_t>> Pairs;
  for (size_t i = 0; i < Plain.Pixels.size(); ++i)
    Pairs.insert({Plain.Pixels[i], Coloured.Pixels[i]});
  EXPECT_EQ(Pairs.size(), 2u);
}

TEST(BmpGoodSuite, EveryFileLoads) {
  const QStringList Files = QDir(SuiteFile("g")).entryList({"*.bmp"}, QDir::Files, QDir::Name);
  ASSERT_GE(Files.size(), 20);
  for (const QString& Name : Files) {
    THogeBitmap B;
    EXPECT_TRUE(B.LoadFromFile(SuiteFile("g/" + Name))) << Name.toStdString();
  }
}

// A surface that already holds a picture; every failed load must leave it so.
class LoadFailure : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Surface.LoadFromFile(SuiteFile("g/rgb24.bmp")));
    Before = Capture(Surface);
    FirstRow = Surface.Rows()[0];
    ASSERT_TRUE(Dir.isValid());
  }
  void ExpectUnchanged(const QString& What) {
    EXPECT_EQ(Surface.Width(), Before.Width) << What.toStdString();
    EXPECT_EQ(Surface.Height(), Before.Height) << What.toStdString();
    EXPECT_EQ(Surface.Rows()[0], FirstRow) << What.toStdString();
    EXPECT_EQ(Capture(Surface), Before) << What.toStdString();
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(Surface.Bitmap().constBits()), FirstRow);
  }
  QString Write(const QString& Name, const QByteArray& Data) {
    QFile File(Dir.filePath(Name));
    EXPECT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Data);
    return File.fileName();
  }
  static QByteArray SuiteBytes(const QString& Name) {
    QFile File(SuiteFile(Name));
    EXPECT_TRUE(File.open(QIODevice::ReadOnly));
    return File.readAll();
  }
  static QByteArray WithSize(QByteArray Data, int32_t W, int32_t H) {
    std::memcpy(Data.data() + 18, &W, 4);
    std::memcpy(Data.data() + 22, &H, 4);
    return Data;
  }
  THogeBitmap Surface;
  TPicture Before;
  uint32_t* FirstRow = nullptr;
  QTemporaryDir Dir;
};

TEST(LoadFromFile, MissingFileLeavesTheNew16By16Surface) {
  THogeBitmap B;
  EXPECT_FALSE(B.LoadFromFile("/nonexistent/Image0.bmp"));
  EXPECT_EQ(B.Width(), 16);
  EXPECT_EQ(B.Height(), 16);
  EXPECT_EQ(B.Bitmap().height(), 16);
  for (int32_t r = 0; r < 16; ++r)
    EXPECT_EQ(B.Rows()[r], reinterpret_cast<const uint32_t*>(B.Bitmap().constScanLine(r)));
}

TEST_F(LoadFailure, BadInputIsRefusedAndKeepsTheEarlierPicture) {
  const QByteArray Good = SuiteBytes("g/rgb24.bmp");
  QImage Png(8, 8, QImage::Format_RGB32);
  Png.fill(Qt::red);
  ASSERT_TRUE(Png.save(Dir.filePath("picture.png"), "PNG"));
  QFile::copy(Dir.filePath("picture.png"), Dir.filePath("png-named.bmp"));
  QDir(Dir.path()).mkdir("folder.bmp");

  const std::pair<QString, QString> Cases[] = {
      {"missing file", Dir.filePath("missing.bmp")},
      {"empty name", ""},
      {"directory", Dir.filePath("folder.bmp")},
      {"device", "/dev/zero"},
      {"empty file", Write("empty.bmp", {})},
      {"header only", Write("header.bmp", Good.left(54))},
      {"cut in the file header", Write("cut.bmp", Good.left(10))},
      {"text", Write("text.bmp", "this is not a picture\n")},
      {"PNG", Dir.filePath("picture.png")},
      {"PNG named .bmp", Dir.filePath("png-named.bmp")},
      {"huge width and height", Write("huge.bmp", WithSize(Good, 1 << 30, 1 << 30))},
      {"over the side limit", Write("wide.bmp", WithSize(Good, THogeBitmap::MaxSide + 1, 1))},
      {"over the area limit", Write("area.bmp", WithSize(Good, 20000, 20000))},
      {"zero width", Write("zero.bmp", WithSize(Good, 0, 64))},
      {"negative width", Write("negative.bmp", WithSize(Good, -127, 64))},
      {"INT32_MIN height", Write("minheight.bmp", WithSize(Good, 127, INT32_MIN))},
      {"reallybig.bmp", SuiteFile("b/reallybig.bmp")},
  };
  for (const auto& [What, Path] : Cases) {
    EXPECT_FALSE(Surface.LoadFromFile(Path)) << What.toStdString();
    ExpectUnchanged(What);
  }
}

// Loads every file of a folder onto a surface holding a picture: each either
// loads to a sane surface whose every pixel can be read, or is refused and
// leaves the picture. Run under the asan preset this also shows no read or
// write outside a buffer.
void LoadFolderSafely(const QString& Folder) {
  const QStringList Files = QDir(SuiteFile(Folder)).entryList({"*.bmp"}, QDir::Files, QDir::Name);
  ASSERT_FALSE(Files.isEmpty());
  for (const QString& Name : Files) {
    THogeBitmap B;
    ASSERT_TRUE(B.LoadFromFile(SuiteFile("g/pal8.bmp")));
    const TPicture Before = Capture(B);
    if (B.LoadFromFile(SuiteFile(Folder + "/" + Name))) {
      EXPECT_TRUE(THogeBitmap::SizeAllowed(B.Width(), B.Height())) << Name.toStdString();
      EXPECT_EQ(B.Bitmap().size(), QSize(B.Width(), B.Height()));
      uint32_t Fourth = 0;
      for (int32_t r = 0; r < B.Height(); ++r)
        for (int32_t c = 0; c < B.Width(); ++c)
          Fourth |= B.Rows()[r][c] >> 24;
      EXPECT_EQ(Fourth, 0u) << Name.toStdString();
    } else {
      EXPECT_EQ(Capture(B), Before) << Name.toStdString();
    }
  }
}

TEST(BmpSuiteFolders, BadFilesLoadSafelyOrAreRefused) { LoadFolderSafely("b"); }
TEST(BmpSuiteFolders, QuestionableFilesLoadSafelyOrAreRefused) { LoadFolderSafely("q"); }

// Leaves freed heap blocks of many sizes filled with Byte, so that memory a
// decoder forgot to write would differ between two loads.
void DirtyTheHeap(uint8_t Byte) {
  std::vector<std::unique_ptr<uint8_t[]>> Blocks;
  for (size_t Size = 64; Size <= (size_t(1) << 20); Size *= 2)
    for (int i = 0; i < 4; ++i) {
      Blocks.emplace_back(new uint8_t[Size]);
      std::memset(Blocks.back().get(), Byte, Size);
    }
}

TEST(BmpDeterminism, EverySuiteFileDecodesTheSameOverDifferentlyDirtiedMemory) {
  for (const char* Folder : {"g", "q", "b"}) {
    const QStringList Files = QDir(SuiteFile(Folder)).entryList({"*.bmp"}, QDir::Files, QDir::Name);
    for (const QString& Name : Files) {
      const QString Path = SuiteFile(QString(Folder) + "/" + Name);
      TPicture First, Second;
      bool FirstLoaded = false, SecondLoaded = false;
      {
        DirtyTheHeap(0xA5);
        THogeBitmap B;
        FirstLoaded = B.LoadFromFile(Path);
        First = Capture(B);
      }
      {
        DirtyTheHeap(0x5A);
        THogeBitmap B;
        SecondLoaded = B.LoadFromFile(Path);
        Second = Capture(B);
      }
      EXPECT_EQ(FirstLoaded, SecondLoaded) << Name.toStdString();
      EXPECT_TRUE(First == Second) << Folder << "/" << Name.toStdString();
    }
  }
}

}  // namespace
