// The bench's command line: defaults, good and bad command lines, the list
// syntax, and which worker counts a machine runs or skips.
#include "uBenchOptions.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// argv as main gets it: writable strings, the program's name first.
struct TArgv {
  // Owns the characters; Pointers only refers into these strings. A copied TArgv would still point
  // at the original's words, so it is used where it is made.
  std::vector<std::string> Words;
  std::vector<char*> Pointers;
  explicit TArgv(std::initializer_list<const char*> Args) : Words{"corebounce-bench"} {
    for (const char* A : Args)
      Words.emplace_back(A);
    // Pointers are taken in a second loop, once Words has its final size. Growing the vector can
    // move the strings, and a short string may keep its characters inside the object, so a pointer
    // taken earlier could dangle.
    for (std::string& W : Words)
      Pointers.push_back(W.data());
    // argv ends with a null pointer that Argc does not count: for the single argument -x there are
    // two words and three pointers.
    Pointers.push_back(nullptr);
  }
  int Argc() const { return int(Words.size()); }
};

bool Parse(std::initializer_list<const char*> Args, TBenchOptions& Options, std::string& Error) {
  TArgv Argv(Args);
  return ParseBenchOptions(Argv.Argc(), Argv.Pointers.data(), Options, Error);
}

TEST(BenchOptions, DefaultsAreTheDocumentedOnes) {
  TBenchOptions O;
  std::string Error;
  // An empty list still passes the program's name, so Argc is 1 and the values below can come only
  // from the defaults.
  ASSERT_TRUE(Parse({}, O, Error)) << Error;
  EXPECT_EQ(O.Levels, std::vector<int32_t>{10});
  EXPECT_EQ(O.Threads.Kind, TThreadsChoice::Default);
  EXPECT_EQ(O.Pattern, 5);
  EXPECT_EQ(O.Frames, 300);
  EXPECT_EQ(O.Warmup, 30);
  EXPECT_EQ(O.Seed, BenchDefaultSeed);
  EXPECT_TRUE(O.Pin);
  EXPECT_TRUE(O.ImagesDir.empty());
  EXPECT_EQ(O.Kernel, TKernelKind::Auto);
  EXPECT_TRUE(O.Pixman);
  EXPECT_TRUE(O.OpenMP);
  EXPECT_TRUE(O.OpenMPPassive);
  EXPECT_EQ(O.PaceMs, 0);
  EXPECT_TRUE(O.JsonPath.empty());
  EXPECT_FALSE(O.Quiet);
  EXPECT_FALSE(O.PeerChild);
}

