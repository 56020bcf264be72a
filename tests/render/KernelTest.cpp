// Every kernel version against the definition of the saturating add and
// against the scalar reference, for every count and misalignment that
// matters; and the run-time choice of version.
#include "render/uKernels.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {


// Checks each kernel version through its own function table, so the row, rectangle, strip and fill
// tests call a version without making it the active one. Random buffers are copied first, the
// scalar table's AddRow works on the copy and the tested version on the original; comparing whole
// buffers then shows wrong sums and stray writes alike. The add is also checked against plain
// arithmetic and against memory that faults past a row's end. The KernelChoice tests change the
// process-wide selection instead, and start a second process to see which version a fresh start
// picks.
class EachKernel : public ::testing::TestWithParam<TKernelKind> {
protected:
  void SetUp() override {
    // A null table means this processor cannot run the version. The skip in SetUp keeps the test
    // body from running, so the bodies use Table without a check.
    Table = KernelTable(GetParam());
    if (Table == nullptr)
      GTEST_SKIP() << KernelName(GetParam()) << " is not supported by this processor";
  }
  const TKernelTable* Table = nullptr;
};

// Byte must be below 256: 0x7F becomes 0x7F7F7F7F, while a larger value would spill into the
// neighbouring bytes.
uint32_t Replicate(uint32_t Byte) { return Byte * 0x01010101u; }

TEST_P(EachKernel, AddSaturatesEveryBytePairInEveryLane) {
  std::vector<uint32_t> Dest(65536), Source(65536);
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t b = 0; b < 256; ++b) {
      // Pixel a * 256 + b holds the pair (a, b) in all four bytes. For 200 and 100 each byte must
      // end at 255; a carry leaking into the next byte would change the pixel.
      Dest[a * 256 + b] = Replicate(a);
      Source[a * 256 + b] = Replicate(b);
    }
  Table->AddRow(Dest.data(), Source.data(), 65536);
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t b = 0; b < 256; ++b)
      ASSERT_EQ(Dest[a * 256 + b], Replicate(std::min(255u, a + b))) << a << " + " << b;
}

TEST_P(EachKernel, AddMatchesScalarForEveryCountAndMisalignment) {
  // Shifts of 0 to 7 pixels cover each 4-byte step within a 32-byte vector, and counts up to 70
  // give whole vectors followed by tails of different lengths. The guard pixels lie around the
  // largest shifted row.
  constexpr int Guard = 16, MaxCount = 70, MaxShift = 8;
  std::mt19937 Random(1234);
  std::vector<uint32_t> Dest(Guard + MaxShift + MaxCount + Guard), Expected, Source(MaxShift + MaxCount + Guard);
  for (int Count = 0; Count <= MaxCount; ++Count)
    for (int DestShift = 0; DestShift < MaxShift; ++DestShift)
      for (int SourceShift = 0; SourceShift < MaxShift; ++SourceShift) {
        for (auto& p : Dest) p = Random();
        for (auto& p : Source) p = Random();
        // The copy must follow the refill and precede both adds: the two versions then start from
        // the same pixels, and the guards on both sides are compared too.
        Expected = Dest;
        uint32_t* At = Dest.data() + Guard + DestShift;
        const uint32_t* From = Source.data() + SourceShift;
        KernelTable(TKernelKind::Scalar)->AddRow(Expected.data() + Guard + DestShift, From, Count);
        Table->AddRow(At, From, Count);
        ASSERT_EQ(Dest, Expected) << "count " << Count << ", shifts " << DestShift << "/" << SourceShift;
      }
}

// Rows that end where an inaccessible page begins: a version that reads or
// writes past a row's last pixel (a whole vector for a short tail) faults.
class TGuardedRow {
public:
  // Maps two pages and makes the second inaccessible. If the protection fails, the mapping is
  // released and Base set to MAP_FAILED, so Ok() reports it and the destructor does not unmap
  // again.
  TGuardedRow() {
    Page = size_t(sysconf(_SC_PAGESIZE));
    Base = mmap(nullptr, 2 * Page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Base != MAP_FAILED && mprotect(static_cast<char*>(Base) + Page, Page, PROT_NONE) != 0) {
      munmap(Base, 2 * Page);
      Base = MAP_FAILED;
    }
  }
  ~TGuardedRow() {
    if (Base != MAP_FAILED)
      munmap(Base, 2 * Page);
  }
  bool Ok() const { return Base != MAP_FAILED; }
  // Counts back from the page boundary, so the row's last pixel is the last accessible one. With
  // 4096-byte pages, 70 pixels start at byte 3816. Rows of different counts overlap, so each must
  // be filled before use.
  uint32_t* EndingRow(int Count) { return reinterpret_cast<uint32_t*>(static_cast<char*>(Base) + Page) - Count; }

private:
  size_t Page = 0;
  void* Base = MAP_FAILED;
};

