/*
 * Maps net grades to their names and closure constants, and keeps one static table that binds each
 * LevelOptions field to its stored value name and its allowed values. Setting one option, listing
 * all options, loading and saving all pass that same table to the shared option-binding helpers.
 * Adding a row to the table is therefore what makes a field settable, listed and persisted.
 */
#include "projects/levelling/level_options.h"

#include <cmath>

#include "base/text_helpers.h"
#include "shell/option_bindings.h"

namespace orvik {

// A grade outside 0..5 is shown as the last name instead of indexing past the array; for example,
// grade 9 and grade -1 both give index 5.
const char* gradeName(int grade) {
  static const char* const kNames[] = {"二等", "城市二等", "三等", "四等", "五等", "其它"};
  return kNames[grade < 0 || grade > 5 ? 5 : grade];
}

// The first five grades have fixed constants. Grade 5, and any value not listed, falls back to the
// user's M (GradePrecision). For example, netGrade 3 gives 5, and netGrade 5 with M = 2.5 gives
// 2.5.
double gradeConstant(const LevelOptions& o) {
  switch (o.netGrade) {
    case 0:
      return 1;
    case 1:
      return 2;
    case 2:
      return 3;
    case 3:
      return 5;
    case 4:
      return 7.5;
    default:
      return o.GradePrecision;
  }
}

namespace {

using Binding = OptionBinding<LevelOptions>;
// Shorthands that fix the options type once, so each table row names only its value name, its
// member and its bounds.
constexpr auto intOpt = intOption<LevelOptions>;
constexpr auto boolOpt = boolOption<LevelOptions>;
constexpr auto floatOpt = floatOption<LevelOptions>;
constexpr auto textOpt = textOption<LevelOptions>;

// Built on first use as a function-local static, so the four public functions share one instance.
// The strings are the value names in the settings store, so renaming one leaves any value already
// saved under the old name unread. netGrade's bounds 0 and 5 match the six names in gradeName.
const std::vector<Binding>& bindings() {
  static const std::vector<Binding> b = {
      intOpt("methodOfWeight", &LevelOptions::methodOfWeight, 0, 2),
      intOpt("adjustDataType", &LevelOptions::adjustDataType, 0, 2),
      intOpt("distanceType", &LevelOptions::distanceType, 0, 2),
      intOpt("netType", &LevelOptions::netType, 0, 1),
      intOpt("netGrade", &LevelOptions::netGrade, 0, 5),
      boolOpt("overwriteData", &LevelOptions::overwriteData),
      floatOpt("GradePrecision", &LevelOptions::GradePrecision, true),
      intOpt("Heightfrac", &LevelOptions::Heightfrac, 0, 12),
      intOpt("diffHfrac", &LevelOptions::diffHfrac, 0, 12),
      intOpt("diffHadjustedfrac", &LevelOptions::diffHadjustedfrac, 0, 12),
      intOpt("distancefrac", &LevelOptions::distancefrac, 0, 12),
      intOpt("dhvfrac", &LevelOptions::dhvfrac, 0, 12),
      boolOpt("Cp3H", &LevelOptions::Cp3H),
      intOpt("cp3ClosureMaxvalue", &LevelOptions::cp3ClosureMaxvalue, 0, 3),
      floatOpt("cp3HErr", &LevelOptions::cp3HErr, true),
      floatOpt("fhCLosure", &LevelOptions::fhCLosure, true),
      boolOpt("nearestPnt", &LevelOptions::nearestPnt),
      boolOpt("closure", &LevelOptions::closure),
      boolOpt("copyTocompare", &LevelOptions::copyTocompare),
      boolOpt("jcValueL", &LevelOptions::jcValueL),
      boolOpt("jcValueN", &LevelOptions::jcValueN),
      boolOpt("instType", &LevelOptions::instType),
      floatOpt("drawDatatype", &LevelOptions::drawDatatype, true),
      textOpt("prjname", &LevelOptions::prjname),
      textOpt("surveyCompany", &LevelOptions::surveyCompany),
      textOpt("surveyors", &LevelOptions::surveyors),
      textOpt("instName", &LevelOptions::instName),
      textOpt("weather", &LevelOptions::weather),
      textOpt("imaging", &LevelOptions::imaging),
      textOpt("roading", &LevelOptions::roading),
      intOpt("stnCountperpage", &LevelOptions::stnCountperpage, 1, 1000),
      intOpt("outputType", &LevelOptions::outputType, 0, 10),
  };
  return b;
}

}  // namespace

// Unknown names and unfitting values are judged by setBoundOption against this table; nothing here
// checks them a second time.
bool setLevelOption(LevelOptions& o, std::string_view name, std::string_view value, std::string* error) {
  return setBoundOption(bindings(), o, name, value, error);
}

std::vector<std::pair<std::string, std::string>> levelOptionValues(const LevelOptions& o) {
  return boundOptionValues(bindings(), o);
}

// Returns the count that loadBoundOptions reports for the options key.
int loadLevelOptions(const SettingsStore& store, LevelOptions& o) {
  return loadBoundOptions(bindings(), store, kLevelOptionsKey, o);
}

bool saveLevelOptions(SettingsStore& store, const LevelOptions& o) {
  return saveBoundOptions(bindings(), store, kLevelOptionsKey, o);
}

}  // namespace orvik
