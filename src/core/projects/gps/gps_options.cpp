/*
 * Maps option names to GPS option fields and baseline-import settings through binding tables, each
 * entry pairing a parser with a formatter. Setting by name, listing values, and loading or saving
 * through the settings store all use the same table, so names and validation stay the same across
 * them.
 */
#include "projects/gps/gps_options.h"

#include "base/text_helpers.h"
#include "shell/option_bindings.h"

namespace orvik {

namespace {

using O = GpsOptions;
constexpr auto intOpt = intOption<GpsOptions>;
constexpr auto boolOpt = boolOption<GpsOptions>;
constexpr auto textOpt = textOption<GpsOptions>;

// A number kept as text that may also be empty (nothing kept yet).
template <class S>
OptionBinding<S> numberText(const char* name, std::string S::*f, bool positive) {
  return {name, 'f',
          [f, positive](S& o, std::string_view v) {
            const std::string t = trim(v);
            if (!t.empty()) {
              auto x = parseFloat(t);
              if (!x || (positive && *x <= 0)) return false;
            }
            o.*f = t;
            return true;
          },
          [f](const S& o) { return o.*f; }};
}

const std::vector<OptionBinding<GpsOptions>>& bindings() {
  // Built once on first use and shared by every function below; the integer entries carry the
  // bounds passed to intOption, such as 0…3 for blunderMethod.
  static const std::vector<OptionBinding<GpsOptions>> b = {
      intOpt("netmethod", &O::netmethod, 0, 1),
      boolOpt("toGausCoordinate", &O::toGausCoordinate),
      boolOpt("figureScaleResolutionParam", &O::figureScaleResolutionParam),
      boolOpt("useHMode", &O::useHMode),
      intOpt("ellipselongRadius", &O::ellipselongRadius, 0, 1),
      numberText("lastCenterLongitude", &O::lastCenterLongitude, false),
      numberText("lastGridHeight0", &O::lastGridHeight0, false),
      numberText("lastGridY0", &O::lastGridY0, false),
      boolOpt("steadyAdjust", &O::steadyAdjust),
      numberText("blunderTime", &O::blunderTime, true),
      numberText("convergentValue", &O::convergentValue, true),
      intOpt("blunderMethod", &O::blunderMethod, 0, 3),
      boolOpt("blunderCheck", &O::blunderCheck),
      numberText("maxBlunder", &O::maxBlunder, true),
      numberText("fixedError", &O::fixedError, false),
      numberText("scaleError", &O::scaleError, false),
      textOpt("vectorSavePath", &O::vectorSavePath),
      textOpt("vectorReportPath", &O::vectorReportPath),
      boolOpt("researchRptLines", &O::researchRptLines),
      boolOpt("chkVctorBranch", &O::chkVctorBranch),
      boolOpt("chksynchro", &O::chksynchro),
      boolOpt("chkasynchro", &O::chkasynchro),
      numberText("LoopCount", &O::LoopCount, true),
      numberText("synchroLoopErrtime", &O::synchroLoopErrtime, true),
      numberText("asynchroLoopErrtime", &O::asynchroLoopErrtime, true),
      boolOpt("reseaerchLoops", &O::reseaerchLoops),
      numberText("centerlongtitude", &O::centerlongtitude, false),
      numberText("projectHeight", &O::projectHeight, false),
      intOpt("relaticeErrCompMethod", &O::relaticeErrCompMethod, 0, 1),
      intOpt("GPSHeithMethod", &O::GPSHeithMethod, 0, 10),
  };
  return b;
}

using S = BaselineImportSettings;

OptionBinding<S> importBool(const char* name, bool S::*f) { return boolOption<S>(name, f); }

OptionBinding<S> importNumber(const char* name, double S::*f) { return floatOption<S>(name, f, true); }

const std::vector<OptionBinding<S>>& importBindings() {
  // Compared after trimming and upper-casing, so "cm2" and "CM*CM" both set the factor to 10000.
  // Any other text is rejected and leaves the factor unchanged.
  static const std::vector<OptionBinding<S>> b = {
      {"covarianceUnit", 's',
       [](S& s, std::string_view v) {
         const std::string t = upperCase(trim(v));
         if (t == "M*M" || t == "M2" || t == "M²") {
           s.covarianceFactor = 1;
         } else if (t == "CM*CM" || t == "CM2" || t == "CM²") {
           s.covarianceFactor = 10000;
         } else {
           return false;
         }
         return true;
       },
       [](const S& s) { return std::string(s.covarianceFactor == 1 ? "m*m" : "cm*cm"); }},
      importBool("checkFixed", &S::checkFixed),
      importBool("checkStdDev", &S::checkStdDev),
      importBool("checkRdop", &S::checkRdop),
      importBool("checkRatio", &S::checkRatio),
      importNumber("receiverA", &S::receiverA),
      importNumber("receiverB", &S::receiverB),
      importBool("lgoSessionsByFile", &S::lgoSessionsByFile),
      textOption<S>("tgoMarkLine", &S::tgoMarkLine),
      importBool("tgoSessions", &S::tgoSessions),
      importBool("cosaIndependentOnly", &S::cosaIndependentOnly),
      importBool("cosaAutoSessions", &S::cosaAutoSessions),
      importBool("overwrite", &S::overwrite),
  };
  return b;
}

}  // namespace

bool setGpsOption(GpsOptions& o, std::string_view name, std::string_view value, std::string* error) {
  return setBoundOption(bindings(), o, name, value, error);
}

std::vector<std::pair<std::string, std::string>> gpsOptionValues(const GpsOptions& o) {
  return boundOptionValues(bindings(), o);
}

bool setImportSetting(BaselineImportSettings& s, std::string_view name, std::string_view value,
                      std::string* error) {
  return setBoundOption(importBindings(), s, name, value, error);
}

int loadGpsOptions(const SettingsStore& store, GpsOptions& o) {
  // Options are read under kGpsOptionsKey, the same key saveGpsOptions writes under.
  return loadBoundOptions(bindings(), store, kGpsOptionsKey, o);
}

bool saveGpsOptions(SettingsStore& store, const GpsOptions& o) {
  return saveBoundOptions(bindings(), store, kGpsOptionsKey, o);
}

}  // namespace orvik