TEST_P(EachKernel, AddTouchesNothingPastTheRow) {
  TGuardedRow DestPage, SourcePage;
  ASSERT_TRUE(DestPage.Ok() && SourcePage.Ok());
  for (int Count = 1; Count <= 70; ++Count) {
    uint32_t* Dest = DestPage.EndingRow(Count);
    uint32_t* Source = SourcePage.EndingRow(Count);
    std::vector<uint32_t> Expected(size_t(Count), 0x80808080u);
    for (int i = 0; i < Count; ++i) {
      // 0x7F + 0x01 gives 0x80 in each byte, which also tells unsigned from signed saturation: a
      // signed add would stay at 0x7F.
      Dest[i] = 0x7F7F7F7Fu;
      Source[i] = 0x01010101u;
    }
    Table->AddRow(Dest, Source, Count);
    ASSERT_EQ(std::vector<uint32_t>(Dest, Dest + Count), Expected) << "count " << Count;
  }
}

// Rectangles: every row of the rectangle added, nothing around it touched,
// for the widths and heights the row loop and its 64-pixel fast path tell
// apart (short strips and whole sprites, ragged widths, odd offsets).
TEST_P(EachKernel, AddRectMatchesScalarRowByRow) {
  // The sizes hold the largest rectangle: columns up to 13 + 70 = 83 of 100, rows up to 3 + 70 =
  // 73 of 80, and source columns up to 19 + 70 = 89 of 90.
  constexpr int Width = 100, Height = 80, SourceWidth = 90;
  std::mt19937 Random(77);
  std::vector<uint32_t> Dest(size_t(Width) * Height), Expected, Source(size_t(SourceWidth) * Height);
  std::vector<uint32_t*> DestRows(Height), ExpectedRows(Height);
  std::vector<const uint32_t*> SourceRows(Height);
  for (const int Count : {1, 7, 8, 9, 31, 33, 63, 64, 65, 70})
    for (const int RowCount : {1, 2, 7, 8, 9, 64, 70})
      for (const int DestStart : {0, 1, 5, 13})
        for (const int SourceStart : {0, 3, 19}) {
          for (auto& p : Dest) p = Random();
          for (auto& p : Source) p = Random();
          Expected = Dest;
          const int Top = 3;
          // Row pointers are taken after Expected is assigned, because the first assignment
          // allocates its storage.
          for (int r = 0; r < Height; ++r) {
            DestRows[size_t(r)] = Dest.data() + size_t(r) * Width;
            ExpectedRows[size_t(r)] = Expected.data() + size_t(r) * Width;
            SourceRows[size_t(r)] = Source.data() + size_t(r) * SourceWidth;
          }
          for (int r = 0; r < RowCount; ++r)
            KernelTable(TKernelKind::Scalar)->AddRow(ExpectedRows[size_t(Top + r)] + DestStart,
                                                     SourceRows[size_t(r)] + SourceStart, Count);
          // Advancing the target row table by Top makes target row 3 the rectangle's first row,
          // while the source table still starts at row 0.
          Table->AddRect(DestRows.data() + Top, SourceRows.data(), DestStart, SourceStart, Count, RowCount);
          ASSERT_EQ(Dest, Expected) << Count << " x " << RowCount << " at " << DestStart << " from " << SourceStart;
        }
}

// A strip of a target: every sprite's rows within the strip added, in any
// order (the add is order-free), nothing else touched. The cases aim at the
// strip kernel's paths: whole-strip 64-pixel sprites (unrolled), sprites
// that start or end inside the strip, ragged widths, sprites on top of each
// other, taller strips and an empty list.
struct TStripPlace {
  // Top and Bottom are target rows, Bottom excluded; Left is a target column and SourceLeft the
  // matching source column. Y may be negative: with Y = -20, target row 8 takes source row 28.
  int32_t Top, Bottom, Left, Count, SourceLeft, Y;  // as in TStripSprite
};
struct TStripCase {
  const char* Name;
  int32_t StripTop, StripBottom;
  std::vector<TStripPlace> Sprites;
};

