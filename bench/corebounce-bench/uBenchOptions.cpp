#include "uBenchOptions.h"

#include "bench/report/uReportText.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace {

// Long-only options get codes above the character range.
enum : int {
  OptPin = 256,
  OptNoPin,
  OptChart,
  OptChartFrom,
};

const option LongOptions[] = {
    {"level", required_argument, nullptr, 'l'},
    {"threads", required_argument, nullptr, 't'},
    {"pattern", required_argument, nullptr, 'p'},
    {"frames", required_argument, nullptr, 'n'},
    {"warmup", required_argument, nullptr, 'w'},
    {"seed", required_argument, nullptr, 's'},
    {"pin", no_argument, nullptr, OptPin},
    {"no-pin", no_argument, nullptr, OptNoPin},
    {"images", required_argument, nullptr, 'i'},
    {"kernel", required_argument, nullptr, 'k'},
    {"baseline", required_argument, nullptr, 'b'},
    {"json", required_argument, nullptr, 'j'},
    {"chart", required_argument, nullptr, OptChart},
    {"chart-from", required_argument, nullptr, OptChartFrom},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};
// Leading ':' so a missing value is told apart from an unknown option.
constexpr const char* ShortOptions = ":l:t:p:n:w:s:i:k:b:j:qhV";

std::string Quoted(std::string_view Text) { return Cat("'", Text, "'"); }

const option* OptionByCode(int Code) {
  for (const option* O = LongOptions; O->name != nullptr; ++O)
    if (O->val == Code)
      return O;
  return nullptr;
}

std::string OptionName(int Code) {
  const option* O = OptionByCode(Code);
  return O != nullptr ? std::string("--") + O->name : std::string("-") + char(Code);
}

// Explains why getopt refused the long option in Word ("--name[=value]").
std::string LongOptionError(std::string_view Word) {
  std::string_view Name = Word.substr(2);
  const size_t Equals = Name.find('=');
  const bool HasValue = Equals != std::string_view::npos;
  Name = Name.substr(0, Equals);
  std::vector<const option*> Matches;
  for (const option* O = LongOptions; O->name != nullptr; ++O) {
    if (Name == O->name) {
      Matches = {O};
      break;
    }
    if (!Name.empty() && std::string_view(O->name).substr(0, Name.size()) == Name)
      Matches.push_back(O);
  }
  if (Matches.size() == 1 && HasValue && Matches[0]->has_arg == no_argument)
    return Cat("option --", Matches[0]->name, " takes no value");
  if (Matches.size() > 1) {
    std::string Text = Cat("ambiguous option ", Quoted(Word.substr(0, 2 + Name.size())), " (could be");
    for (size_t i = 0; i < Matches.size(); ++i)
      Text += std::string(i == 0 ? " --" : ", --") + Matches[i]->name;
    return Text + ")";
  }
  return Cat("unrecognised option ", Quoted(Word.substr(0, 2 + Name.size())));
}

template <typename T>
bool ParseNumber(std::string_view Text, T& Value) {
  if (Text.empty())
    return false;
  const char* End = Text.data() + Text.size();
  const auto [Ptr, Ec] = std::from_chars(Text.data(), End, Value);
  return Ec == std::errc() && Ptr == End;
}

bool ParseBounded(std::string_view Name, std::string_view Text, int64_t Min, int64_t Max, int64_t& Value,
                  std::string& Error) {
  if (!ParseNumber(Text, Value)) {
    Error = Cat(Name, ": ", Quoted(Text), " is not a whole number");
    return false;
  }
  if (Value < Min || Value > Max) {
    Error = Cat(Name, ": ", Quoted(Text), " is outside ", std::to_string(Min), " .. ", std::to_string(Max));
    return false;
  }
  return true;
}