TEST(BenchOptions, ParsesGoodCommandLines) {
  struct TCase {
    std::initializer_list<const char*> Args;
    bool (*Check)(const TBenchOptions&);
  };
  // Lists come back sorted and without repeats: 10,2,2 gives 2, 10. An option given twice replaces
  // its earlier value, so --level 2 --level 4 leaves only 4, and the later of --pin and --no-pin
  // wins. The seed case is 2^64 - 1, the largest value that 64 unsigned bits hold, which a signed
  // parse would not take.
  const TCase Cases[] = {
      {{"--level", "0,2,10"}, [](const TBenchOptions& O) { return O.Levels == std::vector<int32_t>{0, 2, 10}; }},
      {{"--level=10,2,2"}, [](const TBenchOptions& O) { return O.Levels == std::vector<int32_t>{2, 10}; }},
      {{"-l", "2-4"}, [](const TBenchOptions& O) { return O.Levels == std::vector<int32_t>{2, 3, 4}; }},
      {{"-l0"}, [](const TBenchOptions& O) { return O.Levels == std::vector<int32_t>{0}; }},
      {{"--threads", "all"}, [](const TBenchOptions& O) { return O.Threads.Kind == TThreadsChoice::All; }},
      {{"--threads", "8,1,4"},
       [](const TBenchOptions& O) {
         return O.Threads.Kind == TThreadsChoice::List && O.Threads.Counts == std::vector<int32_t>{1, 4, 8};
       }},
      {{"--threads=16"}, [](const TBenchOptions& O) { return O.Threads.Counts == std::vector<int32_t>{16}; }},
      {{"--level", "2", "--level", "4"}, [](const TBenchOptions& O) { return O.Levels == std::vector<int32_t>{4}; }},
      {{"--pace", "16"}, [](const TBenchOptions& O) { return O.PaceMs == 16; }},
      {{"--pace=0"}, [](const TBenchOptions& O) { return O.PaceMs == 0; }},
      {{"-p3", "-qV"}, [](const TBenchOptions& O) { return O.Pattern == 3 && O.Quiet && O.Version; }},
      {{"--pattern", "0"}, [](const TBenchOptions& O) { return O.Pattern == 0; }},
      {{"--frames", "1", "--warmup", "0"}, [](const TBenchOptions& O) { return O.Frames == 1 && O.Warmup == 0; }},
      {{"--seed", "18446744073709551615"}, [](const TBenchOptions& O) { return O.Seed == 18446744073709551615u; }},
      {{"--no-pin"}, [](const TBenchOptions& O) { return !O.Pin; }},
      {{"--no-pin", "--pin"}, [](const TBenchOptions& O) { return O.Pin; }},
      {{"--pin", "--level", "3", "--no-pin"}, [](const TBenchOptions& O) { return !O.Pin; }},
      {{"--images", "sprites"}, [](const TBenchOptions& O) { return O.ImagesDir == "sprites"; }},
      {{"--kernel", "scalar"}, [](const TBenchOptions& O) { return O.Kernel == TKernelKind::Scalar; }},
      {{"--baseline", "none"}, [](const TBenchOptions& O) { return !O.Pixman && !O.OpenMP && !O.OpenMPPassive; }},
      {{"--baseline", "openmp"}, [](const TBenchOptions& O) { return !O.Pixman && O.OpenMP && !O.OpenMPPassive; }},
      {{"-b", "openmp,pixman"}, [](const TBenchOptions& O) { return O.Pixman && O.OpenMP && !O.OpenMPPassive; }},
      {{"-b", "openmp-passive"}, [](const TBenchOptions& O) { return !O.Pixman && !O.OpenMP && O.OpenMPPassive; }},
      {{"--openmp-passive-child"}, [](const TBenchOptions& O) { return O.PeerChild; }},
      {{"--json", "-", "-q"}, [](const TBenchOptions& O) { return O.JsonPath == "-" && O.Quiet; }},
      {{"--chart-from", "a.json", "--chart", "a.svg"},
       [](const TBenchOptions& O) { return O.ChartFrom == "a.json" && O.ChartPath == "a.svg"; }},
      {{"--help"}, [](const TBenchOptions& O) { return O.Help; }},
      {{"-V"}, [](const TBenchOptions& O) { return O.Version; }},
  };
  for (const TCase& C : Cases) {
    TBenchOptions O;
    std::string Error;
    std::string Line;
    for (const char* A : C.Args)
      Line += std::string(A) + " ";
    // ASSERT ends the whole test at the first line that does not parse, so Check never looks at
    // options from a failed parse; a failed Check lets the remaining cases run.
    ASSERT_TRUE(Parse(C.Args, O, Error)) << Line << "-> " << Error;
    EXPECT_TRUE(C.Check(O)) << Line;
  }
}

