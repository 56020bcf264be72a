/*
 * Turns a command line into a TBenchOptions, and the options back into a command line for the
 * child process. In ParseBenchArguments the Qt parser splits the words, ApplyValues converts and
 * checks the values given, and CheckCombination looks at the options together; the first failure
 * ends it with one line in Error. ResolveThreads turns the worker choice into counts once the
 * usable CPUs are known. A new setting of the sweep has to be added to TParserOptions and its All
 * list, to ApplyValues, to PeerChildArguments and to the help text.
 */
#include "uBenchOptions.h"

#include "report/uReportNumber.h"
#include "report/uReportText.h"
#include "report/uReportWriter.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

std::string Quoted(std::string_view Text) { return Cat("'", Text, "'"); }
std::string Quoted(const QString& Text) { return Quoted(Text.toStdString()); }

// The list replaces the default set instead of adding to it: "pixman" alone turns both OpenMP
// engines off. The choice is gathered in locals and stored at the end, so a bad list leaves
// Options as it was. Naming a baseline twice changes nothing, while an empty item, as in
// "pixman,", is refused.
bool ParseBaselines(const QString& Text, TBenchOptions& Options, std::string& Error) {
  bool Pixman = false, OpenMP = false, Passive = false, None = false;
  for (const QString& Item : Text.split(',')) {
    if (Item == "pixman")
      Pixman = true;
    else if (Item == "openmp")
      OpenMP = true;
    else if (Item == "openmp-passive")
      Passive = true;
    else if (Item == "none")
      None = true;
    else {
      Error = Cat("--baseline: ", Quoted(Item), " is not one of pixman, openmp, openmp-passive, none");
      return false;
    }
  }
  // Refused because the two contradict each other, in whichever order they come. "none" alone
  // passes and stores three times false.
  if (None && (Pixman || OpenMP || Passive)) {
    Error = "--baseline: 'none' cannot be combined with other baselines";
    return false;
  }
  Options.Pixman = Pixman;
  Options.OpenMP = OpenMP;
  Options.OpenMPPassive = Passive;
  return true;
}

// "all" is stored as a kind without counts, because the number of usable CPUs is not known here;
// ResolveThreads fills it in.
bool ParseThreads(const QString& Text, TThreadsChoice& Choice, std::string& Error) {
  if (Text == "all") {
    Choice = {TThreadsChoice::All, {}};
    return true;
  }
  std::vector<int32_t> Counts;
  // ParseIntList does not know which option it reads for, so its message gets the option's name
  // here. The counts come back sorted and without duplicates.
  if (!ParseIntList(Text.toStdString(), MinThreadCount, MaxThreadCount, Counts, Error)) {
    Error = Cat("--threads: ", Error);
    return false;
  }
  Choice = {TThreadsChoice::List, std::move(Counts)};
  return true;
}

bool NonEmpty(std::string_view Name, std::string_view What, const QString& Value, std::string& Out,
              std::string& Error) {
  // An empty string in the options stands for "not given", so an empty value such as "--json=" has
  // to be refused here or it would be silently ignored.
  if (Value.isEmpty()) {
    Error = Cat(Name, ": needs a ", What, " name");
    return false;
  }
  Out = Value.toStdString();
  return true;
}

