#include "app/uCommandLine.h"

#include "app/uRangeOption.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <array>

namespace {

constexpr std::array<const char*, MixedPattern + 1> PatternNames = {"ring",  "square", "fog",
                                                                   "noise", "spiral", "mix"};

struct TOptions {
  QCommandLineOption Help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit.")};
  QCommandLineOption Version{{QStringLiteral("v"), QStringLiteral("version")},
                             QStringLiteral("Show the program's version and exit.")};
  QCommandLineOption Level{{QStringLiteral("l"), QStringLiteral("level")},
                           QStringLiteral("Load level 0-%1: %2 sprites per level (default 2).")
                               .arg(MaxLevel)
                               .arg(ObjectsPerLevel),
                           QStringLiteral("N")};
  QCommandLineOption Threads{{QStringLiteral("t"), QStringLiteral("threads")},
                             QStringLiteral("Worker threads %1-%2 (default 2); never more than the "
                                            "processors this process may use, the caption shows how many run.")
                                 .arg(MinThreadCount)
                                 .arg(MaxThreadCount),
                             QStringLiteral("N")};
  QCommandLineOption Pattern{{QStringLiteral("p"), QStringLiteral("pattern")},
                             QStringLiteral("Sprite pattern 0-%1 or its name: ring, square, fog, noise, spiral, "
                                            "or mix for one of the five at random per sprite (default ring).")
                                 .arg(MixedPattern),
                             QStringLiteral("N|NAME")};
  QCommandLineOption NoPin{QStringLiteral("no-pin"),
                           QStringLiteral("Leave the workers untied to processors (by default they are tied).")};
  QCommandLineOption Screenshot{
      QStringLiteral("screenshot"),
      QStringLiteral("After some frames, write the window as the display shows it to FILE (PNG), compare it "
                     "with the rendered frame and quit: status 0 when they are equal, 3 when pixels differ, "
                     "4 when the picture cannot be taken or written."),
      QStringLiteral("FILE")};
  QCommandLineOption ScreenshotFrames{QStringLiteral("screenshot-frames"),
                                      QStringLiteral("Frames drawn before the screenshot, 1-%1 (default %2).")
                                          .arg(MaxScreenshotFrames)
                                          .arg(TScreenshotRequest().Frames),
                                      QStringLiteral("N")};
  QCommandLineOption ScreenshotDialog{
      QStringLiteral("screenshot-dialog"),
      QStringLiteral("Open the settings as a click would and write the dialog instead of the window.")};
};

TCommandLine Refused(const QString& Line) {
  TCommandLine Result;
  Result.ExitStatus = 2;
  Result.Text = QStringLiteral("%1: %2\n").arg(QCoreApplication::applicationName(), Line);
  return Result;
}

QString BadValue(const QCommandLineOption& Option, const QString& Value, const QString& Allowed) {
  return QStringLiteral("--%1 \"%2\": %3").arg(Option.names().constLast(), Value, Allowed);
}

QString WholeNumber(int32_t Min, int32_t Max) {
  return QStringLiteral("not a whole number from %1 to %2").arg(Min).arg(Max);
}

std::optional<int32_t> PatternOf(const QString& Text) {
  if (const std::optional<int32_t> Number = IntInRange(Text, 0, MixedPattern))
    return Number;
  for (int32_t i = 0; i <= MixedPattern; ++i)
    if (Text.compare(QLatin1String(PatternNames[size_t(i)]), Qt::CaseInsensitive) == 0)
      return i;
  return std::nullopt;
}

// Reads the values into Result.Options; an empty result means they were all good.
QString ReadValues(const QCommandLineParser& Parser, const TOptions& O, TCommandLine& Result) {
  TSettings& S = Result.Options.Settings;
  // A repeated option counts with its last value, as is usual.
  if (Parser.isSet(O.Level)) {
    const QString Text = Parser.value(O.Level);
    const std::optional<int32_t> Level = IntInRange(Text, 0, MaxLevel);
    if (!Level)
      return BadValue(O.Level, Text, WholeNumber(0, MaxLevel));
    S.FLevel = *Level;
  }
  if (Parser.isSet(O.Threads)) {
    const QString Text = Parser.value(O.Threads);
    const std::optional<int32_t> Threads = IntInRange(Text, MinThreadCount, MaxThreadCount);
    if (!Threads)
      return BadValue(O.Threads, Text, WholeNumber(MinThreadCount, MaxThreadCount));
    S.FThreadCount = *Threads;
  }
  if (Parser.isSet(O.Pattern)) {
    const QString Text = Parser.value(O.Pattern);
    const std::optional<int32_t> Pattern = PatternOf(Text);
    if (!Pattern)
      return BadValue(O.Pattern, Text,
                      QStringLiteral("not 0 to %1 nor one of ring, square, fog, noise, spiral, mix").arg(MixedPattern));
    S.FPattern = *Pattern;
  }
  S.FAssignProcessors = !Parser.isSet(O.NoPin);

  TScreenshotRequest& Shot = Result.Options.Screenshot;
  if (Parser.isSet(O.Screenshot)) {
    Shot.FileName = Parser.value(O.Screenshot);
    if (Shot.FileName.isEmpty())
      return QStringLiteral("--screenshot needs a file name");
  }
  if (Parser.isSet(O.ScreenshotFrames)) {
    const QString Text = Parser.value(O.ScreenshotFrames);
    const std::optional<int32_t> Frames = IntInRange(Text, 1, MaxScreenshotFrames);
    if (!Frames)
      return BadValue(O.ScreenshotFrames, Text, WholeNumber(1, MaxScreenshotFrames));
    Shot.Frames = uint64_t(*Frames);
  }
  Shot.Dialog = Parser.isSet(O.ScreenshotDialog);
  if (Shot.FileName.isEmpty() && (Parser.isSet(O.ScreenshotFrames) || Shot.Dialog))
    return QStringLiteral("--%1 needs --screenshot FILE")
        .arg(Parser.isSet(O.ScreenshotFrames) ? QStringLiteral("screenshot-frames")
                                               : QStringLiteral("screenshot-dialog"));
  return {};
}

}  // namespace

TCommandLine ParseCommandLine(const QStringList& Arguments) {
  const TOptions O;
  QCommandLineParser Parser;
  Parser.setApplicationDescription(
      // Qt does not wrap the description.
      QStringLiteral("Loads every core: up to 2,000 sprites are added onto an 800 x 600 picture\n"
                     "by worker threads, one band of the picture each. A click in the window\n"
                     "opens the settings; the options below choose them at start."));
  // -level reads as --level, and a Qt option such as -platform is named
  // whole in the error instead of as its first letter.
  Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  Parser.addOptions({O.Help, O.Version, O.Level, O.Threads, O.Pattern, O.NoPin, O.Screenshot,
                     O.ScreenshotFrames, O.ScreenshotDialog});

  if (!Parser.parse(Arguments))
    return Refused(Parser.errorText() + QStringLiteral(" See --help."));
  TCommandLine Result;
  if (Parser.isSet(O.Help)) {
    Result.ExitStatus = 0;
    Result.Text = Parser.helpText();
    return Result;
  }
  if (Parser.isSet(O.Version)) {
    Result.ExitStatus = 0;
    Result.Text = QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                                 QCoreApplication::applicationVersion());
    return Result;
  }
  if (!Parser.positionalArguments().isEmpty())
    return Refused(QStringLiteral("unexpected argument \"%1\"; the program takes options only. See --help.")
                       .arg(Parser.positionalArguments().first()));
  if (const QString Error = ReadValues(Parser, O, Result); !Error.isEmpty())
    return Refused(Error);
  return Result;
}
