// The command line: defaults, good command lines, and a table of bad ones,
// each refused with one line that names the option at fault.
#include "uLoadOptions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <initializer_list>
#include <string>

namespace {

// Stands in for the question of which kernels the processor can run: it says yes to every kind but
// Avx2. The parser gets it through Machine, so the refusal of "--kernel avx2" and the limit of 8
// threads come out the same whatever computer runs the tests.
bool NoAvx2(TKernelKind Kind) { return Kind != TKernelKind::Avx2; }

// A machine of 8 usable CPUs whose processor lacks AVX2.
const TLoadMachine Machine{8, NoAvx2};

// Makes the text that failure messages show; the parser never sees it. A space follows each
// argument, so an empty one still leaves a trace: "--threads" and "" give the name and two spaces.
std::string Join(std::initializer_list<std::string> Args) {
  std::string Text;
  for (const std::string& A : Args)
    Text += A + " ";
  return Text;
}

// Puts a program name ahead of the arguments, as a real process has it, so the cases list options
// alone. Machine is passed instead of the host's own data. Options and Error are the caller's, and
// each case hands in new ones.
bool Parse(std::initializer_list<std::string> Args, TLoadOptions& Options, std::string& Error) {
  QStringList List{"corebounce-load"};
  for (const std::string& A : Args)
    List.append(QString::fromStdString(A));
  return ParseLoadOptions(List, Machine, Options, Error);
}

// An empty command line must be accepted, and each field is then compared with its default. The 8
// threads come from Machine, not from the computer that runs the test.
TEST(LoadOptions, DefaultsAreTheDocumentedOnes) {
  TLoadOptions O;
  std::string Error;
  ASSERT_TRUE(Parse({}, O, Error)) << Error;
  EXPECT_EQ(O.DurationSeconds, 60);
  EXPECT_EQ(O.Threads, 8) << "all usable CPUs";
  EXPECT_EQ(O.Load, 100);
  EXPECT_EQ(O.Level, 10);
  EXPECT_EQ(O.Pattern, 5);
  EXPECT_EQ(O.Seed, LoadDefaultSeed);
  EXPECT_TRUE(O.Pin);
  EXPECT_EQ(O.Kernel, TKernelKind::Auto);
  EXPECT_TRUE(O.Verify);
  // All five flags must be off. A failure here does not tell which one was on.
  EXPECT_FALSE(O.StopOnError || O.SelfTest || O.Quiet || O.Help || O.Version);
  EXPECT_TRUE(O.JsonPath.empty() && O.ChartPath.empty() && O.OpenMetricsPath.empty());
  // Telemetry is on although OpenMetricsPath is empty: the two are separate settings.
  EXPECT_TRUE(O.Telemetry);
}

TEST(LoadOptions, ParsesGoodCommandLines) {
  // Each row pairs arguments with a lambda that looks only at the fields the row is about. The
  // lambdas capture nothing, which lets them become plain function pointers. Rows must be
  // initialised in place: that keeps the arrays behind the initializer_list members alive as long
  // as Cases, while a list assigned later would dangle. When an option is repeated the last one
  // counts, so threads 3 then 5 gives 5, and --pin and --no-pin override each other the same way.
  const struct {
    std::initializer_list<std::string> Args;
    bool (*Check)(const TLoadOptions&);
  } Cases[] = {
      {{"--duration", "5m"}, [](const TLoadOptions& O) { return O.DurationSeconds == 300; }},
      {{"--duration=0"}, [](const TLoadOptions& O) { return O.DurationSeconds == 0; }},
      {{"-d", "90s"}, [](const TLoadOptions& O) { return O.DurationSeconds == 90; }},
      {{"--threads", "all"}, [](const TLoadOptions& O) { return O.Threads == 8; }},
      {{"--threads", "8"}, [](const TLoadOptions& O) { return O.Threads == 8; }},
      {{"-t", "1"}, [](const TLoadOptions& O) { return O.Threads == 1; }},
      {{"--threads", "3", "--threads", "5"}, [](const TLoadOptions& O) { return O.Threads == 5; }},
      {{"--load", "1"}, [](const TLoadOptions& O) { return O.Load == 1; }},
      {{"--load", "50%"}, [](const TLoadOptions& O) { return O.Load == 50; }},
      {{"--level", "0"}, [](const TLoadOptions& O) { return O.Level == 0; }},
      {{"-p", "0"}, [](const TLoadOptions& O) { return O.Pattern == 0; }},
      {{"--seed", "18446744073709551615"}, [](const TLoadOptions& O) { return O.Seed == 18446744073709551615u; }},
      {{"--no-pin"}, [](const TLoadOptions& O) { return !O.Pin; }},
      {{"--no-pin", "--pin"}, [](const TLoadOptions& O) { return O.Pin; }},
      {{"--pin", "--no-pin"}, [](const TLoadOptions& O) { return !O.Pin; }},
      {{"--kernel", "scalar"}, [](const TLoadOptions& O) { return O.Kernel == TKernelKind::Scalar; }},
      {{"--no-verify"}, [](const TLoadOptions& O) { return !O.Verify; }},
      {{"--stop-on-error", "--self-test"}, [](const TLoadOptions& O) { return O.StopOnError && O.SelfTest; }},
      {{"--json", "-", "-q"}, [](const TLoadOptions& O) { return O.JsonPath == "-" && O.Quiet; }},
      {{"--no-telemetry"}, [](const TLoadOptions& O) { return !O.Telemetry && O.OpenMetricsPath.empty(); }},
      {{"--replay", "run.json"},
       [](const TLoadOptions& O) { return O.ReplayPath == "run.json" && O.ReplayRenders == 4000; }},
      {{"--replay", "run.json", "--renders", "1"}, [](const TLoadOptions& O) { return O.ReplayRenders == 1; }},
      {{"--renders=1000000", "--replay=run.json"}, [](const TLoadOptions& O) { return O.ReplayRenders == 1000000; }},
      {{"-h"}, [](const TLoadOptions& O) { return O.Help; }},
      {{"--version"}, [](const TLoadOptions& O) { return O.Version; }},
  };
  for (const auto& C : Cases) {
    // New options for each row, so a value left by an earlier row cannot satisfy this one.
    TLoadOptions O;
    std::string Error;
    const std::string Joined = Join(C.Args);
    // A refused row ends the test here, since its check would judge options that were never fully
    // parsed.
    ASSERT_TRUE(Parse(C.Args, O, Error)) << Joined << ": " << Error;
    EXPECT_TRUE(C.Check(O)) << Joined;
  }
}

TEST(LoadOptions, RefusesBadInputWithOneLineNamingIt) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  // The path cases need a real folder: Folder exists, so it is refused as an output file, while
  // Missing lies below folders that do not exist.
  const std::string Folder = Dir.path().toStdString();
  const std::string Missing = Folder + "/no/such/folder/run.json";
  // Many rows sit one step outside a range: 9 threads on 8 CPUs, load 0 and 101, level 11, 1000001
  // renders, and a seed of 2^64, one above the largest 64-bit value. 99999999999 threads does not
  // fit 32 bits, yet must still get the answer about the 8 CPUs. --help does not excuse a bad
  // option after it.
  const struct {
    std::initializer_list<std::string> Args;
    const char* Mentions;  // what the line must name
  } Cases[] = {
      {{"--bogus"}, "'--bogus'"},
      {{"-x"}, "'-x'"},
      {{"--help", "--bogus"}, "'--bogus'"},
      {{"stray"}, "'stray'"},
      {{"--duration"}, "--duration"},
      {{"--duration", "-5"}, "negative"},
      {{"--duration", "5x"}, "--duration"},
      {{"--duration", "1.5h"}, "--duration"},
      {{"--threads", "0"}, "--threads"},
      {{"--threads", "-1"}, "--threads"},
      {{"--threads", "9"}, "8 CPUs"},
      {{"--threads", "99999999999"}, "8 CPUs"},
      {{"--threads", "many"}, "--threads"},
      {{"--threads", ""}, "--threads"},
      {{"--load", "0"}, "--load"},
      {{"--load", "101"}, "--load"},
      {{"--load", "50.5"}, "--load"},
      {{"--level", "-1"}, "--level"},
      {{"--level", "11"}, "--level"},
      {{"--level", "+5"}, "not a whole number"},  // digits only: no sign '+', no spaces
      {{"--level", " 5"}, "not a whole number"},
      {{"--threads", "+2"}, "--threads"},
      {{"--pattern", "6"}, "--pattern"},
      {{"--seed", "-1"}, "--seed"},
      {{"--seed", "18446744073709551616"}, "--seed"},
      {{"--kernel", "neon"}, "avx512"},  // the list of names
      {{"--kernel", "avx2"}, "cannot run the avx2"},
      {{"--quiet=yes"}, "--quiet"},
      {{"--json", ""}, "--json"},
      {{"--json", Missing}, "no such folder"},
      {{"--json", Folder}, "is a folder"},
      {{"--chart", Missing}, "--chart"},
      {{"--json", "-", "--chart", "-"}, "standard output"},
      {{"--json", Folder + "/a", "--chart", Folder + "/a"}, "same file"},
      {{"--self-test", "--no-verify"}, "--no-verify"},
      {{"--openmetrics", ""}, "--openmetrics"},
      {{"--openmetrics", "-"}, "standard output"},
      {{"--openmetrics", Missing}, "no such folder"},
      {{"--openmetrics", Folder}, "is a folder"},
      {{"--openmetrics", "/dev/null"}, "not a plain file"},
      {{"--json", Folder + "/a", "--openmetrics", Folder + "/a"}, "same file"},
      {{"--renders", "100"}, "--replay only"},
      {{"--replay", "run.json", "--renders", "0"}, "--renders"},
      {{"--replay", "run.json", "--renders", "1000001"}, "--renders"},
      {{"--replay", "run.json", "--renders", "-5"}, "--renders"},
      {{"--replay", "run.json", "--renders", "many"}, "--renders"},
      {{"--merge", "run.json", "--renders", "100"}, "--renders"},
  };
  for (const auto& C : Cases) {
    TLoadOptions O;
    std::string Error;
    const std::string Joined = Join(C.Args);
    // Expectations rather than assertions, so one run shows every row that fails.
    EXPECT_FALSE(Parse(C.Args, O, Error)) << Joined;
    // Mentions may stand anywhere in the message, which leaves the rest of the wording free to
    // change.
    EXPECT_NE(Error.find(C.Mentions), std::string::npos) << Joined << " gave: " << Error;
    // Even a newline at the end counts as a failure.
    EXPECT_EQ(Error.find('\n'), std::string::npos) << "one line: " << Error;
  }
  // Looked at after all rows, so a file created by any of them, such as "a" in this folder, would
  // show.
  EXPECT_TRUE(QDir(Dir.path()).isEmpty()) << "checking an output path writes nothing";
}

// The metrics file is replaced by a rename: a plain file may be, a link to
// one may not (the link itself would be replaced).
TEST(LoadOptions, TheMetricsFileIsAPlainFileOrNoneYet) {
  // The three paths share one folder: new.prom does not exist, old.prom is an empty plain file,
  // and link.prom points to old.prom.
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Old = Dir.filePath("old.prom");
  QFile File(Old);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.close();
  // The link's target is itself acceptable, so a check that followed the link would wrongly let it
  // through.
  ASSERT_TRUE(QFile::link(Old, Dir.filePath("link.prom")));
  const struct {
    QString Path;
    bool Accepted;
  } Cases[] = {{Dir.filePath("new.prom"), true}, {Old, true}, {Dir.filePath("link.prom"), false}};
  for (const auto& C : Cases) {
    TLoadOptions O;
    std::string Error;
    EXPECT_EQ(Parse({"--openmetrics", C.Path.toStdString()}, O, Error), C.Accepted) << C.Path.toStdString();
    if (!C.Accepted) {
      // The reason is checked too, as a refusal on other grounds would prove nothing about links.
      EXPECT_NE(Error.find("symbolic link"), std::string::npos) << Error;
    }
  }
}

}  // namespace