bool ParseBaselines(std::string_view Text, TBenchOptions& Options, std::string& Error) {
  bool Pixman = false, OpenMP = false, None = false;
  size_t Start = 0;
  for (;;) {
    const size_t Comma = Text.find(',', Start);
    const std::string_view Item = Text.substr(Start, Comma == std::string_view::npos ? Text.npos : Comma - Start);
    if (Item == "pixman")
      Pixman = true;
    else if (Item == "openmp")
      OpenMP = true;
    else if (Item == "none")
      None = true;
    else {
      Error = Cat("--baseline: ", Quoted(Item), " is not one of pixman, openmp, none");
      return false;
    }
    if (Comma == std::string_view::npos)
      break;
    Start = Comma + 1;
  }
  if (None && (Pixman || OpenMP)) {
    Error = "--baseline: 'none' cannot be combined with other baselines";
    return false;
  }
  Options.Pixman = Pixman;
  Options.OpenMP = OpenMP;
  return true;
}

bool ParseThreads(std::string_view Text, TThreadsChoice& Choice, std::string& Error) {
  if (Text == "all") {
    Choice = {TThreadsChoice::All, {}};
    return true;
  }
  std::vector<int32_t> Counts;
  if (!ParseIntList(Text, BenchMinThreads, BenchMaxThreads, Counts, Error)) {
    Error = Cat("--threads: ", Error);
    return false;
  }
  Choice = {TThreadsChoice::List, std::move(Counts)};
  return true;
}

bool NonEmpty(std::string_view Name, std::string_view What, const char* Value, std::string& Error) {
  if (Value != nullptr && *Value != '\0')
    return true;
  Error = Cat(Name, ": needs a ", What, " name");
  return false;
}

// Applies one recognised option; false with Error on a bad value.
bool Apply(int Code, const char* Arg, TBenchOptions& Options, std::string& Error) {
  int64_t Value = 0;
  switch (Code) {
    case 'l':
      if (!ParseIntList(Arg, BenchMinLevel, BenchMaxLevel, Options.Levels, Error)) {
        Error = Cat("--level: ", Error);
        return false;
      }
      return true;
    case 't':
      return ParseThreads(Arg, Options.Threads, Error);
    case 'p':
      if (!ParseBounded("--pattern", Arg, BenchMinPattern, BenchMaxPattern, Value, Error))
        return false;
      Options.Pattern = int32_t(Value);
      return true;
    case 'n':
      if (!ParseBounded("--frames", Arg, 1, BenchMaxFrames, Value, Error))
        return false;
      Options.Frames = Value;
      return true;
    case 'w':
      if (!ParseBounded("--warmup", Arg, 0, BenchMaxFrames, Value, Error))
        return false;
      Options.Warmup = Value;
      return true;
    case 's':
      if (!ParseNumber(std::string_view(Arg), Options.Seed)) {
        Error = Cat("--seed: ", Quoted(Arg), " is not a whole number from 0 to 18446744073709551615");
        return false;
      }
      return true;
    case OptPin:
    case OptNoPin:
      Options.Pin = Code == OptPin;
      return true;
    case 'i':
      if (!NonEmpty("--images", "folder", Arg, Error))
        return false;
      Options.ImagesDir = Arg;
      return true;
    case 'k':
      if (!ParseKernelName(Arg, Options.Kernel)) {
        Error = Cat("--kernel: ", Quoted(Arg), " is not one of auto, scalar, sse2, avx2");
        return false;
      }
      return true;
    case 'b':
      return ParseBaselines(Arg, Options, Error);
    case 'j':
      if (!NonEmpty("--json", "file", Arg, Error))
        return false;
      Options.JsonPath = Arg;
      return true;
    case OptChart:
      if (!NonEmpty("--chart", "file", Arg, Error))
        return false;
      Options.ChartPath = Arg;
      return true;
    case OptChartFrom:
      if (!NonEmpty("--chart-from", "file", Arg, Error))
        return false;
      Options.ChartFrom = Arg;
      return true;
    case 'q':
      Options.Quiet = true;
      return true;
    case 'h':
      Options.Help = true;
      return true;
    case 'V':
      Options.Version = true;
      return true;
    default:
      Error = Cat("internal error: option code ", std::to_string(Code), " is not handled");
      return false;
  }
}

