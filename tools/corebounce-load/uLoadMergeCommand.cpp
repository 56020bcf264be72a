/*
 * Reads the given documents one by one, sorting them into runs and refusals, then prints the
 * refusals, the table and, when asked, the merged document. A bad document does not stop the
 * others; it only shows in the exit status, which is worked out last.
 */
#include "uLoadMergeCommand.h"

#include "uLoadDocument.h"
#include "uLoadExit.h"
#include "uLoadMerge.h"

#include "report/uReportText.h"
#include "report/uReportWriter.h"

#include <QJsonDocument>
#include <cstdio>

namespace {

constexpr size_t SlowestPerModel = 3;

// The same two conditions as the first two in TMergeRun::Verdict; they must stay in step, or the
// table and the exit status would contradict each other.
bool Faulty(const TMergeRun& Run) { return Run.Mismatches > 0 || (Run.SelfTestRun && !Run.SelfTestCaught); }

}  // namespace

int MergeCommand(const std::vector<std::string>& Paths, const std::string& JsonPath) {
  std::vector<TMergeRun> Runs;
  std::vector<TMergeRefusal> Refused;
  for (const std::string& Path : Paths) {
    QJsonObject Document;
    TMergeRun Run;
    std::string Error;
    const std::string Name = PrintableText(Path, 200);
    if (!ReadLoadDocument(Path, Document, Error)) {
      Refused.push_back({Name, Error});
    } else if (!ReadMergeRun(Document, Run, Error)) {
      Refused.push_back({Name, Cat("'", Name, "': ", Error)});
    } else {
      Run.File = Name;
      Runs.push_back(std::move(Run));
    }
  }
  for (const TMergeRefusal& R : Refused)
    std::fprintf(stderr, "corebounce-load: --merge: %s\n", R.Problem.c_str());
  const std::vector<TMergeModel> Models = MergeModels(Runs, SlowestPerModel);
  // Standard output may be taken by the merged document.
  FILE* Out = JsonPath == "-" ? stderr : stdout;
  bool Written = true;
  if (!Runs.empty()) {
    const std::string Table = MergeTable(Runs, Models);
    // The flush belongs to the test, because buffered text may fail only when it is really
    // written, as on a full disk.
    Written = std::fwrite(Table.data(), 1, Table.size(), Out) == Table.size() && std::fflush(Out) == 0;
    if (!Written)
      std::fprintf(stderr, "corebounce-load: cannot write the table\n");
  }
  if (!JsonPath.empty()) {
    std::string Error;
    const QJsonDocument Merged(MergeJson(Runs, Models, Refused));
    if (!WriteReport(JsonPath, Merged.toJson(QJsonDocument::Indented).toStdString(), Error)) {
      std::fprintf(stderr, "corebounce-load: %s\n", Error.c_str());
      Written = false;
    }
  }
  // A fault in any run outranks refusals and failed output, so it is looked for first.
  for (const TMergeRun& Run : Runs)
    if (Faulty(Run))
      return ExitMismatch;
  return Refused.empty() && Written ? ExitRight : ExitCouldNotRun;
}
