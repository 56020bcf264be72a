/*
 * Turns the command line into a TLoadOptions or a one-line error. ParseLoadOptions clears the
 * result, lets TParser split the arguments and then takes one of three routes: help and version
 * return at once, --merge and --replay go to ApplyDocumentMode, and a load run goes through
 * ApplyValues and then CheckCombination. The helpers share one convention, false with Error filled
 * in, and the first failure ends the work, so fields set before it stay set. Combinations come
 * last because CheckCombination reads the finished fields, not the parser.
 */
#include "uLoadOptions.h"

#include "uLoadDuration.h"

#include "report/uReportNumber.h"
#include "report/uReportText.h"
#include "report/uReportWriter.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace {

std::string Quoted(const std::string& Text) { return Cat("'", Text, "'"); }

// Usable is both the meaning of "all" and the upper limit. With 8 usable CPUs, "all" and "8" give
// 8 workers, while "0" and "9" are refused with different messages.
bool ParseThreads(const std::string& Text, int32_t Usable, int32_t& Threads, std::string& Error) {
  if (Text == "all") {
    Threads = Usable;
    return true;
  }
  int64_t Count = 0;
  if (!ParseNumber(Text, Count) || Count < 1) {
    Error = Cat("--threads: ", Quoted(Text), " is not a worker count (1 or more, or 'all')");
    return false;
  }
  if (Count > Usable) {
    Error = Cat("--threads: ", Quoted(Text), " is more than the ", std::to_string(Usable), " CPUs this process may use");
    return false;
  }
  // The count was read as 64 bits and is narrowed only here, after the comparison with Usable, so
  // a huge number is refused instead of wrapping round to a small one.
  Threads = int32_t(Count);
  return true;
}

// Text is taken by value because one trailing percent sign is cut off: "50%" and "50" both give
// 50. Just one is removed, so "50%%" reaches ParseBounded as "50%".
bool ParseLoad(std::string Text, int32_t& Load, std::string& Error) {
  if (!Text.empty() && Text.back() == '%')
    Text.pop_back();
  return ParseBounded("--load", Text, 1, 100, Load, Error);
}

// The options are members so that the code below can ask the parser about them by object instead
// of by a repeated name. A third argument (T, N, FILE) makes an option take a value; those without
// it are plain flags.
struct TParser {
  QCommandLineParser Parser;
  QCommandLineOption Duration{{"d", "duration"}, "", "T"};
  QCommandLineOption Threads{{"t", "threads"}, "", "N"};
  QCommandLineOption Load{"load", "", "P"};
  QCommandLineOption Level{{"l", "level"}, "", "L"};
  QCommandLineOption Pattern{{"p", "pattern"}, "", "P"};
  QCommandLineOption Seed{{"s", "seed"}, "", "S"};
  QCommandLineOption Pin{"pin"};
  QCommandLineOption NoPin{"no-pin"};
  QCommandLineOption Kernel{{"k", "kernel"}, "", "K"};
  QCommandLineOption NoVerify{"no-verify"};
  QCommandLineOption StopOnError{"stop-on-error"};
  QCommandLineOption SelfTest{"self-test"};
  QCommandLineOption NoTelemetry{"no-telemetry"};
  QCommandLineOption OpenMetrics{"openmetrics", "", "FILE"};
  QCommandLineOption Json{{"j", "json"}, "", "FILE"};
  QCommandLineOption Chart{"chart", "", "FILE"};
  QCommandLineOption Quiet{{"q", "quiet"}};
  QCommandLineOption Merge{"merge"};
  QCommandLineOption Replay{"replay", "", "FILE"};
  QCommandLineOption Renders{"renders", "", "N"};
  QCommandLineOption Help{{"h", "help"}};
  QCommandLineOption Version{{"V", "version"}};

