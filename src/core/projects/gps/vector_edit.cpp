/*
 * Implements the edits of the vector table: deleting rows by point name or by length, renaming
 * points and sessions in place, deleting one vector by its ends and session, and writing rows as
 * text in three layouts. Point and session renaming share one helper that is told which fields to
 * touch, so both follow the same exact and partial rules. The text builders pair with the counts
 * the editing functions return.
 */
#include "projects/gps/vector_edit.h"

#include <cmath>
#include <exception>

#include "base/text_helpers.h"
#include "shell/table_exchange.h"
#include "shell/text_file.h"

namespace orvik {

namespace {

// Case-insensitive substring test: both sides are upper-cased before searching.
bool containsUpper(const std::string& text, const std::string& part) {
  return upperCase(text).find(upperCase(part)) != std::string::npos;
}

// The rename rules shared by point names and sessions, on the listed fields.
int replaceNames(Table& t, std::initializer_list<const char*> fields, const std::string& oldName,
                 const std::string& newName, bool partial) {
  const std::string oldUpper = upperCase(oldName), newUpper = upperCase(newName);
  // An empty old name changes nothing, and in partial mode names equal apart from case return 0
  // without touching any row.
  if (oldName.empty() || (partial && oldUpper == newUpper)) return 0;
  int changed = 0;
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    for (const char* f : fields) {
      const std::string value = t.asString(r, f);
      // Exact mode compares case-sensitively and untrimmed, and writes the new name exactly as
      // typed.
      if (!partial) {
        if (value != oldName) continue;
        t.setValue(r, f, newName);
        ++changed;
        continue;
      }
      // The presence test uses the value as stored, while the replacement below works on the
      // upper-cased value.
      if (value.find(oldName) == std::string::npos) continue;
      std::string renamed = upperCase(value);
      // Advancing by the new name's length steps past the inserted text, so a new name containing
      // the old one is not replaced again: old "A", new "AB", value "xA" gives "XAB".
      for (std::size_t at = 0; (at = renamed.find(oldUpper, at)) != std::string::npos; at += newUpper.size())
        renamed.replace(at, oldUpper.size(), newUpper);
      t.setValue(r, f, renamed);
      // Counted once per field, however many occurrences were replaced in it.
      ++changed;
    }
  }
  return changed;
}

}  // namespace

// The name is trimmed and upper-cased once; exact matching also trims the row's names, and partial
// matching searches the untrimmed ones.
int deleteVectorsByPoint(Table& vectors, const std::string& name, bool include, bool partial) {
  const std::string wanted = upperCase(trim(name));
  return static_cast<int>(vectors.deleteRows([&](std::size_t r) {
    bool matches = false;
    for (const char* f : {"this", "that"}) {
      const std::string value = vectors.asString(r, f);
      matches = matches || (partial ? containsUpper(value, wanted) : upperCase(trim(value)) == wanted);
    }
    // A row is deleted when its match state equals include: include deletes the vectors touching
    // the point, otherwise those that do not.
    return matches == include;
  }));
}

std::string renamedText(int n, bool points) {
  return (points ? "共修改点名" : "共修改时段名") + std::to_string(n) + "处。";
}

std::string deletedByPointText(int n, bool include, const std::string& name) {
  return "共删除" + std::to_string(n) + "条" + (include ? "含" : "不含") + name + "的基线。";
}

int deleteVectorsByLength(Table& vectors, double length, bool longer) {
  // Squared lengths are compared, so no square root is needed: length 100 gives 10000, and a
  // vector (60, 80, 0) has exactly 10000 and is deleted in neither direction.
  const double limit = length * length;
  return static_cast<int>(vectors.deleteRows([&](std::size_t r) {
    const auto dx = vectors.asFloat(r, "DX"), dy = vectors.asFloat(r, "DY"), dz = vectors.asFloat(r, "DZ");
    if (!dx || !dy || !dz) return false;
    const double l2 = *dx * *dx + *dy * *dy + *dz * *dz;
    return longer ? l2 > limit : l2 < limit;
  }));
}

std::string deletedByLengthText(int n, bool longer, const std::string& lengthText) {
  return "共删除基线长度" + std::string(longer ? "长于" : "短于") + lengthText + "m的" + std::to_string(n) +
         "条基线";
}

int replaceVctPntName(Table& vectors, const std::string& oldName, const std::string& newName, bool partial) {
  return replaceNames(vectors, {"this", "that"}, oldName, newName, partial);
}

MsgLines renameVectorPointsByFile(Table& vectors, const std::string& path) {
  TextFile file;
  try {
    // A read failure becomes a single red message instead of an exception.
    file = readTextFile(path);
  } catch (const std::exception& e) {
    MsgLines out;
    addMsg(out, std::string(e.what()), MsgColor::Red);
    return out;
  }
  return renameByMapping(vectors, {"this", "that"}, file.lines);
}

int replaceSsnName(Table& vectors, const std::string& oldName, const std::string& newName, bool partial) {
  return replaceNames(vectors, {"sessn"}, oldName, newName, partial);
}

// Only the first matching row is deleted, so duplicates with the same ends and session need
// repeated calls.
bool deleteVCT(Table& vectors, const std::string& from, const std::string& to, const std::string& session) {
  for (std::size_t r = 0; r < vectors.rowCount(); ++r) {
    if (sameText(trim(vectors.asString(r, "this")), trim(from)) &&
        sameText(trim(vectors.asString(r, "that")), trim(to)) &&
        sameText(trim(vectors.asString(r, "sessn")), trim(session))) {
      vectors.deleteRow(r);
      return true;
    }
  }
  return false;
}

TStringList vctOut(const Table& vectors, VectorExportFormat f, const std::string& sep) {
  static const char* const kOrvik[] = {"this", "that", "DX",  "DY",  "DZ",  "Dxx",
                                       "Dyy",  "Dzz",  "Dxy", "Dxz", "Dyz", "sessn"};
  static const char* const kEygps[] = {"this", "that", "DX",  "DY",  "DZ", "Dxx",
                                       "Dxy",  "Dxz",  "Dyy", "Dyz", "Dzz"};
  TStringList out;
  for (std::size_t r = 0; r < vectors.rowCount(); ++r) {
    TStringList fields;
    if (f == VectorExportFormat::Eygps) {
      for (const char* name : kEygps) fields.push_back(vectors.asText(r, vectors.fieldIndex(name)));
    } else {
      for (const char* name : kOrvik) fields.push_back(vectors.asText(r, vectors.fieldIndex(name)));
      // The session is the last of the Orvik fields, so dropping the last field gives the Cosa
      // layout.
      if (f == VectorExportFormat::Cosa) fields.pop_back();
    }
    // The chosen separator applies only to the Orvik layout; the other two are joined with a
    // blank.
    out.push_back(joinTexts(fields, f == VectorExportFormat::Orvik ? sep : " "));
  }
  return out;
}

}  // namespace orvik
