/*
 * Feeds new baselines into the 3-D vector table, then runs the ticked repeat check, loop check and
 * network adjustment in that order, collecting every step's message lines into one list. Both
 * entry points clear the table's filter first so that every row takes part. After an import,
 * VctPntsSorted is cleared so that the next loop check orients the vectors and fills blank
 * sessions again.
 */
#include "projects/gps/gps_update.h"

#include "projects/gps/gps_adjust.h"
#include "projects/gps/gps_checks.h"

namespace orvik {

namespace {

void append(MsgLines& out, const MsgLines& more) { out.insert(out.end(), more.begin(), more.end()); }

std::string updatedText(const VectorTableImport& r) {
  return "更新到表" + std::to_string(r.appended) + "条新基线，替换" + std::to_string(r.replaced) + "条。";
}

}  // namespace

MsgLines updateVectorTable(GpsProject& p, const TStringList& vectorLines, const std::string& source,
                           bool* ok) {
  MsgLines out;
  p.dm.ADO_vct.clearFilter();
  const VectorTableImport r = appendVectorLines(p.dm.ADO_vct, vectorLines, source, true);
  addFindingLines(out, r.findings);
  addMsg(out, updatedText(r));
  if (r.appended + r.replaced > 0) p.dm.VctPntsSorted = false;
  if (ok) *ok = r.findings.empty();
  return out;
}

MsgLines runGpsUpdateSteps(GpsProject& p, const GpsUpdateSteps& steps, bool* ok, Progress* progress) {
  MsgLines out;
  bool success = true;
  // Each step runs even when an earlier one failed. Its lines are appended and its own ok flag is
  // folded in, so success stays true only when every step that ran succeeded.
  auto step = [&](const auto& run) {
    bool stepOk = false;
    append(out, run(&stepOk));
    success = success && stepOk;
  };
  if (steps.repeats) step([&](bool* stepOk) { return runGpsRepeats(p, stepOk); });
  if (steps.loops) step([&](bool* stepOk) { return runGpsLoops(p, stepOk, progress); });
  if (steps.adjust) step([&](bool* stepOk) { return adjustGpsNetwork(p, stepOk); });
  if (ok) *ok = success;
  return out;
}

MsgLines runGpsUpdate(GpsProject& p, const GpsImportRequest& request, const GpsUpdateSteps& steps, bool* ok,
                      Progress* progress) {
  const bool overwrite = p.importSettings.overwrite;
  p.dm.ADO_vct.clearFilter();
  // The import runs with overwrite forced on, and the user's setting is restored right after,
  // whatever the import returned.
  p.importSettings.overwrite = true;
  bool imported = false;
  MsgLines out = runGpsImport(p, request, &imported);
  p.importSettings.overwrite = overwrite;
  // Replaced rows keep the count, so the orientation is taken as stale after any import.
  p.dm.VctPntsSorted = false;
  // With an empty vector table the steps are skipped and ok is false, even if the import itself
  // reported success.
  if (p.dm.ADO_vct.empty()) {
    if (ok) *ok = false;
    return out;
  }
  bool checked = false;
  append(out, runGpsUpdateSteps(p, steps, &checked, progress));
  if (ok) *ok = imported && checked;
  return out;
}

}  // namespace orvik