  TParser() {
    // Short options may be run together: "-qV" is -q and -V, and "-t4" is -t with the value 4.
    Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    // Options still count after a file name, so "--merge a.json b.json --json out.json" reads
    // --json as an option and not as a third and fourth document.
    Parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    // A new option member must be added to this list too; the parser rejects an option it was not
    // given as unknown.
    for (const QCommandLineOption* O : {&Duration, &Threads, &Load, &Level, &Pattern, &Seed, &Pin, &NoPin, &Kernel,
                                        &NoVerify, &StopOnError, &SelfTest, &NoTelemetry, &OpenMetrics, &Json, &Chart,
                                        &Quiet, &Merge, &Replay, &Renders, &Help, &Version})
      Parser.addOption(*O);
  }
  // For an option given more than once, Qt returns the last value; for one not given, the empty
  // string here, as no option has a default value. Callers therefore ask isSet first where the
  // difference matters.
  std::string Value(const QCommandLineOption& O) const { return Parser.value(O).toStdString(); }
};

// Qt's own message, in the house style: no capital, no full stop.
std::string ParserError(const QCommandLineParser& Parser) {
  // Only the first unknown option is named. Qt gives the name without its dashes, so they are put
  // back by length: "x" becomes "-x" and "foo" becomes "--foo".
  const QStringList Unknown = Parser.unknownOptionNames();
  if (!Unknown.isEmpty()) {
    const QString& Name = Unknown.front();
    return Cat("unrecognised option ", Quoted(Cat(Name.size() == 1 ? "-" : "--", Name.toStdString())));
  }
  std::string Text = Parser.errorText().toStdString();
  // For example, "Missing value after '--json'." becomes "missing value after '--json'".
  if (!Text.empty() && Text.back() == '.')
    Text.pop_back();
  if (!Text.empty() && Text.front() >= 'A' && Text.front() <= 'Z')
    Text.front() = char(Text.front() - 'A' + 'a');
  return Text;
}

// In TLoadOptions an empty path means that no such output was asked for. Without this check
// "--json=" would quietly drop the report instead of being refused.
bool NonEmptyPath(const char* Name, const std::string& Path, std::string& Error) {
  if (!Path.empty())
    return true;
  Error = Cat(Name, ": needs a file name");
  return false;
}

// The metrics file is replaced every second by renaming a new one over it,
// so it must be a plain file (or none yet) in a folder this process may
// write: a rename would replace a link itself, and cannot replace a device.
bool CheckMetricsOutput(const std::string& Path, std::string& Error) {
  if (Path.empty())
    return true;
  std::string Why;
  const QFileInfo Info(QString::fromStdString(Path));
  // The order matters. "-" is a name for standard output, not a file to look up, and the link test
  // comes before exists(), which follows links and would take a dangling one for no file at all.
  // The folder is tested as well as the file because a rename writes to the folder: a writable
  // file in a read-only folder is refused.
  if (Path == "-")
    Why = "it is replaced every second, which standard output cannot be";
  else if (Info.isSymLink())
    Why = "it is a symbolic link (name the file it points to)";
  else if (Info.exists() && !Info.isFile())
    Why = Info.isDir() ? "it is a folder" : "it is not a plain file";
  else if (ReportPathWritable(Path, Why) && !QFileInfo(Info.absolutePath()).isWritable())
    Why = Cat("permission denied in ", Quoted(Info.absolutePath().toStdString()));
  if (Why.empty())
    return true;
  Error = Cat("--openmetrics: cannot write ", Quoted(Path), ": ", Why);
  return false;
}