TEST_P(EachKernel, AddStripMatchesScalarRectangles) {
  // The third sprite of the first case reaches both right edges exactly: 96 + 64 = 160 in the
  // target and 26 + 64 = 90 in the source.
  constexpr int Width = 160, Height = 40, SourceWidth = 90, SourceHeight = 70;
  // {Top, Bottom, Left, Count, SourceLeft, Y}: source row r - Y lands on target row r.
  const TStripCase Cases[] = {
      {"whole strip, 64 wide", 8, 16, {{0, 40, 5, 64, 0, 0}, {8, 16, 70, 64, 3, 2}, {2, 30, 96, 64, 26, -20}}},
      {"starts and ends inside", 8, 16, {{11, 40, 0, 64, 1, 11}, {0, 13, 33, 64, 0, -40}, {9, 10, 90, 64, 0, 9}}},
      {"ragged widths", 8, 16, {{0, 40, 1, 1, 0, 0}, {8, 16, 7, 63, 9, 1}, {10, 16, 80, 65, 25, 5}, {0, 16, 3, 70, 20, -3}}},
      {"sprites on top of each other", 16, 24,
       {{0, 40, 20, 64, 0, 0}, {0, 40, 20, 64, 0, 0}, {16, 20, 21, 64, 5, 10}, {19, 24, 20, 7, 2, 19}}},
      {"taller strip", 3, 37, {{0, 40, 2, 64, 0, -20}, {5, 36, 50, 64, 10, 5}, {3, 4, 100, 33, 0, 3}}},
      {"no sprites", 8, 16, {}},
  };
  std::mt19937 Random(2024);
  std::vector<uint32_t> Dest(size_t(Width) * Height), Expected, Source(size_t(SourceWidth) * SourceHeight);
  std::vector<uint32_t*> DestRows(Height), ExpectedRows(Height);
  std::vector<const uint32_t*> SourceRows(SourceHeight);
  for (const TStripCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    for (auto& p : Dest) p = Random();
    for (auto& p : Source) p = Random();
    Expected = Dest;
    for (int r = 0; r < Height; ++r) {
      DestRows[size_t(r)] = Dest.data() + size_t(r) * Width;
      ExpectedRows[size_t(r)] = Expected.data() + size_t(r) * Width;
    }
    for (int r = 0; r < SourceHeight; ++r)
      SourceRows[size_t(r)] = Source.data() + size_t(r) * SourceWidth;
    std::vector<TStripSprite> Sprites;
    for (const TStripPlace& P : C.Sprites) {
      Sprites.push_back({P.Top, P.Bottom, P.Left, P.Count, P.SourceLeft, P.Y, SourceRows.data()});
      // This reference is used only until the next push_back, which may move the vector's
      // elements.
      const TStripSprite& Sprite = Sprites.back();
      // Clips the sprite to the strip. Rows 11 to 40 in strip 8 to 16 leave target rows 11 to 15,
      // and Y = 11 maps them to source rows 0 to 4.
      for (int r = std::max(Sprite.Top, C.StripTop); r < std::min(Sprite.Bottom, C.StripBottom); ++r) {
        ASSERT_LT(r - Sprite.Y, SourceHeight);
        KernelTable(TKernelKind::Scalar)->AddRow(ExpectedRows[size_t(r)] + Sprite.Left,
                                                 SourceRows[size_t(r - Sprite.Y)] + Sprite.SourceLeft, Sprite.Count);
      }
    }
    // Unlike AddRect, the strip call takes the row table from row 0, since the strip bounds and
    // sprite rows are absolute target rows.
    Table->AddStrip(DestRows.data(), C.StripTop, C.StripBottom, Sprites.data(), int32_t(Sprites.size()));
    ASSERT_EQ(Dest, Expected);
  }
}