// The options, by the names --help documents. Descriptions stay empty: the
// help text is the man-page-like BenchHelpText.
struct TParserOptions {
  // The third argument, the value's name, is what makes an option take a value; the options
  // without one are plain flags.
  QCommandLineOption Level{{"l", "level"}, "", "LIST"};
  QCommandLineOption Threads{{"t", "threads"}, "", "LIST"};
  QCommandLineOption Pattern{{"p", "pattern"}, "", "P"};
  QCommandLineOption Frames{{"n", "frames"}, "", "N"};
  QCommandLineOption Warmup{{"w", "warmup"}, "", "N"};
  QCommandLineOption Seed{{"s", "seed"}, "", "S"};
  QCommandLineOption Pace{"pace", "", "MS"};
  QCommandLineOption Pin{"pin"};
  QCommandLineOption NoPin{"no-pin"};
  QCommandLineOption Images{{"i", "images"}, "", "DIR"};
  QCommandLineOption Kernel{{"k", "kernel"}, "", "K"};
  QCommandLineOption Baseline{{"b", "baseline"}, "", "LIST"};
  QCommandLineOption Json{{"j", "json"}, "", "FILE"};
  QCommandLineOption Chart{"chart", "", "FILE"};
  QCommandLineOption ChartFrom{"chart-from", "", "FILE"};
  QCommandLineOption Quiet{{"q", "quiet"}};
  QCommandLineOption Help{{"h", "help"}};
  QCommandLineOption Version{{"V", "version"}};
  // Not for users: the process corebounce-bench starts itself to time the
  // passive OpenMP engine (see uBenchPeer.h).
  QCommandLineOption PeerChild{BenchPeerChildOption};

  TParserOptions() { PeerChild.setFlags(QCommandLineOption::HiddenFromHelp); }
  // The parser knows only what is listed here: a member left out would be refused on the command
  // line as unknown.
  QList<QCommandLineOption> All() const {
    return {Level, Threads, Pattern, Frames, Warmup, Seed, Pace, Pin, NoPin, Images,
            Kernel, Baseline, Json, Chart, ChartFrom, Quiet, Help, Version, PeerChild};
  }
};

// Applies the value options that were given; false with Error on a bad value.
bool ApplyValues(const QCommandLineParser& Parser, const TParserOptions& O, TBenchOptions& Options,
                 std::string& Error) {
  // Each value is read only if its option was given, so the others keep the defaults of
  // TBenchOptions. If an option is given twice, Parser.value returns the last one. The first bad
  // value ends the function, with the values before it already stored.
  if (Parser.isSet(O.Level) && !ParseIntList(Parser.value(O.Level).toStdString(), 0, MaxLevel,
                                             Options.Levels, Error)) {
    Error = Cat("--level: ", Error);
    return false;
  }
  if (Parser.isSet(O.Threads) && !ParseThreads(Parser.value(O.Threads), Options.Threads, Error))
    return false;
  // MixedPattern is the upper bound and itself a valid choice, the one that gives each sprite a
  // random image.
  if (Parser.isSet(O.Pattern) && !ParseBounded("--pattern", Parser.value(O.Pattern).toStdString(), 0,
                                               MixedPattern, Options.Pattern, Error))
    return false;
  // At least one timed frame is needed for a median, whereas the warm-up below may be 0.
  if (Parser.isSet(O.Frames) &&
      !ParseBounded("--frames", Parser.value(O.Frames).toStdString(), 1, BenchMaxFrames, Options.Frames, Error))
    return false;
  if (Parser.isSet(O.Warmup) &&
      !ParseBounded("--warmup", Parser.value(O.Warmup).toStdString(), 0, BenchMaxFrames, Options.Warmup, Error))
    return false;
  if (Parser.isSet(O.Pace) &&
      !ParseBounded("--pace", Parser.value(O.Pace).toStdString(), 0, BenchMaxPaceMs, Options.PaceMs, Error))
    return false;
  if (Parser.isSet(O.Seed) && !ParseUnsigned("--seed", Parser.value(O.Seed).toStdString(), Options.Seed, Error))
    return false;
  if (Parser.isSet(O.Images) && !NonEmpty("--images", "folder", Parser.value(O.Images), Options.ImagesDir, Error))
    return false;
  // ParseKernelName only answers yes or no, so the message with the accepted names is put together
  // here.
  if (Parser.isSet(O.Kernel) && !ParseKernelName(Parser.value(O.Kernel).toStdString(), Options.Kernel)) {
    Error = Cat("--kernel: ", Quoted(Parser.value(O.Kernel)), " is not one of ", KernelNameList());
    return false;
  }
  if (Parser.isSet(O.Baseline) && !ParseBaselines(Parser.value(O.Baseline), Options, Error))
    return false;
  if (Parser.isSet(O.Json) && !NonEmpty("--json", "file", Parser.value(O.Json), Options.JsonPath, Error))
    return false;
  if (Parser.isSet(O.Chart) && !NonEmpty("--chart", "file", Parser.value(O.Chart), Options.ChartPath, Error))
    return false;
  if (Parser.isSet(O.ChartFrom) &&
      !NonEmpty("--chart-from", "file", Parser.value(O.ChartFrom), Options.ChartFrom, Error))
    return false;
  return true;
}