bool ApplyValues(const TParser& P, const TLoadMachine& Machine, TLoadOptions& O, std::string& Error) {
  const QCommandLineParser& Parser = P.Parser;
  // ParseDuration does not get the option's name, so it is put in front of the message here;
  // ParseBounded and ParseUnsigned are handed the name.
  if (Parser.isSet(P.Duration) && !ParseDuration(P.Value(P.Duration), O.DurationSeconds, Error)) {
    Error = Cat("--duration: ", Error);
    return false;
  }
  // The default worker count depends on the machine, so it is set here before --threads may
  // replace it. The other settings keep their TLoadOptions defaults when their option is absent.
  O.Threads = Machine.UsableCpus;
  if (Parser.isSet(P.Threads) && !ParseThreads(P.Value(P.Threads), Machine.UsableCpus, O.Threads, Error))
    return false;
  if (Parser.isSet(P.Load) && !ParseLoad(P.Value(P.Load), O.Load, Error))
    return false;
  if (Parser.isSet(P.Level) && !ParseBounded("--level", P.Value(P.Level), 0, MaxLevel, O.Level, Error))
    return false;
  if (Parser.isSet(P.Pattern) &&
      !ParseBounded("--pattern", P.Value(P.Pattern), 0, MixedPattern, O.Pattern, Error))
    return false;
  if (Parser.isSet(P.Seed) && !ParseUnsigned("--seed", P.Value(P.Seed), O.Seed, Error))
    return false;
  if (Parser.isSet(P.Kernel)) {
    const std::string Name = P.Value(P.Kernel);
    // An unknown name and a kernel this processor cannot run get separate messages, so a typing
    // error is not mistaken for a limit of the machine.
    if (!ParseKernelName(Name, O.Kernel)) {
      Error = Cat("--kernel: ", Quoted(Name), " is not one of ", KernelNameList());
      return false;
    }
    if (Machine.KernelSupported != nullptr && !Machine.KernelSupported(O.Kernel)) {
      Error = Cat("--kernel: this processor cannot run the ", Name, " kernels");
      return false;
    }
  }
  // The last of --pin and --no-pin counts, as with other GNU tools.
  for (const QString& Name : Parser.optionNames())
    if (Name == "pin" || Name == "no-pin")
      O.Pin = Name == "pin";
  // These are assigned whether or not the option was given, so the command line alone decides them
  // and a default in TLoadSettings has no effect. The "no-" options are stored inverted.
  O.Verify = !Parser.isSet(P.NoVerify);
  O.StopOnError = Parser.isSet(P.StopOnError);
  O.SelfTest = Parser.isSet(P.SelfTest);
  O.Telemetry = !Parser.isSet(P.NoTelemetry);
  O.Quiet = Parser.isSet(P.Quiet);
  if (Parser.isSet(P.Json)) {
    O.JsonPath = P.Value(P.Json);
    if (!NonEmptyPath("--json", O.JsonPath, Error))
      return false;
  }
  if (Parser.isSet(P.OpenMetrics)) {
    O.OpenMetricsPath = P.Value(P.OpenMetrics);
    if (!NonEmptyPath("--openmetrics", O.OpenMetricsPath, Error))
      return false;
  }
  if (Parser.isSet(P.Chart)) {
    O.ChartPath = P.Value(P.Chart);
    if (!NonEmptyPath("--chart", O.ChartPath, Error))
      return false;
  }
  return true;
}

bool CheckCombination(const TLoadOptions& O, std::string& Error) {
  if (O.SelfTest && !O.Verify) {
    Error = "--self-test needs the verification that --no-verify turns off";
    return false;
  }
  if (!CheckMetricsOutput(O.OpenMetricsPath, Error))
    return false;
  // The false marks a path as an output; ApplyDocumentMode passes true for the documents it reads.
  std::vector<TReportPath> Paths(3);
  Paths[0] = {"--json", O.JsonPath, false};
  Paths[1] = {"--chart", O.ChartPath, false};
  Paths[2] = {"--openmetrics", O.OpenMetricsPath, false};
  return CheckReportPaths(Paths, Error);
}

