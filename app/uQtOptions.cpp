#include "app/uQtOptions.h"

#include <array>
#include <optional>

namespace {

enum class TValue {
  None,         // a switch
  Apart,        // -name VALUE
  ApartOrJoined // -name VALUE or -name=VALUE
};

struct TQtOption {
  const char* Name;
  TValue Value;
};

// As documented for the QGuiApplication and QApplication constructors;
// -display and -geometry are the X11 platform's.
constexpr std::array<TQtOption, 14> QtOptions = {{
    {"platform", TValue::Apart},
    {"platformpluginpath", TValue::Apart},
    {"platformtheme", TValue::Apart},
    {"plugin", TValue::Apart},
    {"qwindowgeometry", TValue::Apart},
    {"qwindowicon", TValue::Apart},
    {"qwindowtitle", TValue::Apart},
    {"reverse", TValue::None},
    {"session", TValue::Apart},
    {"display", TValue::Apart},
    {"geometry", TValue::Apart},
    {"style", TValue::ApartOrJoined},
    {"stylesheet", TValue::ApartOrJoined},
    {"widgetcount", TValue::None},
}};

const TQtOption* QtOptionNamed(const QString& Name) {
  for (const TQtOption& Option : QtOptions)
    if (Name == QLatin1String(Option.Name))
      return &Option;
  return nullptr;
}

// An argument as an option: as written up to any '=', its name without the
// dashes, and what follows the '='. No name when it is no option.
struct TWord {
  QString Written;
  QString Name;
  std::optional<QString> Joined;
};

TWord WordOf(const QString& Argument) {
  TWord Word;
  if (!Argument.startsWith(QLatin1Char('-')))
    return Word;
  const qsizetype Equals = Argument.indexOf(QLatin1Char('='));
  Word.Written = Equals < 0 ? Argument : Argument.left(Equals);
  Word.Name = Word.Written.mid(Word.Written.startsWith(QLatin1String("--")) ? 2 : 1);
  if (Equals >= 0)
    Word.Joined = Argument.mid(Equals + 1);
  return Word;
}

// Reads the option's value, from the argument itself or the next one (then
// moving i on to it); returns the error line, or an empty string.
QString ReadValue(const TQtOption& Option, const TWord& Word, const QStringList& Arguments, qsizetype& i,
                  QString& Value) {
  if (Option.Value == TValue::None)
    return Word.Joined ? QStringLiteral("%1 takes no value").arg(Word.Written) : QString();
  if (Word.Joined) {
    Value = *Word.Joined;
    return Option.Value == TValue::Apart
               ? QStringLiteral("%1 takes its value as the next argument: %1 %2").arg(Word.Written, Value)
               : QString();
  }
  if (i + 1 >= Arguments.size())
    return QStringLiteral("%1 needs a value").arg(Word.Written);
  Value = Arguments[++i];
  return {};
}

}  // namespace

TQtOptions SplitQtOptions(const QStringList& Arguments) {
  TQtOptions Result;
  if (!Arguments.isEmpty())
    Result.Others.append(Arguments.first());
  for (qsizetype i = 1; i < Arguments.size(); ++i) {
    const TWord Word = WordOf(Arguments[i]);
    const TQtOption* Option = QtOptionNamed(Word.Name);
    if (Option == nullptr) {
      Result.Others.append(Arguments[i]);
      continue;
    }
    QString Value;
    QString Error = ReadValue(*Option, Word, Arguments, i, Value);
    if (Error.isEmpty() && Word.Name == QLatin1String("platform") && Value.isEmpty())
      Error = QStringLiteral("%1 \"\": names no platform").arg(Word.Written);
    if (!Error.isEmpty()) {
      if (Result.Error.isEmpty())
        Result.Error = Error;  // the first, as the parser reports its first
      continue;
    }
    if (Word.Name == QLatin1String("platform"))
      Result.Platform = Value;
    else if (Word.Name == QLatin1String("display"))
      Result.Display = Value;
  }
  return Result;
}

QString QtOptionsHelp() {
  return QStringLiteral(
      "Qt's standard options are taken as well and passed on to Qt, for example\n"
      "  -platform offscreen, -style fusion, -reverse, -qwindowgeometry +0+0,\n"
      "  -display :1 (see the QGuiApplication and QApplication documentation).\n");
}