// Options that make sense only together.
bool CheckCombination(const TBenchOptions& Options, std::string& Error) {
  // The reverse is allowed: --chart alone draws the run being measured. For the comparison of
  // paths below, a --chart-from of '-' is handed on as no path, so that it does not clash with a
  // '-' given to --json or --chart, which means standard output.
  if (!Options.ChartFrom.empty() && Options.ChartPath.empty()) {
    Error = "--chart-from needs --chart FILE to say where the chart goes";
    return false;
  }
  // Checked before anything is measured; the document read is compared too,
  // so that its chart cannot replace it.
  return CheckReportPaths({{"--json", Options.JsonPath},
                           {"--chart", Options.ChartPath},
                           {"--chart-from", Options.ChartFrom == "-" ? "" : Options.ChartFrom, true}},
                          Error);
}

}  // namespace

// Expands a comma-separated list into sorted values without duplicates: "4,1-3,2" gives 1, 2, 3,
// 4. Values is replaced only when the whole list is good, so the defaults in it survive a bad one.
// Error does not name the option; the callers put that in front.
bool ParseIntList(std::string_view Text, int32_t Min, int32_t Max, std::vector<int32_t>& Values,
                  std::string& Error) {
  // An item is a whole number or a range A-B (A itself may carry a minus sign).
  static const QRegularExpression Item("^(-?[0-9]+)(?:-(-?[0-9]+))?$");
  const QString List = QString::fromUtf8(Text.data(), qsizetype(Text.size()));
  std::vector<int32_t> Parsed;
  // split keeps empty parts, so "1,,2", "1," and an empty Text all bring an empty word here and
  // are refused.
  for (const QString& Word : List.split(',')) {
    if (Word.isEmpty()) {
      Error = Cat("empty item in ", Quoted(Text));
      return false;
    }
    // The minus sign belongs to a number if it stands in front of one: "2-4" gives 2 and 4,
    // "-3--1" gives -3 and -1. Blanks do not match.
    const QRegularExpressionMatch Match = Item.match(Word);
    int64_t Low = 0, High = 0;
    const std::string First = Match.captured(1).toStdString();
    // A single number is a range of one: "7" becomes 7 to 7, and the code below needs no second
    // case.
    const std::string Last = Match.hasCaptured(2) ? Match.captured(2).toStdString() : First;
    // The match is tested first, as the captures are empty without one. ParseNumber can still fail
    // after a match, on more digits than int64_t holds.
    if (!Match.hasMatch() || !ParseNumber(std::string_view(First), Low) || !ParseNumber(std::string_view(Last), High)) {
      Error = Quoted(Word) + " is not a whole number or a range A-B";
      return false;
    }
    // Both ends are checked before the range is expanded. Otherwise an item like 0-2000000000
    // would fill the memory first, and the cast to int32_t below could lose digits.
    for (const int64_t V : {Low, High})
      if (V < Min || V > Max) {
        Error = Cat(Quoted(std::to_string(V)), " is outside ", std::to_string(Min), " .. ", std::to_string(Max));
        return false;
      }
    if (Low > High) {
      Error = Cat("range ", Quoted(Word), " runs backwards");
      return false;
    }
    // V is 64 bits wide, so the loop also ends when High is the largest int32_t.
    for (int64_t V = Low; V <= High; ++V)
      Parsed.push_back(int32_t(V));
  }
  // unique drops only neighbours that are equal, so the sort has to come first.
  std::sort(Parsed.begin(), Parsed.end());
  Parsed.erase(std::unique(Parsed.begin(), Parsed.end()), Parsed.end());
  Values = std::move(Parsed);
  return true;
}

