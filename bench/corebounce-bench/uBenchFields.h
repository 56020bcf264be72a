#pragma once
// Reading the fields of a JSON object that came from outside, a saved
// document or the openmp-passive child's rows: every number is checked
// against the range the bench itself can write, so that no figure out of
// range reaches a sweep, a loop over ticks or a chart. The first failure is
// kept, as one line naming the object and the field.
//
//   TJsonFields Run(Value, "run 3");
//   int64_t Threads = 0;
//   double Us = 0;
//   if (!Run.Integer("threads", 1, 16, Threads) || !Run.Number("median", 0, 1e9, Us))
//     Error = Run.Error();  // run 3: "threads" 2000000000 is outside 1 .. 16

#include <QJsonObject>
#include <QJsonValue>

#include <cstdint>
#include <optional>
#include <string>

class TJsonFields {
public:
  // Where names the object in messages; Value that is not an object fails
  // every read.
  TJsonFields(const QJsonValue& Value, std::string Where);

  bool Integer(const char* Key, int64_t Min, int64_t Max, int64_t& Out);
  bool Number(const char* Key, double Min, double Max, double& Out);
  // Absent or null gives an empty Out.
  bool OptionalNumber(const char* Key, double Min, double Max, std::optional<double>& Out);
  bool Text(const char* Key, std::string& Out);
  bool Flag(const char* Key, bool& Out);
  // A nested object, for reading with its own TJsonFields.
  bool Object(const char* Key, QJsonValue& Out);
  bool Array(const char* Key, QJsonValue& Out);

  bool Ok() const { return FError.empty(); }
  const std::string& Error() const { return FError; }

private:
  bool Fail(const char* Key, const std::string& Why);
  bool Get(const char* Key, QJsonValue& Value);

  QJsonObject FObject;
  bool FIsObject = false;
  std::string FWhere;
  std::string FError;
};