TEST(BenchOptions, RefusesBadCommandLinesWithOneClearLine) {
  struct TCase {
    std::initializer_list<const char*> Args;
    const char* Says;  // part of the message
  };
  // The -1 after --level is taken as its value and fails the range, not as an unknown option. A
  // number too long for 64 bits counts as not a whole number, not as out of range. After -- a word
  // that looks like an option is a plain argument, and those are refused. The last two cases are
  // refused for how options go together, not for a bad value.
  const TCase Cases[] = {
      {{"--frobnicate"}, "Unknown option 'frobnicate'"},
      {{"-x"}, "Unknown option 'x'"},
      {{"--thr", "16"}, "Unknown option 'thr'"},  // no abbreviations
      {{"--help=yes"}, "Unexpected value after '--help'"},
      {{"--level"}, "Missing value after '--level'"},
      {{"-t"}, "Missing value after '-t'"},
      {{"--level", "11"}, "'11' is outside 0 .. 10"},
      {{"--level", "-1"}, "'-1' is outside 0 .. 10"},
      {{"--level", "ten"}, "'ten' is not a whole number"},
      {{"--level", "2,"}, "empty item"},
      {{"--level", "5-3"}, "runs backwards"},
      {{"--threads", "0"}, "--threads: '0' is outside 1 .. 16"},
      {{"--threads", "17"}, "--threads: '17' is outside 1 .. 16"},
      {{"--threads", "1-20"}, "'20' is outside 1 .. 16"},
      {{"--threads", ""}, "empty item"},
      {{"--frames", "0"}, "--frames: '0' is outside 1 .."},
      {{"--frames", "99999999999999999999"}, "is not a whole number"},
      {{"--frames", "1e3"}, "is not a whole number"},
      {{"--warmup", "-1"}, "--warmup: '-1' is outside 0 .."},
      {{"--pattern", "6"}, "--pattern: '6' is outside 0 .. 5"},
      {{"--pace", "-1"}, "--pace: '-1' is outside 0 .. 10000"},
      {{"--pace", "16ms"}, "--pace: '16ms' is not a whole number"},
      {{"--seed", "-1"}, "--seed: '-1'"},
      {{"--kernel", "mmx"}, "--kernel: 'mmx' is not one of"},
      {{"--baseline", "cairo"}, "--baseline: 'cairo' is not one of"},
      {{"--baseline", "none,pixman"}, "'none' cannot be combined"},
      {{"--baseline", "pixman,"}, "--baseline: '' is not one of"},
      {{"--json="}, "--json: needs a file name"},
      {{"--images", ""}, "--images: needs a folder name"},
      {{"extra"}, "unexpected argument 'extra'"},
      {{"--level", "2", "--", "--level"}, "unexpected argument '--level'"},
      {{"--chart-from", "a.json"}, "--chart-from needs --chart"},
      {{"--json", "-", "--chart", "-"}, "cannot both write to standard output"},
  };
  for (const TCase& C : Cases) {
    TBenchOptions O;
    std::string Error;
    std::string Line;
    for (const char* A : C.Args)
      Line += std::string(A) + " ";
    EXPECT_FALSE(Parse(C.Args, O, Error)) << Line;
    // The message has to name the right cause, so a line refused for some other reason fails here.
    EXPECT_NE(Error.find(C.Says), std::string::npos) << Line << "-> " << Error;
    EXPECT_EQ(Error.find('\n'), std::string::npos) << Line << "-> " << Error;
  }
}

TEST(BenchOptions, ParsingAgainStartsFromTheDefaults) {
  TBenchOptions O;
  std::string Error;
  ASSERT_TRUE(Parse({"--level", "3", "--no-pin"}, O, Error));
  // The same object is parsed into twice. The second line names neither levels nor pinning, so the
  // 3 and the cleared Pin from the first must be gone, leaving 10 and true.
  ASSERT_TRUE(Parse({"--frames", "5"}, O, Error));
  EXPECT_EQ(O.Levels, std::vector<int32_t>{10});
  EXPECT_TRUE(O.Pin);
  EXPECT_EQ(O.Frames, 5);
}

TEST(BenchOptions, IntListSyntax) {
  struct TCase {
    const char* Text;
    bool Ok;
    std::vector<int32_t> Values;
  };
  // The loop parses these with the range 1 .. 8, which is why 0 and 9 are refused. A range
  // includes both ends, so 2-5 gives four values and 7-7 gives one, while 4-2 runs backwards.
  // Blanks, signs and empty items are refused rather than skipped.
  const TCase Cases[] = {
      {"1", true, {1}},
      {"3,1,2", true, {1, 2, 3}},
      {"1,1,1", true, {1}},
      {"2-5", true, {2, 3, 4, 5}},
      {"1,4-5,2", true, {1, 2, 4, 5}},
      {"7-7", true, {7}},
      {"", false, {}},
      {",1", false, {}},
      {"1,", false, {}},
      {" 1", false, {}},
      {"1-", false, {}},
      {"-", false, {}},
      {"1-2-3", false, {}},
      {"+1", false, {}},
      {"0", false, {}},
      {"9", false, {}},
      {"4-2", false, {}},
  };
  for (const TCase& C : Cases) {
    // 42 lies outside 1 .. 8 and stands for old content: a parser that appended to it would give
    // 42, 1 for the text 1. On a refused text only the message is checked, so this test promises
    // nothing about Values then.
    std::vector<int32_t> Values{42};
    std::string Error;
    EXPECT_EQ(ParseIntList(C.Text, 1, 8, Values, Error), C.Ok) << "'" << C.Text << "'";
    if (C.Ok)
      EXPECT_EQ(Values, C.Values) << "'" << C.Text << "'";
    else
      EXPECT_FALSE(Error.empty()) << "'" << C.Text << "'";
  }
}

TThreadsChoice ListOf(std::vector<int32_t> Counts) { return {TThreadsChoice::List, std::move(Counts)}; }