// The program's name stays in as the first word, because QCommandLineParser::parse skips the first
// entry. A direct caller of ParseBenchArguments has to put one there too.
bool ParseBenchOptions(int Argc, char* const* Argv, TBenchOptions& Options, std::string& Error) {
  QStringList Arguments;
  for (int i = 0; i < Argc; ++i)
    Arguments << QString::fromLocal8Bit(Argv[i]);
  return ParseBenchArguments(Arguments, Options, Error);
}

// Starts from the defaults, whatever Options held before. After a failure Options may be partly
// filled, so use it only after true.
bool ParseBenchArguments(const QStringList& Arguments, TBenchOptions& Options, std::string& Error) {
  Options = TBenchOptions{};
  QCommandLineParser Parser;
  // One dash introduces short options that may be run together: "-qV" is -q and -V, and "-n50" is
  // -n with 50. Long names need two dashes: "-pin" is read as -p with the value "in", which is
  // then refused as a pattern.
  Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
  const TParserOptions O;
  Parser.addOptions(O.All());
  // parse hands the error back, where process would print it and end the program.
  if (!Parser.parse(Arguments)) {
    Error = Parser.errorText().toStdString();
    return false;
  }
  // No setting is given as a bare word, so a leftover one, such as an option typed without its
  // dashes, is an error and not ignored.
  if (!Parser.positionalArguments().isEmpty()) {
    Error = Cat("unexpected argument ", Quoted(Parser.positionalArguments().front()),
                " (all settings are options; see --help)");
    return false;
  }
  if (!ApplyValues(Parser, O, Options, Error))
    return false;
  // --pin and --no-pin: the last one given counts.
  for (const QString& Name : Parser.optionNames())
    if (Name == "pin" || Name == "no-pin")
      Options.Pin = Name == "pin";
  // The flags are read after the values, so a bad value is reported even if --help is given as
  // well.
  Options.Quiet = Parser.isSet(O.Quiet);
  Options.Help = Parser.isSet(O.Help);
  Options.Version = Parser.isSet(O.Version);
  Options.PeerChild = Parser.isSet(O.PeerChild);
  return CheckCombination(Options, Error);
}

// Splits the wanted worker counts into those this machine can run and those it must skip. The
// default on 8 usable CPUs runs 1, 2 and 8; on one CPU it runs 1 and skips 2. A list of 1,4,12 on
// 8 CPUs runs 1 and 4 and skips 12.
TThreadPlan ResolveThreads(const TThreadsChoice& Choice, int32_t Usable) {
  // Kept within the counts a run may have: 0 usable CPUs count as 1, and 32 as 16.
  const int32_t Top = std::clamp(Usable, MinThreadCount, MaxThreadCount);
  std::vector<int32_t> Wanted;
  switch (Choice.Kind) {
    case TThreadsChoice::Default:
      Wanted = {1, 2, Top};
      break;
    case TThreadsChoice::All:
      for (int32_t N = 1; N <= Top; ++N)
        Wanted.push_back(N);
      break;
    // The only kind whose counts may lie above Top; ParseThreads has held them to MaxThreadCount,
    // but not to the usable CPUs.
    case TThreadsChoice::List:
      Wanted = Choice.Counts;
      break;
  }
  std::sort(Wanted.begin(), Wanted.end());
  // The default names a count twice when Top is 1 or 2, and each count is to be run once.
  Wanted.erase(std::unique(Wanted.begin(), Wanted.end()), Wanted.end());
  TThreadPlan Plan;
  // The lower bound of 1 keeps a single worker runnable even if Usable is 0.
  for (const int32_t N : Wanted)
    (N <= std::max(Usable, 1) ? Plan.Run : Plan.Skipped).push_back(N);
  return Plan;
}

