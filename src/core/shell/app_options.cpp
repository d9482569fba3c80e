/*
 * Moves the TappOptions record to and from one settings key through a static table of read/write
 * pairs, one per stored field. loadAppOptions resets the record to its defaults and then reads the
 * entries in table order. saveAppOptions creates the key and writes every entry. Doubles travel as
 * decimal text, and text fields are cut to 255 characters both ways. The output separator is also
 * mapped to and from the settings window's choice index.
 */
#include "shell/app_options.h"

#include <charconv>
#include <functional>
#include <vector>

#include "shell/format_mask.h"

namespace orvik {

std::string optionDoubleText(double x) {
  char buf[512];
  // Fixed notation with 40 decimals, then trimmed. For example, 0.25 becomes "0.2500…0", which
  // trims to "0.25", and 5.0 becomes "5.000…", which trims to "5." and then "5". A value with no
  // exact binary form, such as 0.1, keeps its extra digits.
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 40);
  if (r.ec != std::errc()) return shortestDecimal(x);
  std::string s(buf, r.ptr);
  // Zeros are stripped only after a decimal point, so integer digits such as those of "500" are
  // kept.
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // A negative value that rounds to zero, such as -1e-50, trims to "-0" and is stored as "0".
  if (s == "-0") s = "0";
  return s;
}

double optionDoubleFromText(const std::string& text) { return parseDecimal(text).value_or(0.0); }

namespace {

// At most 255 characters, cut on a character boundary.
std::string shortText(const std::string& s) {
  std::size_t chars = 0, i = 0;
  while (i < s.size() && chars < 255) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The character length is taken from the UTF-8 lead byte: 4, 3, 2 or 1 bytes.
    i += c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    ++chars;
  }
  // The min guards a final lead byte that claims more bytes than remain. For example, 300 two-byte
  // characters (600 bytes) end the loop at i = 510, keeping 255 characters.
  return s.substr(0, std::min(i, s.size()));
}

// One stored value: how to read it into the record and how to write it from the record.
struct OptionItem {
  std::function<bool(const SettingsStore&, TappOptions&)> read;
  std::function<bool(SettingsStore&, const TappOptions&)> write;
};

OptionItem boolItem(const char* name, bool TappOptions::*field) {
  return {
      [=](const SettingsStore& s, TappOptions& o) {
        auto v = s.readBool(kAppOptionsKey, name);
        // A missing value leaves the field untouched, so it keeps the default that loadAppOptions
        // set.
        if (v) o.*field = *v;
        return v.has_value();
      },
      [=](SettingsStore& s, const TappOptions& o) { return s.writeBool(kAppOptionsKey, name, o.*field); }};
}

OptionItem intItem(const char* name, int TappOptions::*field) {
  return {
      [=](const SettingsStore& s, TappOptions& o) {
        auto v = s.readInteger(kAppOptionsKey, name);
        if (v) o.*field = *v;
        return v.has_value();
      },
      [=](SettingsStore& s, const TappOptions& o) { return s.writeInteger(kAppOptionsKey, name, o.*field); }};
}

OptionItem doubleItem(const char* name, double TappOptions::*field) {
  return {[=](const SettingsStore& s, TappOptions& o) {
            auto v = s.readString(kAppOptionsKey, name);
            if (v) o.*field = optionDoubleFromText(*v);
            return v.has_value();
          },
          [=](SettingsStore& s, const TappOptions& o) {
            return s.writeString(kAppOptionsKey, name, optionDoubleText(o.*field));
          }};
}

OptionItem textItem(const char* name, std::string TappOptions::*field) {
  return {[=](const SettingsStore& s, TappOptions& o) {
            auto v = s.readString(kAppOptionsKey, name);
            if (v) o.*field = shortText(*v);
            return v.has_value();
          },
          [=](SettingsStore& s, const TappOptions& o) {
            return s.writeString(kAppOptionsKey, name, shortText(o.*field));
          }};
}

const std::vector<OptionItem>& optionItems() {
  // The table is built once, on first call. Its order is the reading order, which decides which
  // fields keep defaults after a missing value. The stored names, including case such as
  // "autoChkUpdate", must stay as they are or existing settings stop being found.
  static const std::vector<OptionItem> items = {
      boolItem("restartMsOffice", &TappOptions::restartMsOffice),
      boolItem("restartAutoCAD", &TappOptions::restartAutoCAD),
      boolItem("out2ExistsFile", &TappOptions::out2ExistsFile),
      boolItem("wordSpeedUp", &TappOptions::wordSpeedUp),
      intItem("coorDecNum", &TappOptions::coorDecNum),
      intItem("distDecNum", &TappOptions::distDecNum),
      intItem("azimDecNum", &TappOptions::azimDecNum),
      intItem("distVDecNum", &TappOptions::distVDecNum),
      intItem("distErrDecNum", &TappOptions::distErrDecNum),
      intItem("AutoCadOutType", &TappOptions::AutoCadOutType),
      intItem("infoRicheditPos", &TappOptions::infoRicheditPos),
      intItem("historyFileSum", &TappOptions::historyFileSum),
      boolItem("recordHistFile", &TappOptions::recordHistFile),
      doubleItem("pointNameFontHeight", &TappOptions::pointNameFontHeight),
      doubleItem("pointHeight", &TappOptions::pointHeight),
      boolItem("txtimgAppend2ExistsFile", &TappOptions::TxtImgAppend2ExistsFile),
      boolItem("closeNotNotify", &TappOptions::closeNotNotify),
      intItem("ScrLineType", &TappOptions::ScrLineType),
      intItem("ScrLineWidth", &TappOptions::ScrLineWidth),
      intItem("pointLineColor", &TappOptions::pointLineColor),
      doubleItem("ScrMapScale", &TappOptions::ScrMapScale),
      boolItem("dbgridOverWrite", &TappOptions::dbgridOverWrite),
      textItem("outTextSpaceStr", &TappOptions::outTextSpaceStr),
      boolItem("autoChkUpdate", &TappOptions::autochkUpdate),
  };
  return items;
}

}  // namespace

OptionsLoad loadAppOptions(SettingsStore& store, TappOptions& o) {
  // The reset comes first, so every field that is not read holds its default.
  o = TappOptions{};
  if (!store.keyExists(kAppOptionsKey)) {
    saveAppOptions(store, o);
    return OptionsLoad::Created;
  }
  for (const OptionItem& item : optionItems())
    if (!item.read(store, o)) return OptionsLoad::Partial;
  return OptionsLoad::Complete;
}

bool saveAppOptions(SettingsStore& store, const TappOptions& o) {
  if (!store.createKey(kAppOptionsKey)) return false;
  bool ok = true;
  // The write is evaluated before ok, so every item is still attempted after an earlier one
  // failed.
  for (const OptionItem& item : optionItems()) ok = item.write(store, o) && ok;
  // flush is attempted even when a write failed.
  return store.flush() && ok;
}

int separatorChoice(const std::string& s) {
  // Only these exact one-character strings match, so "\t\t" gives -1.
  if (s == ",") return 0;
  if (s == " ") return 1;
  if (s == "\t") return 2;
  if (s == ":") return 3;
  return -1;
}

std::string separatorOfChoice(int choice) {
  switch (choice) {
    case 0:
      return ",";
    case 1:
      return " ";
    case 3:
      return ":";
    // Choice 2, -1 and any other number all give TAB. A separator that separatorChoice does not
    // know therefore round-trips to TAB.
    default:
      return "\t";
  }
}

}  // namespace orvik
