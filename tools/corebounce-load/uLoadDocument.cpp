/*
 * Reads the JSON document of another run and hands its fields out only after checking them.
 * ReadLoadDocument opens the file, refuses what is not a regular file of bounded size, parses it
 * and checks which program it names. Callers then wrap an object in a TFieldReader, whose methods
 * check presence, type and range before they write the result. A failure leaves one line in the
 * caller's Error and returns false, so calls can be chained and stopped at the first bad field.
 */
#include "uLoadDocument.h"

#include "report/uReportNumber.h"
#include "report/uReportText.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstring>

namespace {

// Closes the descriptor on every way out.
struct TDescriptor {
  // -1 means nothing is open. Copying this struct would close the same descriptor twice, so keep
  // it a local.
  int Fd = -1;
  ~TDescriptor() {
    if (Fd >= 0)
      close(Fd);
  }
};

// Reads at most Limit + 1 bytes of the open regular file.
bool ReadBounded(int Fd, int64_t Limit, QByteArray& Bytes, std::string& Why) {
  // True means the end of the file or more than Limit bytes; the caller tells them apart by the
  // size of Bytes. The limit is tested after each chunk, so Bytes can exceed it by up to one
  // buffer, 65536 bytes.
  Bytes.resize(0);
  char Buffer[1 << 16];
  for (;;) {
    const ssize_t Got = read(Fd, Buffer, sizeof Buffer);
    // A signal that arrives before any data is not an error of the file; the read is simply
    // repeated.
    if (Got < 0 && errno == EINTR)
      continue;
    if (Got < 0) {
      Why = std::strerror(errno);
      return false;
    }
    if (Got == 0)
      return true;
    Bytes.append(Buffer, qsizetype(Got));
    if (Bytes.size() > Limit)
      return true;
  }
}

// Formats a bound for an error message: 8191 stays "8191", while 2^53 has 16 digits and comes out
// rounded, as 9.00719925474099e+15.
std::string Plain(double Value) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.15g", Value);
  return Text;
}

}  // namespace

// The checks run from cheap to costly: name, type, size, content, then the program's name. Name is
// made printable first, because every message quotes it and a file name may hold control
// characters.
bool ReadLoadDocument(const std::string& Path, QJsonObject& Document, std::string& Error) {
  const std::string Name = Cat("'", PrintableText(Path, 200), "'");
  // The command line's names come through Qt, which reads them as UTF-8: a
  // name that is not has U+FFFD for its bytes and names another file.
  if (Path.find("\xEF\xBF\xBD") != std::string::npos) {
    Error = Cat("cannot read ", Name, ": the name is not valid UTF-8 (use a UTF-8 name)");
    return false;
  }
  // Declared before the open, so each return below closes the file.
  TDescriptor File;
  // Non-blocking: opening a FIFO must not wait for a writer. The type is
  // checked on the open descriptor, so it cannot change in between.
  File.Fd = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (File.Fd < 0) {
    Error = Cat("cannot read ", Name, ": ", std::strerror(errno));
    return false;
  }
  struct stat Info {};
  // open follows symbolic links, so the type seen here is the target's.
  if (fstat(File.Fd, &Info) != 0 || !S_ISREG(Info.st_mode)) {
    Error = Cat(Name, " is not a regular file; not a run's document");
    return false;
  }
  // Refuses a file of known size before any of it is read into memory.
  if (Info.st_size > LoadDocumentLimit) {
    Error = Cat(Name, " is larger than 64 MiB; not a run's document");
    return false;
  }
  QByteArray Bytes;
  std::string Why;
  if (!ReadBounded(File.Fd, LoadDocumentLimit, Bytes, Why)) {
    Error = Cat("cannot read ", Name, ": ", Why);
    return false;
  }
  // The size from fstat is not enough: a file can grow while it is read, and some, such as those
  // in /proc, report 0 bytes yet have content.
  if (Bytes.size() > LoadDocumentLimit) {
    Error = Cat(Name, " is larger than 64 MiB; not a run's document");
    return false;
  }
  QJsonParseError Parse{};
  const QJsonDocument Json = QJsonDocument::fromJson(Bytes, &Parse);
  // Valid JSON can still be an array, which gives no parse error; the offset is added only when
  // the parser reports one.
  if (Parse.error != QJsonParseError::NoError || !Json.isObject()) {
    Error = Cat(Name, " is not a JSON object");
    if (Parse.error != QJsonParseError::NoError)
      Error += Cat(" (", Parse.errorString().toStdString(), " at byte ", std::to_string(Parse.offset), ")");
    return false;
  }
  // Filled before the program's name is checked, so after a false return Document may hold a
  // foreign object and must not be used.
  Document = Json.object();
  // A missing or non-string "program" reads as an empty string and is refused here too.
  if (Document.value("program").toString() != QLatin1String("corebounce-load")) {
    Error = Cat(Name, " was not written by corebounce-load (no \"program\": \"corebounce-load\")");
    return false;
  }
  return true;
}

// Always returns false, so a reader can fail and return in one statement. With Where
// "errors[3].replay." and Key "band" the line starts "errors[3].replay.band: ". It can be const
// because Error is a reference to the caller's string.
bool TFieldReader::Fail(const char* Key, const std::string& Why) const {
  Error = Cat(Where, Key, ": ", Why);
  return false;
}

