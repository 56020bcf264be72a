/*
 * Carries results across the process boundary: the child serialises its rows and digests, and the
 * parent parses them against a request built from its own sweep. Reading is all or nothing:
 * document shape first, then the wait policy, then rows, then pictures, with the first failure
 * reported. Rows and pictures are matched to the request, barred from repeating and finally
 * counted, so a complete set is accepted and a partial, doubled or foreign one is refused.
 */
#include "uBenchPeerJson.h"

#include "uBenchFields.h"
#include "uBenchRows.h"

#include "report/uReportText.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <tuple>

namespace {

// RowAsked admits just these names, and the array's size also feeds the expected row count in
// ReadRows, so adding an engine here raises that count too.
constexpr const char* ChildEngines[] = {"corebounce-child", "openmp-passive"};
constexpr qsizetype MaxChecksumLength = 128;  // a SHA-1 in hex is 40

bool Contains(const std::vector<int32_t>& Values, int32_t V) {
  return std::find(Values.begin(), Values.end(), V) != Values.end();
}

// The row is one the child was asked for, with the asked frames and pace.
bool RowAsked(const TBenchRun& R, const std::string& Where, const TPeerRequest& Asked, std::string& Why) {
  // The branches form one chain, so Why names the first mismatch alone; every branch but the last
  // falls through to the false at the end.
  if (std::none_of(std::begin(ChildEngines), std::end(ChildEngines), [&](const char* E) { return R.Engine == E; }))
    Why = Cat(Where, ": engine '", R.Engine, "' was not asked for");
  else if (R.Mode != "banded")
    Why = Cat(Where, ": mode '", R.Mode, "' was not asked for");
  else if (!Contains(Asked.Levels, R.Level))
    Why = Cat(Where, ": level ", std::to_string(R.Level), " was not asked for");
  else if (!Contains(Asked.Threads, R.Threads))
    Why = Cat(Where, ": ", std::to_string(R.Threads), " workers were not asked for");
  else if (R.Frames != Asked.Frames)
    Why = Cat(Where, ": ", std::to_string(R.Frames), " frames, not the ", std::to_string(Asked.Frames), " asked for");
  else if (R.PaceMs != Asked.PaceMs)
    Why = Cat(Where, ": paced ", std::to_string(R.PaceMs), " ms, not ", std::to_string(Asked.PaceMs));
  else if (const auto Objects = Asked.ObjectsByLevel.find(R.Level);
           Objects != Asked.ObjectsByLevel.end() && Objects->second != R.Objects)
    Why = Cat(Where, ": ", std::to_string(R.Objects), " sprites at level ", std::to_string(R.Level), ", not ",
              std::to_string(Objects->second));
  else if (R.Efficiency)
    Why = Cat(Where, ": an efficiency, which only the parent works out");
  else
    return true;
  return false;
}

bool ReadRows(const QJsonArray& Rows, const TPeerRequest& Asked, std::vector<TBenchRun>& Runs, std::string& Why) {
  // Mode is absent from the key because RowAsked has already limited it to one value.
  std::set<std::tuple<std::string, int32_t, int32_t>> Seen;
  for (qsizetype i = 0; i < Rows.size(); ++i) {
    const std::string Where = Cat("run ", std::to_string(i + 1));
    TBenchRun R;
    if (!RunFromJson(Rows[i], Where, R, Why) || !RowAsked(R, Where, Asked, Why))
      return false;
    if (!Seen.insert({R.Engine, R.Level, R.Threads}).second) {
      Why = Cat(Where, ": a second row of ", R.Engine, " level ", std::to_string(R.Level), " with ",
                std::to_string(R.Threads), " workers");
      return false;
    }
    Runs.push_back(std::move(R));
  }
  // Each row accepted above matches the request and none repeats, so equal counts mean no
  // combination is absent, provided the asked lists hold no duplicates. For 2 levels and 3 worker
  // counts, 2 * 2 * 3 = 12 rows are expected.
  const size_t Expected = std::size(ChildEngines) * Asked.Levels.size() * Asked.Threads.size();
  if (Runs.size() != Expected) {
    Why = Cat(std::to_string(Runs.size()), " rows, not the ", std::to_string(Expected), " asked for");
    return false;
  }
  return true;
}

bool ReadPictures(const QJsonArray& List, const TPeerRequest& Asked, std::vector<TBenchPicture>& Pictures,
                  std::string& Why) {
  for (qsizetype i = 0; i < List.size(); ++i) {
    TJsonFields Picture(List[i], Cat("picture ", std::to_string(i + 1)));
    int64_t Level = 0;
    TBenchPicture P;
    if (!Picture.Integer("level", 0, INT32_MAX, Level) || !Picture.Text("checksum", P.Checksum)) {
      Why = Picture.Error();
      return false;
    }
    // The bounds given to Integer above make this narrowing lossless.
    P.Level = int32_t(Level);
    const bool Known = std::any_of(Pictures.begin(), Pictures.end(), [&](const TBenchPicture& Q) { return Q.Level == P.Level; });
    // The digest is checked here for presence and length only; comparing it with the parent's own
    // is left to RunPassivePeer, once the whole document has been accepted.
    if (!Contains(Asked.Levels, P.Level) || Known || P.Checksum.empty() ||
        qsizetype(P.Checksum.size()) > MaxChecksumLength) {
      Why = Cat("picture ", std::to_string(i + 1), ": not one digest for each level asked for");
      return false;
    }
    Pictures.push_back(std::move(P));
  }
  if (Pictures.size() != Asked.Levels.size()) {
    Why = Cat(std::to_string(Pictures.size()), " pictures, not one for each of the ",
              std::to_string(Asked.Levels.size()), " levels asked for");
    return false;
  }
  return true;
}

}  // namespace