// Writes the settings of the sweep in the form ParseBenchArguments reads, defaults included, so
// that both processes draw the same scenes. Baselines and report files are not passed on. Levels
// and Threads must not be empty, as an empty list would be refused. The program's name is not in
// the result; the caller has to put it in front.
std::vector<std::string> PeerChildArguments(const TBenchOptions& O, const std::vector<int32_t>& Threads) {
  // Joins 1, 2 and 8 to "1,2,8", the form ParseIntList takes.
  const auto Joined = [](const std::vector<int32_t>& Values) {
    QStringList Words;
    for (const int32_t V : Values)
      Words << QString::number(V);
    return Words.join(',').toStdString();
  };
  // An option and its value are separate words, which the parser takes as a pair. The pin setting
  // is passed either way and does not rest on the child's default.
  std::vector<std::string> Args{Cat("--", BenchPeerChildOption),
                                "--level", Joined(O.Levels),
                                "--threads", Joined(Threads),
                                "--pattern", std::to_string(O.Pattern),
                                "--frames", std::to_string(O.Frames),
                                "--warmup", std::to_string(O.Warmup),
                                "--seed", std::to_string(O.Seed),
                                "--pace", std::to_string(O.PaceMs),
                                O.Pin ? "--pin" : "--no-pin",
                                "--kernel", KernelName(O.Kernel)};
  // Left out when empty, because NonEmpty would refuse an empty folder name; without the option
  // the child uses the built-in sprites, as this process does.
  if (!O.ImagesDir.empty())
    Args.insert(Args.end(), {"--images", O.ImagesDir});
  if (O.Quiet)
    Args.emplace_back("--quiet");
  return Args;
}

std::string BenchUsageHint() { return "see corebounce-bench --help"; }