// Value is written only on success, as in the other readers, so a default set by the caller
// survives a failure.
bool TFieldReader::Child(const char* Key, QJsonObject& Value) const {
  const QJsonValue V = Object.value(QLatin1String(Key));
  if (!V.isObject())
    return Fail(Key, V.isUndefined() ? "missing" : "not an object");
  Value = V.toObject();
  return true;
}

bool TFieldReader::Array(const char* Key, QJsonArray& Value) const {
  const QJsonValue V = Object.value(QLatin1String(Key));
  if (!V.isArray())
    return Fail(Key, V.isUndefined() ? "missing" : "not an array");
  Value = V.toArray();
  return true;
}

// Both bounds are included. The other numeric readers end up here, which is why their messages
// about type and range are the same.
bool TFieldReader::Number(const char* Key, double Min, double Max, double& Value) const {
  const QJsonValue V = Object.value(QLatin1String(Key));
  if (!V.isDouble())
    return Fail(Key, V.isUndefined() ? "missing" : "not a number");
  const double D = V.toDouble();
  if (!std::isfinite(D) || D < Min || D > Max)
    return Fail(Key, Cat("outside ", Plain(Min), " .. ", Plain(Max)));
  Value = D;
  return true;
}

// A missing key counts as null. Value is then left alone, so the caller must look at Present
// before using it; a key of another type still fails, with Present true.
bool TFieldReader::OptionalNumber(const char* Key, double Min, double Max, double& Value, bool& Present) const {
  const QJsonValue V = Object.value(QLatin1String(Key));
  Present = !V.isNull() && !V.isUndefined();
  return !Present || Number(Key, Min, Max, Value);
}

// The value passes through a double, which holds whole numbers exactly only up to 2^53, so keep
// Min and Max within that. 1e3 is accepted as 1000, 2.5 is refused.
bool TFieldReader::Integer(const char* Key, int64_t Min, int64_t Max, int64_t& Value) const {
  double D = 0;
  if (!Number(Key, double(Min), double(Max), D))
    return false;
  if (D != std::floor(D))
    return Fail(Key, "not a whole number");
  Value = int64_t(D);
  return true;
}

bool TFieldReader::Int32(const char* Key, int32_t Min, int32_t Max, int32_t& Value) const {
  int64_t Wide = 0;
  if (!Integer(Key, Min, Max, Wide))
    return false;
  // The range check has already kept Wide within int32_t, so the cast loses nothing.
  Value = int32_t(Wide);
  return true;
}

bool TFieldReader::Unsigned(const char* Key, uint64_t& Value) const {
  const QJsonValue V = Object.value(QLatin1String(Key));
  // Numbers above 2^53 would lose digits as a double, so they come as decimal text; a JSON number
  // is held to the range where it is exact.
  if (V.isString()) {
    if (!ParseNumber(V.toString().toStdString(), Value))
      return Fail(Key, "not a whole number from 0 to 18446744073709551615");
    return true;
  }
  int64_t Wide = 0;
  if (!Integer(Key, 0, int64_t(1) << 53, Wide))
    return false;
  Value = uint64_t(Wide);
  return true;
}

bool TFieldReader::Text(const char* Key, size_t MaxLength, std::string& Value) const {
  const QJsonValue V = Object.value(QLatin1String(Key));
  if (!V.isString())
    return Fail(Key, V.isUndefined() ? "missing" : "not a string");
  const std::string S = V.toString().toStdString();
  // Counts UTF-8 bytes, not characters: an accented letter may take two.
  if (S.size() > MaxLength)
    return Fail(Key, Cat("longer than ", std::to_string(MaxLength), " bytes"));
  Value = S;
  return true;
}

bool TFieldReader::Bool(const char* Key, bool& Value) const {
  const QJsonValue V = Object.value(QLatin1String(Key));
  if (!V.isBool())
    return Fail(Key, V.isUndefined() ? "missing" : "not true or false");
  Value = V.toBool();
  return true;
}

// Digits must be 1 to 16, since std::stoull throws on empty text and on a value beyond 64 bits.
// Text refuses longer input first, so the length test below catches the shorter.
bool TFieldReader::Hex(const char* Key, int Digits, uint64_t& Value) const {
  std::string S;
  if (!Text(Key, size_t(Digits), S))
    return false;
  // std::stoull alone would accept a sign, leading blanks or "0x" and stop at the first bad
  // character; testing each character first rules that out.
  if (int(S.size()) != Digits || S.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return Fail(Key, Cat("not ", std::to_string(Digits), " hexadecimal digits"));
  Value = std::stoull(S, nullptr, 16);
  return true;
}

bool TFieldReader::Cpu(const char* Key, int32_t& Value) const {
  const QJsonValue V = Object.value(QLatin1String(Key));
  // Only an explicit null means "no CPU"; a missing key is undefined, goes on to Int32 and fails
  // as "missing".
  if (V.isNull()) {
    Value = -1;
    return true;
  }
  // Linux numbers CPUs below 8192 (NR_CPUS' largest setting).
  return Int32(Key, 0, 8191, Value);
}

std::string PrintableText(const std::string& Text, size_t Max) {
  std::string Out;
  for (const char C : Text) {
    // Max counts bytes before the dots, so the result can be Max + 3 long: "abcdef" with Max 3
    // gives "abc...", while "abc" fits and gets no dots.
    if (Out.size() >= Max) {
      Out += "...";
      break;
    }
    // The cast matters where char is signed: bytes of UTF-8 above 0x7f would be negative there and
    // all turn into '?'.
    Out += (static_cast<unsigned char>(C) < 0x20 || C == 0x7f) ? '?' : C;
  }
  return Out;
}