QJsonDocument PeerJson(const TBenchResults& Results) {
  QJsonArray Runs, Pictures;
  for (const TBenchRun& R : Results.Runs)
    Runs.append(RunJson(R));
  for (const TBenchPicture& P : Results.Pictures)
    Pictures.append(QJsonObject{{"level", P.Level}, {"checksum", QString::fromStdString(P.Checksum)}});
  // What OpenMP read at start-up in this process, for the parent to check.
  const char* Policy = std::getenv("OMP_WAIT_POLICY");
  return QJsonDocument(QJsonObject{
      {"runs", Runs}, {"pictures", Pictures}, {"omp_wait_policy", Policy != nullptr ? Policy : ""}});
}

TPeerRequest PeerRequest(const std::vector<int32_t>& Levels, const std::vector<int32_t>& Threads, int64_t Frames,
                         int32_t PaceMs, const TBenchResults& Parent) {
  TPeerRequest Asked{Levels, Threads, Frames, PaceMs, {}};
  // Levels without a corebounce row get no entry, and RowAsked then skips the sprite comparison
  // for them; where a level has several rows, the last one's count stands.
  for (const TBenchRun& R : Parent.Runs)
    if (R.Engine == "corebounce")
      Asked.ObjectsByLevel[R.Level] = R.Objects;
  return Asked;
}

bool ReadPeerJson(const QByteArray& Bytes, const TPeerRequest& Asked, TBenchResults& Results, std::string& Error) {
  QJsonParseError Parse{};
  const QJsonDocument Document = QJsonDocument::fromJson(Bytes, &Parse);
  // object() yields an empty object when parsing failed or the top level is something else, so the
  // lookups below simply find no arrays.
  const QJsonObject Root = Document.object();
  if (!Document.isObject() || !Root.value("runs").isArray() || !Root.value("pictures").isArray()) {
    Error = "the openmp-passive child sent no results";
    if (Parse.error != QJsonParseError::NoError)
      Error += Cat(" (", Parse.errorString().toStdString(), ")");
    return false;
  }
  // A missing or non-string value converts to a null QString, which is refused here as well.
  if (Root.value("omp_wait_policy").toString() != "passive") {
    Error = "the openmp-passive child did not run with OMP_WAIT_POLICY=passive";
    return false;
  }
  // Filled locally because ReadRows and ReadPictures may stop halfway; Results is touched after
  // both succeed.
  std::vector<TBenchRun> Runs;
  std::vector<TBenchPicture> Pictures;
  std::string Why;
  if (!ReadRows(Root.value("runs").toArray(), Asked, Runs, Why) ||
      !ReadPictures(Root.value("pictures").toArray(), Asked, Pictures, Why)) {
    Error = Cat("the openmp-passive child sent results that were not asked for: ", Why);
    return false;
  }
  Results.Runs.insert(Results.Runs.end(), Runs.begin(), Runs.end());
  Results.Pictures.insert(Results.Pictures.end(), Pictures.begin(), Pictures.end());
  return true;
}
