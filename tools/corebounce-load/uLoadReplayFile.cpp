/*
 * Converts the "errors" list of a run's document into replay cases. ReadEntry reads the outer
 * record, ReadScene its "replay" object, and SettleFromValues then decides which CPUs are blamed
 * and which are trusted.
 */
#include "uLoadReplayFile.h"

#include "uLoadDocument.h"
#include "scene/uScene.h"
#include "load/uLoadPlan.h"
#include "report/uReportText.h"

#include <algorithm>

namespace {

// What the third computation settled, from the three values: the version it
// agrees with was right (as Settle decided during the run).
void SettleFromValues(uint64_t Value, uint64_t CheckValue, uint64_t ThirdValue, TLoadReplayCase& Case) {
  // With Value 5, CheckValue 7 and ThirdValue 7, the check was right. If the third value matches
  // neither, or all three are equal, both flags stay false.
  Case.OwnerRight = ThirdValue == Value && ThirdValue != CheckValue;
  Case.CheckRight = ThirdValue == CheckValue && ThirdValue != Value;
}

bool ReadScene(const TFieldReader& R, TLoadReplayCase& C) {
  std::string Kernel;
  // "bands" has to be read before "band", whose upper limit is C.Bands - 1.
  if (!R.Unsigned("seed", C.Seed) || !R.Int32("workers", 1, LoadReplayMaxWorkers, C.Workers) ||
      !R.Int32("level", 0, MaxLevel, C.Level) ||
      !R.Int32("pattern", 0, MixedPattern, C.Pattern) || !R.Unsigned("batch", C.Batch) ||
      !R.Int32("picture", 0, LoadReplayMaxWorkers - 1, C.Picture) ||
      !R.Int32("bands", 1, LoadMaxBandsPerPicture, C.Bands) || !R.Int32("band", 0, C.Bands - 1, C.Band) ||
      !R.Text("kernel", 16, Kernel) || !R.Hex("hash", 16, C.OwnerHash) || !R.Hex("check_hash", 16, C.CheckHash))
    return false;
  // Auto is refused although it is a valid kind: a replay has to name the kernel that really ran.
  if (!ParseKernelName(Kernel, C.Kernel) || C.Kernel == TKernelKind::Auto)
    return R.Fail("kernel", Cat("'", PrintableText(Kernel, 16), "' is not one of scalar, sse2, avx2, avx512"));
  return true;
}

bool ReadEntry(const QJsonObject& Error, const std::string& Where, TLoadReplayCase& C, std::string& Problem) {
  const TFieldReader R{Error, Where, Problem};
  uint64_t Value = 0, CheckValue = 0, ThirdValue = 0;
  int32_t Cpu = -1, CheckCpu = -1, ThirdCpu = -1;
  QJsonObject Replay;
  // The frame stops at 2^53, up to which a double, the usual form of a JSON number, holds every
  // integer exactly.
  if (!R.Integer("frame", 0, int64_t(1) << 53, C.Frame) || !R.Hex("value", 8, Value) ||
      !R.Hex("check_value", 8, CheckValue) || !R.Hex("third_value", 8, ThirdValue) || !R.Cpu("cpu", Cpu) ||
      !R.Cpu("check_cpu", CheckCpu) || !R.Cpu("third_cpu", ThirdCpu) || !R.Bool("injected", C.Injected))
    return false;
  if (!Error.contains("replay"))
    return R.Fail("replay", "missing (written by a corebounce-load that did not record it)");
  if (!R.Child("replay", Replay) || !ReadScene(TFieldReader{Replay, Where + "replay.", Problem}, C))
    return false;
  SettleFromValues(Value, CheckValue, ThirdValue, C);
  // Leaves out negative CPU numbers and keeps each CPU once per list.
  auto Add = [](std::vector<int32_t>& List, int32_t Cpu) {
    if (Cpu >= 0 && std::find(List.begin(), List.end(), Cpu) == List.end())
      List.push_back(Cpu);
  };
  // When neither side was proved right, both CPUs are blamed and only the third is trusted. When
  // the check was right, the owner's CPU is blamed, and the checker's and the third are trusted.
  if (!C.CheckRight)
    Add(C.Blamed, CheckCpu);
  if (!C.OwnerRight)
    Add(C.Blamed, Cpu);
  if (C.OwnerRight)
    Add(C.Trusted, Cpu);
  if (C.CheckRight)
    Add(C.Trusted, CheckCpu);
  Add(C.Trusted, ThirdCpu);
  return true;
}

}  // namespace

bool ReadReplayEntries(const QJsonObject& Document, std::vector<TLoadReplayEntry>& Entries, std::string& Error) {
  QJsonArray Errors;
  // Only an unusable list fails the whole call; a bad record fails alone, through its Problem.
  if (!TFieldReader{Document, "", Error}.Array("errors", Errors))
    return false;
  Entries.clear();
  for (qsizetype i = 0; i < Errors.size(); ++i) {
    TLoadReplayEntry Entry;
    const std::string Where = Cat("errors[", std::to_string(i), "].");
    if (!Errors[i].isObject())
      Entry.Problem = Cat(Where.substr(0, Where.size() - 1), ": not an object");
    else
      ReadEntry(Errors[i].toObject(), Where, Entry.Case, Entry.Problem);
    // Refused records are added too, so entry i always stands for errors[i] and the numbers shown
    // to the user match the document.
    Entries.push_back(std::move(Entry));
  }
  return true;
}