TEST(BenchOptions, WorkerCountsBeyondTheMachineAreSkipped) {
  struct TCase {
    TThreadsChoice Choice;
    // Passed in rather than read from the machine, so the expected plans are the same wherever the
    // test runs.
    int32_t Usable;
    std::vector<int32_t> Run, Skipped;
  };
  const TThreadsChoice Default{TThreadsChoice::Default, {}}, All{TThreadsChoice::All, {}};
  // Default asks for 1, 2 and the usable count capped at 16: 15 gives 1, 2, 15, and 64 gives 1, 2,
  // 16. With 2 usable the last two coincide and appear once; with 1 the 2 is still asked for and
  // lands in Skipped. All follows the usable count and skips nothing here, while a list is split:
  // 4 usable leaves 8 and 16 out.
  const std::vector<TCase> Cases{
      {Default, 15, {1, 2, 15}, {}},
      {Default, 2, {1, 2}, {}},
      {Default, 1, {1}, {2}},
      {Default, 64, {1, 2, 16}, {}},
      {All, 4, {1, 2, 3, 4}, {}},
      {All, 1, {1}, {}},
      {ListOf({1, 8, 16}), 4, {1}, {8, 16}},
      {ListOf({2, 4}), 15, {2, 4}, {}},
  };
  for (const TCase& C : Cases) {
    const TThreadPlan Plan = ResolveThreads(C.Choice, C.Usable);
    EXPECT_EQ(Plan.Run, C.Run) << "usable " << C.Usable;
    EXPECT_EQ(Plan.Skipped, C.Skipped) << "usable " << C.Usable;
  }
}

TEST(BenchOptions, TheChildGetsTheSameFramesAndItsOwnRole) {
  // The second line moves settings off their defaults, such as pattern 3 instead of 5, so a
  // setting missing from the child's arguments shows up as a difference. It also sets --json and
  // --chart, which must not be passed on.
  const std::initializer_list<const char*> Lines[] = {
      {},
      {"--level", "2,10", "--pattern", "3", "--frames", "7", "--warmup", "0", "--seed", "18446744073709551615",
       "--pace", "16", "--no-pin", "--kernel", "scalar", "--images", "dir with space", "--quiet", "--json", "x.json",
       "--chart", "x.svg", "--baseline", "openmp-passive"},
  };
  for (const auto& Line : Lines) {
    TBenchOptions Parent, Child;
    std::string Error;
    ASSERT_TRUE(Parse(Line, Parent, Error)) << Error;
    // Worker counts are given separately and not taken from Parent: neither line names --threads,
    // yet the child must get exactly 1 and 4.
    const std::vector<int32_t> Threads{1, 4};
    const std::vector<std::string> Words = PeerChildArguments(Parent, Threads);
    // The parser expects the program's name first, as in argv. Words stay separate list items with
    // no shell between, so "dir with space" arrives as one folder name.
    QStringList Arguments{"corebounce-bench"};
    for (const std::string& W : Words)
      Arguments << QString::fromStdString(W);
    ASSERT_TRUE(ParseBenchArguments(Arguments, Child, Error)) << Error;
    EXPECT_TRUE(Child.PeerChild);
    EXPECT_EQ(Child.Levels, Parent.Levels);
    EXPECT_EQ(Child.Threads.Counts, Threads);
    EXPECT_EQ(Child.Pattern, Parent.Pattern);
    EXPECT_EQ(Child.Frames, Parent.Frames);
    EXPECT_EQ(Child.Warmup, Parent.Warmup);
    EXPECT_EQ(Child.Seed, Parent.Seed);
    EXPECT_EQ(Child.PaceMs, Parent.PaceMs);
    EXPECT_EQ(Child.Pin, Parent.Pin);
    EXPECT_EQ(Child.Kernel, Parent.Kernel);
    EXPECT_EQ(Child.ImagesDir, Parent.ImagesDir);
    EXPECT_EQ(Child.Quiet, Parent.Quiet);
    // The child writes nothing but its rows to the parent.
    EXPECT_TRUE(Child.JsonPath.empty());
    EXPECT_TRUE(Child.ChartPath.empty());
  }
}

// The names are listed by hand, so a new option or section is checked only once it is added here.
TEST(BenchOptions, HelpDocumentsEveryOptionAndTheExitStatus) {
  const std::string Help = BenchHelpText();
  for (const char* Name : {"--level", "--threads", "--pattern", "--frames", "--warmup", "--seed", "--pin",
                           "--no-pin", "--pace", "--images", "--kernel", "--baseline", "--json", "--chart", "--chart-from",
                           "--quiet", "--help", "--version"})
    EXPECT_NE(Help.find(Name), std::string::npos) << Name;
  for (const char* Section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS"})
    EXPECT_NE(Help.find(Section), std::string::npos) << Section;
}

}  // namespace