// A raw string, shown with the line breaks and indents it has here. The defaults and limits in it
// are typed by hand and not taken from the constants, so a changed default, range or option has to
// be changed here as well.
std::string BenchHelpText() {
  return R"(NAME
    corebounce-bench - measure corebounce's renderer against pixman and OpenMP

SYNOPSIS
    corebounce-bench [OPTION]...
    corebounce-bench --chart-from FILE.json --chart FILE.svg

DESCRIPTION
    Renders the scenes of the corebounce window without a window: every frame
    moves each sprite and records one black fill and one sprite command per
    sprite, then renders the 800 x 600 picture in horizontal bands through the
    program's own job runner. Only the render is timed, per frame, with a
    monotonic clock, after the warm-up frames. With --pace, frames start at
    most every MS milliseconds, the bench sleeping in between as the window
    does (16 is the window's cadence); otherwise they run back to back.

    The same recorded frames are also drawn by the baselines:
      pixman   pixman_fill and PIXMAN_OP_ADD composites of a8r8g8b8 images,
               once on this thread alone ("single") and banded over the same
               worker counts through corebounce's job runner, with one set of
               pixman images per band ("banded");
      openmp   corebounce's own band replay and kernels, with the bands run by
               an OpenMP parallel for, schedule(static, 1), instead of the job
               runner; OpenMP's default wait policy, whose idle threads spin
               for a while after each frame;
      openmp-passive
               the same with OMP_WAIT_POLICY=passive: its threads sleep as soon
               as a frame is done, as corebounce's parked workers do. OpenMP
               reads that setting once at start-up, so corebounce-bench starts
               itself again as a child process with it set; the child times
               openmp-passive and, taking turns with it, corebounce again
               ("corebounce-child"), so that their ratio comes from one
               process.
    Every engine at every worker count renders the frames of a level in
    blocks of 25 timed frames (after the warm-up, each block starts with 3
    untimed ones), and the blocks of all of them take turns, so that bursts of
    load from elsewhere on a shared machine spread over all engines instead
    of tilting one ratio. A block starts once the threads of the block before
    have gone to sleep (an OpenMP team spins on for some milliseconds), or
    after 100 ms with a warning. All of them still see exactly the same frames; once
    per configuration every engine's last picture is compared byte for byte
    with corebounce's (the child's, by checksum, too), and the program stops
    with an error if one differs.

    It also measures what the machine itself allows: its scaling (the same
    private, cache-resident work on every worker, against one worker; 7
    rounds before the sweep and one after each round of its blocks, so that
    a burst of load from elsewhere moves it no more than the rows it is set
    against) and, before the sweep, its wake cost (the median time to wake
    one sleeping thread and see it run, and to wake N sleeping threads one
    after another, N = 8 or the usable CPUs if fewer).

    corebounce-bench measures and reports; scripts/speed-check judges the
    project's speed targets from its JSON documents.

OPTIONS
    -l, --level LIST      load levels 0 .. 10 (200 sprites each), e.g. 0,2,10
                          or 2-4; default 10
    -t, --threads LIST    worker counts 1 .. 16, e.g. 1,2,4,8, or 'all' for 1 up
                          to the usable CPUs; default 1, 2 and the usable CPUs.
                          Counts beyond the usable CPUs are skipped, and said so
    -p, --pattern P       sprite pattern 0 .. 5: 0 .. 4 give every sprite that
                          image, 5 a random one of the five; default 5
    -n, --frames N        timed frames per configuration, at least 1; default 300
    -w, --warmup N        untimed frames before them; default 30
    -s, --seed S          random seed, so runs see the same scenes; default 20240607
        --pace MS         start frames at most every MS milliseconds (0 .. 10000),
                          sleeping in between; default 0, back to back
        --pin             tie the workers to processors as the program does
                          (default)
        --no-pin          leave the workers' placement to the scheduler
    -i, --images DIR      load Image0.bmp .. Image4.bmp from DIR; default the
                          built-in sample sprites. A missing or unreadable image
                          is a warning and gives the program's 16 x 16 fallback
    -k, --kernel K        row kernels: auto, scalar, sse2, avx2 or avx512;
                          default auto
    -b, --baseline LIST   any of pixman, openmp, openmp-passive (default: all
                          three), or none
    -j, --json FILE       also write the results as JSON to FILE ('-': standard
                          output; the table then goes to standard error)
        --chart FILE      write an SVG chart of render time and parallel
                          efficiency against worker count ('-': standard output)
        --chart-from JSON chart a saved --json document instead of measuring
                          A report goes to a regular file only once it is
                          whole (a full disk leaves the old file); FIFOs and
                          devices are written in place, links through. The
                          same file twice is refused before the run
    -q, --quiet           print no table and no progress line
    -h, --help            show this help and exit
    -V, --version         show the version and exit

OUTPUT
    A header with the machine, its scaling and its wake cost, then one table
    row per configuration: engine, mode, level, sprites, workers, render time
    per frame in microseconds (min, median, 95th percentile, max), frames per
    second at the median, megapixels of sprite pixels added per second at the
    median, and the parallel efficiency T(1) / (N x T(N)) against the 1-worker
    row of the same engine and mode in the same run. While a sweep runs, a
    progress line is shown on standard error if it is a terminal.

    The JSON document holds "version", "context" (date, host, cpus, cpu_model,
    mhz, governor, kernel, build_type, git_commit, machine_scaling,
    wake_floor_us {one, sequence, threads}, ...), "config" (the options, with
    pace_ms), "runs" (one object per table row: engine, mode, pace_ms, level,
    objects, threads, pinned, frames, render_us {min, median, p95, max}, fps,
    mpix_per_s, efficiency, cpu_us_per_frame: the process's CPU time per
    frame of the engine's blocks, the wait before each included, so what its
    threads spent on it spinning or polling as well; for corebounce's own
    rows also band_start_us, from the dispatch to the start of the band that
    started last, and longest_band_us, the longest band's own time, both per
    frame and with the same four figures), "targets" (now always empty: see
    scripts/speed-check), "skipped" and "warnings".

EXIT STATUS
    0  success
    1  a picture differed, the child process failed or sent rows that were
       not asked for, a --chart-from document could not be read or held
       figures out of range, a report or the table could not be written
       (the line on standard error names the file and the reason), or the
       system refused a thread (a pids or process limit): the run could
       not be done
    2  bad command line, including an unreadable --images folder

EXAMPLES
    corebounce-bench --level 2,10 --threads 1,2,4,8,15 --json back.json
    corebounce-bench --level 2,10 --threads 1,2,4,8,15 --pace 16 --json paced.json
    scripts/speed-check back.json paced.json
    corebounce-bench --chart-from run.json --chart run.svg
)";
}