TEST_P(EachKernel, FillWritesExactlyCountPixels) {
  constexpr int Guard = 16, MaxCount = 70, MaxShift = 8;
  for (int Count = 0; Count <= MaxCount; ++Count)
    for (int Shift = 0; Shift < MaxShift; ++Shift) {
      // Background and fill colour differ in all four bytes, so a pixel written only in part
      // matches neither.
      std::vector<uint32_t> Row(Guard + MaxShift + MaxCount + Guard, 0x11223344u);
      Table->FillRow(Row.data() + Guard + Shift, 0xA1B2C3D4u, Count);
      for (int i = 0; i < int(Row.size()); ++i) {
        const bool Inside = i >= Guard + Shift && i < Guard + Shift + Count;
        ASSERT_EQ(Row[size_t(i)], Inside ? 0xA1B2C3D4u : 0x11223344u) << "count " << Count << " at " << i;
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, EachKernel, ::testing::ValuesIn(KernelVersions),
                         [](const auto& Info) { return std::string(KernelName(Info.param)); });

class KernelChoice : public ::testing::Test {
protected:
  // The selection outlives a test, so it is put back to Auto for whatever runs next in this
  // process.
  void TearDown() override { SelectKernel(TKernelKind::Auto); }
};

TEST_F(KernelChoice, NamesRoundTrip) {
  for (TKernelKind Kind : {TKernelKind::Auto, TKernelKind::Scalar, TKernelKind::Sse2, TKernelKind::Avx2,
                          TKernelKind::Avx512}) {
    TKernelKind Parsed = TKernelKind::Scalar;
    ASSERT_TRUE(ParseKernelName(KernelName(Kind), Parsed));
    EXPECT_EQ(Parsed, Kind);
  }
  // A refused name must leave the output argument alone. The bad names show that matching is
  // case-sensitive and exact: neither a trailing space nor a longer name passes.
  TKernelKind Unchanged = TKernelKind::Sse2;
  for (const char* Bad : {"", "AVX2", "mmx", "avx2 ", "avx512bw"})
    EXPECT_FALSE(ParseKernelName(Bad, Unchanged)) << Bad;
  EXPECT_EQ(Unchanged, TKernelKind::Sse2);
}

TEST_F(KernelChoice, SelectsSupportedVersionsAndRefusesOthers) {
  EXPECT_TRUE(KernelSupported(TKernelKind::Scalar));
  for (TKernelKind Kind : KernelVersions) {
    // Taken anew for each version, because a refused selection must keep the one chosen just
    // before it.
    const TKernelKind Before = ActiveKernel();
    EXPECT_EQ(SelectKernel(Kind), KernelSupported(Kind));
    EXPECT_EQ(ActiveKernel(), KernelSupported(Kind) ? Kind : Before);
    EXPECT_EQ(ActiveKernelTable().Kind, ActiveKernel());
  }
  ASSERT_TRUE(SelectKernel(TKernelKind::Auto));
  EXPECT_EQ(ActiveKernel(), BestKernel());
  // Auto is only a request; the active version is reported as the concrete one it resolved to.
  EXPECT_NE(ActiveKernel(), TKernelKind::Auto);
}

// Runs this test binary again with COREBOUNCE_KERNEL set and reads back the
// version the child started with.
struct TChildRun {
  QString Out, Err;
};
// The child inherits the whole environment plus two variables: one forces the version, the other
// lets the printing test run instead of skipping.
TChildRun RunWithKernelVariable(const QString& Value) {
  QProcess Child;
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert("COREBOUNCE_KERNEL", Value);
  Env.insert("COREBOUNCE_PRINT_KERNEL", "1");
  Child.setProcessEnvironment(Env);
  // The filter limits the child to the printing test, so it does not start further children.
  Child.start(QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").string()), {"--gtest_filter=KernelChoice.PrintsActiveVersionForParent"});
  Child.waitForFinished(60000);
  return {QString::fromUtf8(Child.readAllStandardOutput()), QString::fromUtf8(Child.readAllStandardError())};
}

TEST_F(KernelChoice, PrintsActiveVersionForParent) {
  if (qEnvironmentVariableIsEmpty("COREBOUNCE_PRINT_KERNEL"))
    GTEST_SKIP() << "only run as the child of EnvironmentVariableForcesVersion";
  // Nothing selects a version before this line in the child, so it prints the start-up choice. The
  // test framework's own output surrounds it, which is why the parent searches for the text.
  std::printf("active=%s\n", KernelName(ActiveKernel()));
}

TEST_F(KernelChoice, EnvironmentVariableForcesVersion) {
  for (TKernelKind Kind : KernelVersions) {
    if (!KernelSupported(Kind))
      continue;
    const TChildRun Run = RunWithKernelVariable(KernelName(Kind));
    EXPECT_TRUE(Run.Out.contains(QString("active=") + KernelName(Kind))) << Run.Out.toStdString();
  }
  // An unknown name does not stop the program: the child falls back to the best version and names
  // the rejected value and the accepted ones on stderr.
  const TChildRun Bad = RunWithKernelVariable("mmx");
  EXPECT_TRUE(Bad.Out.contains(QString("active=") + KernelName(BestKernel()))) << Bad.Out.toStdString();
  EXPECT_TRUE(Bad.Err.contains("COREBOUNCE_KERNEL=mmx")) << Bad.Err.toStdString();
  EXPECT_TRUE(Bad.Err.contains(QString::fromStdString("is not one of " + KernelNameList() + "; using ")))
      << Bad.Err.toStdString();
}

}  // namespace