// Options that make sense only together.
bool CheckCombination(const TBenchOptions& Options, std::string& Error) {
  if (Options.JsonPath == "-" && Options.ChartPath == "-") {
    Error = "--json - and --chart - cannot both write to standard output";
    return false;
  }
  if (!Options.ChartFrom.empty() && Options.ChartPath.empty()) {
    Error = "--chart-from needs --chart FILE to say where the chart goes";
    return false;
  }
  return true;
}

}  // namespace

bool ParseIntList(std::string_view Text, int32_t Min, int32_t Max, std::vector<int32_t>& Values,
                  std::string& Error) {
  std::vector<int32_t> Parsed;
  size_t Start = 0;
  for (;;) {
    const size_t Comma = Text.find(',', Start);
    const std::string_view Item = Text.substr(Start, Comma == std::string_view::npos ? Text.npos : Comma - Start);
    if (Item.empty()) {
      Error = Cat("empty item in ", Quoted(Text));
      return false;
    }
    // A range "A-B"; the first character may be a minus sign of A itself.
    const size_t Dash = Item.find('-', 1);
    const std::string_view First = Item.substr(0, Dash);
    const std::string_view Last = Dash == std::string_view::npos ? First : Item.substr(Dash + 1);
    int64_t Low = 0, High = 0;
    if (!ParseNumber(First, Low) || !ParseNumber(Last, High)) {
      Error = Quoted(Item) + " is not a whole number or a range A-B";
      return false;
    }
    for (const int64_t V : {Low, High})
      if (V < Min || V > Max) {
        Error = Cat(Quoted(std::to_string(V)), " is outside ", std::to_string(Min), " .. ", std::to_string(Max));
        return false;
      }
    if (Low > High) {
      Error = Cat("range ", Quoted(Item), " runs backwards");
      return false;
    }
    for (int64_t V = Low; V <= High; ++V)
      Parsed.push_back(int32_t(V));
    if (Comma == std::string_view::npos)
      break;
    Start = Comma + 1;
  }
  std::sort(Parsed.begin(), Parsed.end());
  Parsed.erase(std::unique(Parsed.begin(), Parsed.end()), Parsed.end());
  Values = std::move(Parsed);
  return true;
}

bool ParseBenchOptions(int Argc, char* const* Argv, TBenchOptions& Options, std::string& Error) {
  Options = TBenchOptions{};
  // getopt keeps its state in globals: start afresh and report errors ourselves.
  optind = 0;
  opterr = 0;
  for (;;) {
    const int Code = getopt_long(Argc, Argv, ShortOptions, LongOptions, nullptr);
    if (Code == -1)
      break;
    if (Code == ':') {
      Error = OptionName(optopt) + " needs a value";
      return false;
    }
    if (Code == '?') {
      const char* Word = Argv[optind - 1];
      if (optopt == 0 || OptionByCode(optopt) != nullptr)
        Error = std::strncmp(Word, "--", 2) == 0 ? LongOptionError(Word) : Cat("unrecognised option ", Quoted(Word));
      else
        Error = Cat("unrecognised option ", Quoted(std::string(1, '-') + char(optopt)));
      return false;
    }
    if (!Apply(Code, optarg, Options, Error))
      return false;
  }
  if (optind < Argc) {
    Error = Cat("unexpected argument ", Quoted(Argv[optind]), " (all settings are options; see --help)");
    return false;
  }
  return CheckCombination(Options, Error);
}

