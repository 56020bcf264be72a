/*
 * Typed reads of one JSON object that share a single error slot. Get finds the field, each reader
 * checks its kind, and Fail records the first failure. After that every read returns false without
 * looking, so callers can chain reads and ask for Error once at the end.
 */
#include "uBenchFields.h"

#include "report/uReportText.h"

#include <cmath>
#include <cstdio>

namespace {

// Twelve significant digits without trailing zeros: 100 reads as 100, not 100.000000.
std::string Figure(double V) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.12g", V);
  return Text;
}

}  // namespace

TJsonFields::TJsonFields(const QJsonValue& Value, std::string Where)
    : FObject(Value.toObject()), FIsObject(Value.isObject()), FWhere(std::move(Where)) {}

// Returns false in every case, so that a reader can end with it. A null Key means that the object
// itself is at fault.
bool TJsonFields::Fail(const char* Key, const std::string& Why) {
  if (FError.empty())
    FError = Key != nullptr ? Cat(FWhere, ": \"", Key, "\" ", Why) : Cat(FWhere, ": ", Why);
  return false;
}

bool TJsonFields::Get(const char* Key, QJsonValue& Value) {
  if (!FError.empty())
    return false;
  if (!FIsObject)
    return Fail(nullptr, "is not an object");
  Value = FObject.value(QLatin1String(Key));
  if (Value.isUndefined())
    return Fail(Key, "is missing");
  return true;
}

bool TJsonFields::Number(const char* Key, double Min, double Max, double& Out) {
  QJsonValue Value;
  if (!Get(Key, Value))
    return false;
  if (!Value.isDouble())
    return Fail(Key, "is not a number");
  const double V = Value.toDouble();
  // The test for finite comes with the bounds because a NaN would pass both comparisons.
  if (!std::isfinite(V) || V < Min || V > Max)
    return Fail(Key, Cat(Figure(V), " is outside ", Figure(Min), " .. ", Figure(Max)));
  Out = V;
  return true;
}

bool TJsonFields::Integer(const char* Key, int64_t Min, int64_t Max, int64_t& Out) {
  double V = 0;
  // The range is checked before the cast below, since casting a double that int64_t cannot hold is
  // undefined.
  if (!Number(Key, double(Min), double(Max), V))
    return false;
  if (V != std::floor(V))
    return Fail(Key, Cat(Figure(V), " is not a whole number"));
  Out = int64_t(V);
  return true;
}

bool TJsonFields::OptionalNumber(const char* Key, double Min, double Max, std::optional<double>& Out) {
  if (!FError.empty())
    return false;
  const QJsonValue Value = FObject.value(QLatin1String(Key));
  // FIsObject is tested so that a value of the wrong kind does not pass as an object with all
  // fields absent; it goes on to Number, which reports it.
  if (FIsObject && (Value.isUndefined() || Value.isNull())) {
    Out.reset();
    return true;
  }
  double V = 0;
  if (!Number(Key, Min, Max, V))
    return false;
  Out = V;
  return true;
}

bool TJsonFields::Text(const char* Key, std::string& Out) {
  QJsonValue Value;
  if (!Get(Key, Value))
    return false;
  if (!Value.isString())
    return Fail(Key, "is not a string");
  Out = Value.toString().toStdString();
  return true;
}

bool TJsonFields::Flag(const char* Key, bool& Out) {
  QJsonValue Value;
  if (!Get(Key, Value))
    return false;
  if (!Value.isBool())
    return Fail(Key, "is not true or false");
  Out = Value.toBool();
  return true;
}

bool TJsonFields::Object(const char* Key, QJsonValue& Out) {
  // Out is filled before its kind is checked, so after a failure it may hold a value of another
  // kind.
  if (!Get(Key, Out))
    return false;
  return Out.isObject() || Fail(Key, "is not an object");
}

bool TJsonFields::Array(const char* Key, QJsonValue& Out) {
  if (!Get(Key, Out))
    return false;
  return Out.isArray() || Fail(Key, "is not an array");
}