// --merge FILE... and --replay FILE read documents instead of running a
// load: of the other options only --json (the merged document) and --quiet
// go with them.
bool ApplyDocumentMode(const TParser& P, TLoadOptions& O, std::string& Error) {
  const QCommandLineParser& Parser = P.Parser;
  const bool Merge = Parser.isSet(P.Merge);
  const char* Mode = Merge ? "--merge" : "--replay";
  if (Merge && Parser.isSet(P.Replay)) {
    Error = "--merge and --replay cannot be given together";
    return false;
  }
  // optionNames gives the names as they were typed, so short and long forms must both be listed:
  // "-q" arrives as "q". The message can then repeat the user's own spelling, such as "-t does not
  // go with it".
  for (const QString& Name : Parser.optionNames()) {
    const bool Allowed = Name == "merge" || Name == "replay" || Name == "quiet" || Name == "q" ||
                         (Merge && (Name == "json" || Name == "j")) || (!Merge && Name == "renders");
    if (!Allowed) {
      Error = Cat(Mode, " reads documents and runs no load: ", Name.size() == 1 ? "-" : "--", Name.toStdString(),
                  " does not go with it");
      return false;
    }
  }
  // --merge is a flag without a value, so its documents arrive as positional arguments. --replay
  // takes its document as its value, so there a positional argument is an error.
  const QStringList Files = Parser.positionalArguments();
  O.Quiet = Parser.isSet(P.Quiet);
  if (!Merge) {
    O.ReplayPath = P.Value(P.Replay);
    if (!Files.isEmpty()) {
      Error = Cat("--replay reads one document; unexpected argument ", Quoted(Files.front().toStdString()));
      return false;
    }
    if (Parser.isSet(P.Renders) &&
        !ParseBounded("--renders", P.Value(P.Renders), 1, LoadReplayMaxRenders, O.ReplayRenders, Error))
      return false;
    return NonEmptyPath("--replay", O.ReplayPath, Error);
  }
  if (Files.isEmpty()) {
    Error = "--merge: needs the JSON documents of one or more runs";
    return false;
  }
  for (const QString& File : Files)
    O.MergePaths.push_back(File.toStdString());
  // Without --json no file is named to write, so there is nothing to compare with the inputs.
  if (!Parser.isSet(P.Json))
    return true;
  O.JsonPath = P.Value(P.Json);
  if (!NonEmptyPath("--json", O.JsonPath, Error))
    return false;
  // The merged document must not replace one of the documents it reads.
  std::vector<TReportPath> Paths = {{"--json", O.JsonPath}};
  for (const std::string& File : O.MergePaths)
    Paths.push_back(TReportPath{"--merge", File, /*Input=*/true});
  return CheckReportPaths(Paths, Error);
}

}  // namespace

bool ParseLoadOptions(const QStringList& Arguments, const TLoadMachine& Machine, TLoadOptions& Options,
                      std::string& Error) {
  // Starting from a fresh object keeps values of an earlier call from leaking into this one.
  Options = TLoadOptions{};
  TParser P;
  // parse() reports failure to the caller, whereas Qt's process() would end the program itself.
  if (!P.Parser.parse(Arguments)) {
    Error = ParserError(P.Parser);
    return false;
  }
  Options.Help = P.Parser.isSet(P.Help);
  Options.Version = P.Parser.isSet(P.Version);
  // Help and version win over bad values: "--help --threads 0" succeeds with the threads never
  // looked at. An unknown option has already failed above.
  if (Options.Help || Options.Version)
    return true;
  if (P.Parser.isSet(P.Merge) || P.Parser.isSet(P.Replay))
    return ApplyDocumentMode(P, Options, Error);
  // Reached only when neither document mode was chosen, so --renders has nothing to apply to.
  if (P.Parser.isSet(P.Renders)) {
    Error = "--renders goes with --replay only";
    return false;
  }
  if (!P.Parser.positionalArguments().isEmpty()) {
    Error = Cat("unexpected argument ", Quoted(P.Parser.positionalArguments().front().toStdString()),
                " (all settings are options; see --help)");
    return false;
  }
  return ApplyValues(P, Machine, Options, Error) && CheckCombination(Options, Error);
}

std::string LoadUsageHint() { return "Try 'corebounce-load --help' for more information."; }