TThreadPlan ResolveThreads(const TThreadsChoice& Choice, int32_t Usable) {
  const int32_t Top = std::clamp(Usable, BenchMinThreads, BenchMaxThreads);
  std::vector<int32_t> Wanted;
  switch (Choice.Kind) {
    case TThreadsChoice::Default:
      Wanted = {1, 2, Top};
      break;
    case TThreadsChoice::All:
      for (int32_t N = 1; N <= Top; ++N)
        Wanted.push_back(N);
      break;
    case TThreadsChoice::List:
      Wanted = Choice.Counts;
      break;
  }
  std::sort(Wanted.begin(), Wanted.end());
  Wanted.erase(std::unique(Wanted.begin(), Wanted.end()), Wanted.end());
  TThreadPlan Plan;
  for (const int32_t N : Wanted)
    (N <= std::max(Usable, 1) ? Plan.Run : Plan.Skipped).push_back(N);
  return Plan;
}

std::string BenchUsageHint() { return "Try 'corebounce-bench --help' for more information."; }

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
    monotonic clock, after the warm-up frames.

    The same recorded frames are also drawn by the baselines:
      pixman   pixman_fill and PIXMAN_OP_ADD composites of a8r8g8b8 images,
               once on this thread alone ("single") and banded over the same
               worker counts through corebounce's job runner, with one set of
               pixman images per band ("banded");
      openmp   corebounce's own band replay and kernels, with the bands run by
               an OpenMP parallel for, schedule(static, 1), instead of the job
               runner.
    Every engine at every worker count renders the frames of a level in
    blocks of 25 timed frames (after the warm-up, each block starts with 3
    untimed ones), and the blocks of all of them take turns, so that bursts of
    load from elsewhere on a shared machine spread over all engines instead
    of tilting one ratio. All of them still see exactly the same frames; once
    per configuration every engine's last picture is compared byte for byte
    with corebounce's, and the program stops with an error if one differs.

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
        --pin             tie the workers to processors as the program does
                          (default)
        --no-pin          leave the workers' placement to the scheduler
    -i, --images DIR      load Image0.bmp .. Image4.bmp from DIR; default the
                          built-in sample sprites. A missing or unreadable image
                          is a warning and gives the program's 16 x 16 fallback
    -k, --kernel K        row kernels: auto, scalar, sse2 or avx2; default auto
    -b, --baseline LIST   pixman, openmp, both (pixman,openmp; default) or none
    -j, --json FILE       also write the results as JSON to FILE ('-': standard
                          output; the table then goes to standard error)
        --chart FILE      write an SVG chart of render time and parallel
                          efficiency against worker count ('-': standard output)
        --chart-from JSON chart a saved --json document instead of measuring
    -q, --quiet           print no table and no progress line
    -h, --help            show this help and exit
    -V, --version         show the version and exit

OUTPUT
    One table row per configuration: engine, mode, level, sprites, workers,
    render time per frame in microseconds (min, median, 95th percentile, max),
    frames per second at the median, megapixels of sprite pixels added per
    second at the median, and the parallel efficiency T(1) / (N x T(N)) against
    the 1-worker row of the same engine and mode in the same run. Below it:
    the machine's own scaling (every worker runs the same private, cache-
    resident work, so this is the ceiling for any engine's efficiency), and
    the speed targets with their measured ratios. While a sweep runs, a
    progress line is shown on standard error if it is a terminal.

    The JSON document holds "version", "context" (date, host, cpus, cpu_model,
    mhz, governor, kernel, build_type, git_commit, machine_scaling, ...),
    "config" (the options), "runs" (one object per table row: engine, mode,
    level, objects, threads, pinned, frames, render_us {min, median, p95,
    max}, fps, mpix_per_s, efficiency), "targets", "skipped" and "warnings".

EXIT STATUS
    0  success
    1  a picture differed, or a file could not be written or read
    2  bad command line, including an unreadable --images folder

EXAMPLES
    corebounce-bench --level 2,10 --threads 1,2,4,8,15
    corebounce-bench --threads all --json run.json --chart run.svg
    corebounce-bench --chart-from run.json --chart run.svg
)";
}
