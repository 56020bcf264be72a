/*
 * Turns the argument list into either start options or a finished answer with an exit status and
 * its text. Qt's own options are split off first, then one table of options feeds both the parser
 * and the help. Small readers check the values and each return an error line, empty when all is
 * well; the first that is not empty becomes a refusal with status 2. Nothing here prints or exits,
 * which is left to the caller.
 */
#include "app/uCommandLine.h"

#include "app/uPacing.h"
#include "app/uQtOptions.h"
#include "app/uRangeOption.h"
#include "report/uReportWriter.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLocale>

#include <array>

namespace {

// The index is the pattern's number, so the order counts. "mix" has to stay last, at MixedPattern,
// because the help takes the names before it as the plain patterns. A name too few would still
// compile and leave a null pointer at the end.
constexpr std::array<const char*, MixedPattern + 1> PatternNames = {"ring",  "square", "fog",
                                                                   "noise", "spiral", "mix"};

// The first Count pattern names, as a list in a sentence.
QString PatternNameList(int32_t Count) {
  // Count may be at most MixedPattern + 1, the size of the table. MixedPattern itself gives "ring,
  // square, fog, noise, spiral", without "mix".
  QStringList Names;
  for (int32_t i = 0; i < Count; ++i)
    Names.append(QLatin1String(PatternNames[size_t(i)]));
  return Names.join(QStringLiteral(", "));
}

// The texts take their limits and defaults from the constants and default-constructed settings
// that the readers use too, so the help cannot drift from the checks. Where an option has two
// names the long one comes last; the error lines rely on that.
struct TOptions {
  QCommandLineOption Help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit.")};
  QCommandLineOption Version{{QStringLiteral("v"), QStringLiteral("version")},
                             QStringLiteral("Show the program's version and exit.")};
  QCommandLineOption Level{{QStringLiteral("l"), QStringLiteral("level")},
                           QStringLiteral("Load level 0-%1: %2 sprites per level (default %3).")
                               .arg(MaxLevel)
                               .arg(ObjectsPerLevel)
                               .arg(TSettings().FLevel),
                           QStringLiteral("N")};
  QCommandLineOption Threads{{QStringLiteral("t"), QStringLiteral("threads")},
                             QStringLiteral("Worker threads %1-%2 (default %3); never more than the "
                                            "processors this process may use, the caption shows how many run.")
                                 .arg(MinThreadCount)
                                 .arg(MaxThreadCount)
                                 .arg(TSettings().FThreadCount),
                             QStringLiteral("N")};
  // The number fills %1, then the three strings fill %2 to %4 in one pass: the plain names, "mix"
  // and the name of the default.
  QCommandLineOption Pattern{{QStringLiteral("p"), QStringLiteral("pattern")},
                             QStringLiteral("Sprite pattern 0-%1 or its name: %2, "
                                            "or %3 for one of the five at random per sprite (default %4).")
                                 .arg(MixedPattern)
                                 .arg(PatternNameList(MixedPattern), QLatin1String(PatternNames[MixedPattern]),
                                      QLatin1String(PatternNames[size_t(TSettings().FPattern)])),
                             QStringLiteral("N|NAME")};
  QCommandLineOption Load{
      QStringLiteral("load"),
      QStringLiteral("Load the CPU further: after each frame the workers go on rendering bands of that "
                     "frame, each checked by another worker, until P per cent (%1-%2) of every worker's %3 ms "
                     "frame period is used. A mismatch is written on standard error as corebounce-load "
                     "writes it, and the window goes on. The picture, the pace and the caption stay as they "
                     "are; a window that stands still (not active, or the settings open) uses no CPU either "
                     "way. Default off.")
          .arg(MinLoadPercent)
          .arg(MaxLoadPercent)
          .arg(FramePeriodMs),
      QStringLiteral("P")};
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

// Options keeps its defaults here, as nothing is started once ExitStatus is set.
TCommandLine Finished(int Status, const QString& Text) {
  TCommandLine Result;
  Result.ExitStatus = Status;
  Result.Text = Text;
  return Result;
}

// Line comes without program name or line break, as both are added here: "--screenshot needs a
// file name" becomes "corebounce: --screenshot needs a file name". The application name must be
// set before parsing.
TCommandLine Refused(const QString& Line) {
  return Finished(2, QStringLiteral("%1: %2\n").arg(QCoreApplication::applicationName(), Line));
}

// The product is the sprite count at the highest level. The English locale groups its digits the
// same way on every system, 2000 as 2,000.
QString Description() {
  // Qt does not wrap the description.
  return QStringLiteral("Loads every core: up to %1 sprites are added onto a picture of %2 x %3\n"
                        "pixels by worker threads, one band of the picture each. A click in the\n"
                        "window opens the settings; the options below choose them at start.")
      .arg(QLocale(QLocale::English).toString(MaxLevel * ObjectsPerLevel))
      .arg(SceneWidth)
      .arg(SceneHeight);
}

// Qt's parser has no place for them; the help ends with them, after Qt's options.
QString ExitStatusHelp() {
  // Fixed text, not tied to the code that returns these values: 2 comes from Refused, 1 from main
  // when there is no display or no worker thread. A change there has to be repeated here.
  return QStringLiteral(
      "\nExit status:\n"
      "  0  the window was closed; with --screenshot, the picture was written and,\n"
      "     unless the screen is scaled, equals the rendered frame\n"
      "  1  no display to show the window on, the system refused a worker thread,\n"
      "     or a frame failed to render\n"
      "  2  bad command line; nothing was shown\n"
      "  3  --screenshot: the picture was written, but pixels differ from the frame\n"
      "  4  --screenshot: the picture could not be taken or written\n");
}

// Tries a number first, then the names in any letter case, so "3" and "Noise" both give 3. The
// message from ReadBoundedValue is dropped, because ReadPattern words one that covers the names as
// well.
std::optional<int32_t> PatternOf(const QString& Text) {
  int32_t Number = 0;
  if (ReadBoundedValue(QStringLiteral("pattern"), Text, 0, MixedPattern, Number).isEmpty())
    return Number;
  for (int32_t i = 0; i <= MixedPattern; ++i)
    if (Text.compare(QLatin1String(PatternNames[size_t(i)]), Qt::CaseInsensitive) == 0)
      return i;
  return std::nullopt;
}

// Each reader below leaves its part of the options as they are when its
// options are not given, and returns the error line when a value is bad (an
// empty string when all are good). A repeated option counts with its last
// value, as is usual.

QString ReadWholeNumber(const QCommandLineParser& Parser, const QCommandLineOption& Option, int32_t Min,
                        int32_t Max, int32_t& Value) {
  // The value of an option that was not given is empty and must not be judged as bad input.
  if (!Parser.isSet(Option))
    return {};
  // The last name is the long one, so "level" is passed on even when the user typed -l.
  return ReadBoundedValue(Option.names().constLast(), Parser.value(Option), Min, Max, Value);
}

// Value changes only after PatternOf has accepted the text. The list in the error takes one name
// more than the plain patterns, so that "mix" is offered too.
QString ReadPattern(const QCommandLineParser& Parser, const QCommandLineOption& Option, int32_t& Value) {
  if (!Parser.isSet(Option))
    return {};
  const QString Text = Parser.value(Option);
  const std::optional<int32_t> Pattern = PatternOf(Text);
  if (!Pattern)
    return QStringLiteral("--%1: '%2' is not 0 .. %3 nor one of %4")
        .arg(Option.names().constLast(), Text)
        .arg(MixedPattern)
        .arg(PatternNameList(MixedPattern + 1));
  Value = *Pattern;
  return {};
}

QString ReadSettings(const QCommandLineParser& Parser, const TOptions& O, TSettings& S) {
  // Set either way: true without --no-pin, false with it.
  S.FAssignProcessors = !Parser.isSet(O.NoPin);
  // The list is built in full before the loop starts, so all three readers run, and the earliest
  // error in this order is returned. With a bad level and a bad thread count the user reads about
  // the level. S may by then hold the values that were good.
  for (const QString& Error : {ReadWholeNumber(Parser, O.Level, 0, MaxLevel, S.FLevel),
                               ReadWholeNumber(Parser, O.Threads, MinThreadCount, MaxThreadCount, S.FThreadCount),
                               ReadPattern(Parser, O.Pattern, S.FPattern)})
    if (!Error.isEmpty())
      return Error;
  return {};
}

QString ReadScreenshot(const QCommandLineParser& Parser, const TOptions& O, TScreenshotRequest& Shot) {
  Shot.Dialog = Parser.isSet(O.ScreenshotDialog);
  if (Parser.isSet(O.Screenshot)) {
    Shot.FileName = Parser.value(O.Screenshot);
    // An empty name stands for no screenshot in the request, so it would otherwise be ignored
    // without a word.
    if (Shot.FileName.isEmpty())
      return QStringLiteral("--screenshot needs a file name");
    // Refused before anything is shown: a folder, a name that is not UTF-8
    // (it would be written under another), a folder this process may not write.
    std::string Why;
    if (!CheckReportPaths({{"--screenshot", Shot.FileName.toStdString()}}, Why))
      return QString::fromStdString(Why);
  } else if (Parser.isSet(O.ScreenshotFrames) || Shot.Dialog) {
    // With both dependent options given, the dialog one is named.
    return QStringLiteral("--%1 needs --screenshot FILE")
        .arg((Shot.Dialog ? O.ScreenshotDialog : O.ScreenshotFrames).names().constLast());
  }
  // Also reached when no screenshot option is given; Frames then keeps its default.
  return ReadWholeNumber(Parser, O.ScreenshotFrames, 1, MaxScreenshotFrames, Shot.Frames);
}

}  // namespace

// The order of the checks decides which answer wins. An unknown option is refused even beside
// --help, while "--help --level x" shows the help with status 0, as values are read last.
TCommandLine ParseCommandLine(const QStringList& Arguments) {
  const TOptions O;
  QCommandLineParser Parser;
  Parser.setApplicationDescription(Description());
  // -level reads as --level, as Qt's own options are written with one dash.
  Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  // A new member of TOptions has to be listed here too, or the parser refuses it as unknown.
  Parser.addOptions({O.Help, O.Version, O.Level, O.Threads, O.Pattern, O.Load, O.NoPin, O.Screenshot,
                     O.ScreenshotFrames, O.ScreenshotDialog});

  const TQtOptions QtPart = SplitQtOptions(Arguments);
  // parse() only reports a failure, where process() would print the message and end the program
  // itself.
  if (!Parser.parse(QtPart.Others))
    return Refused(Parser.errorText() + QStringLiteral(" See --help."));
  if (Parser.isSet(O.Help))
    return Finished(0, Parser.helpText() + QLatin1Char('\n') + QtOptionsHelp() + ExitStatusHelp());
  if (Parser.isSet(O.Version))
    return Finished(0, QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                                     QCoreApplication::applicationVersion()));
  // Held back until here, so that --help and --version still answer beside a bad Qt option.
  if (!QtPart.Error.isEmpty())
    return Refused(QtPart.Error);
  // A pattern name without its option, as in "corebounce fog", ends here.
  if (!Parser.positionalArguments().isEmpty())
    return Refused(QStringLiteral("unexpected argument \"%1\"; the program takes options only. See --help.")
                       .arg(Parser.positionalArguments().first()));
  TCommandLine Result;
  // All three calls are made before the first error is looked at, so the screenshot path is
  // checked even when a setting is bad. Refused builds a new result, which drops whatever was
  // already stored in Result.
  for (const QString& Error :
       {ReadSettings(Parser, O, Result.Options.Settings),
        ReadWholeNumber(Parser, O.Load, MinLoadPercent, MaxLoadPercent, Result.Options.Load),
        ReadScreenshot(Parser, O, Result.Options.Screenshot)})
    if (!Error.isEmpty())
      return Refused(Error);
  Result.Options.Platform = QtPart.Platform;
  Result.Options.Display = QtPart.Display;
  // ExitStatus is still unset, which tells main to go on and open the window.
  return Result;
}
