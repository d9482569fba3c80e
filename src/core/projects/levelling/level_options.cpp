#include "projects/levelling/level_options.h"

#include <cmath>
#include <functional>

#include "engine/text_helpers.h"
#include "shell/settings_store.h"

namespace orvik {

const char* gradeName(int grade) {
  static const char* const kNames[] = {"二等", "城市二等", "三等", "四等", "五等", "其它"};
  return kNames[grade < 0 || grade > 5 ? 5 : grade];
}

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

struct Binding {
  const char* name;
  char kind;  // 'i' Integer, 'b' Boolean, 'f' number kept as text, 's' text
  std::function<bool(LevelOptions&, std::string_view)> set;
  std::function<std::string(const LevelOptions&)> get;
};

Binding intOpt(const char* name, int LevelOptions::*f, int lo, int hi) {
  return {name, 'i',
          [f, lo, hi](LevelOptions& o, std::string_view v) {
            auto x = parseInt(v);
            if (!x || *x < lo || *x > hi) return false;
            o.*f = static_cast<int>(*x);
            return true;
          },
          [f](const LevelOptions& o) { return std::to_string(o.*f); }};
}
Binding boolOpt(const char* name, bool LevelOptions::*f) {
  return {name, 'b',
          [f](LevelOptions& o, std::string_view v) {
            std::string t = upperCase(trim(v));
            if (t == "1" || t == "TRUE") {
              o.*f = true;
            } else if (t == "0" || t == "FALSE") {
              o.*f = false;
            } else {
              return false;
            }
            return true;
          },
          [f](const LevelOptions& o) { return std::string(o.*f ? "1" : "0"); }};
}
Binding floatOpt(const char* name, double LevelOptions::*f, bool positive) {
  return {name, 'f',
          [f, positive](LevelOptions& o, std::string_view v) {
            auto x = parseFloat(v);
            if (!x || (positive && *x <= 0)) return false;
            o.*f = *x;
            return true;
          },
          [f](const LevelOptions& o) { return fmtFloatShort(o.*f); }};
}
Binding textOpt(const char* name, std::string LevelOptions::*f) {
  return {name, 's',
          [f](LevelOptions& o, std::string_view v) {
            o.*f = std::string(v);
            return true;
          },
          [f](const LevelOptions& o) { return o.*f; }};
}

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

bool setLevelOption(LevelOptions& o, std::string_view name, std::string_view value, std::string* error) {
  for (const Binding& b : bindings()) {
    if (!sameText(b.name, name)) continue;
    if (b.set(o, value)) return true;
    if (error) *error = "选项 " + std::string(name) + " 的值无效: " + std::string(value);
    return false;
  }
  if (error) *error = "未知选项: " + std::string(name);
  return false;
}

std::vector<std::pair<std::string, std::string>> levelOptionValues(const LevelOptions& o) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Binding& b : bindings()) out.emplace_back(b.name, b.get(o));
  return out;
}

int loadLevelOptions(const SettingsStore& store, LevelOptions& o) {
  int ignored = 0;
  for (const Binding& b : bindings()) {
    std::optional<std::string> text;
    if (b.kind == 'i') {
      if (auto v = store.readInteger(kLevelOptionsKey, b.name)) text = std::to_string(*v);
    } else if (b.kind == 'b') {
      if (auto v = store.readBool(kLevelOptionsKey, b.name)) text = *v ? "1" : "0";
    } else {
      text = store.readString(kLevelOptionsKey, b.name);
    }
    if (text && !b.set(o, *text)) ++ignored;
  }
  return ignored;
}

bool saveLevelOptions(SettingsStore& store, const LevelOptions& o) {
  bool ok = store.createKey(kLevelOptionsKey);
  for (const Binding& b : bindings()) {
    const std::string v = b.get(o);
    if (b.kind == 'i') {
      ok = store.writeInteger(kLevelOptionsKey, b.name, static_cast<int>(*parseInt(v))) && ok;
    } else if (b.kind == 'b') {
      ok = store.writeBool(kLevelOptionsKey, b.name, v == "1") && ok;
    } else {
      ok = store.writeString(kLevelOptionsKey, b.name, v) && ok;
    }
  }
  return store.flush() && ok;
}

}  // namespace orvik
