/*
 * Converts table contents to and from exchange forms: spreadsheet cells with number formats, CSV
 * cell text, separated text lines for a column list, and pasted text read back into a table.
 * Column choice comes from field names resolved case-insensitively through Table::fieldIndex, and
 * output rows come from viewRows, so the filter applies. Text import works on a copy of the table
 * and assigns it back only once every line is read. copyRows and renameByMapping move or rewrite
 * values through plain text and Table::matches.
 */
#include "shell/table_exchange.h"

#include <algorithm>
#include <cmath>

#include "base/input_check.h"
#include "base/text_helpers.h"

namespace orvik {

namespace {
// Strips spaces, tabs, CR and LF from both ends; all-blank input gives an empty string.
std::string trimText(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return "";
  return std::string(s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1));
}
}  // namespace

// Only masks of '#', '0', spaces and at most one point are translated; any other mask gives
// nothing, and the cell is then exported as text. An empty mask gives an empty format.
std::optional<std::string> spreadsheetNumberFormat(const std::string& mask) {
  if (mask.empty()) return std::string();
  int points = 0;
  for (char c : mask) {
    if (c == '.')
      ++points;
    else if (c != '#' && c != '0' && c != ' ')
      return std::nullopt;
  }
  if (points > 1) return std::nullopt;
  const FormatMask m(mask);
  // Example: a mask whose maxDecimals is 3 becomes "0.000".
  if (m.maxDecimals() == 0) return std::string("0");
  // A spreadsheet cannot drop an unused decimal point ("0.#" shows "12."): the column's decimals
  // are shown in full.
  return "0." + std::string(static_cast<std::size_t>(m.maxDecimals()), '0');
}

// A cell becomes a number only when it holds a finite double or long long and its display mask
// translates; strings, Booleans and masks that do not translate keep the displayed text.
ExportCell exportCell(const Table& t, std::size_t row, int field) {
  ExportCell c;
  const Value& v = t.value(row, field);
  if (isNull(v)) return c;
  c.text = t.displayText(row, field);
  c.kind = c.text.empty() ? ExportCell::Kind::Empty : ExportCell::Kind::Text;
  const FieldDef& f = t.fieldAt(field);
  std::optional<double> number;
  if (auto d = std::get_if<double>(&v)) number = *d;
  if (auto i = std::get_if<long long>(&v)) number = static_cast<double>(*i);
  if (!number || !std::isfinite(*number)) return c;
  const auto format = spreadsheetNumberFormat(f.displayFormat);
  if (!format) return c;
  c.kind = ExportCell::Kind::Number;
  c.number = *number;
  // An Integer field with no mask gets "0" so the spreadsheet shows no decimals.
  c.numberFormat = f.type == FieldType::Integer && format->empty() ? "0" : *format;
  return c;
}

// Numbers are written at full precision without their mask; other values as the grid shows them.
std::string csvCellText(const Table& t, std::size_t row, int field) {
  const Value& v = t.value(row, field);
  if (std::holds_alternative<double>(v) || std::holds_alternative<long long>(v)) return t.asText(row, field);
  return t.displayText(row, field);
}

// Counts display cells by UTF-8 lead byte: ASCII 1, 0xC0–0xDF 1, 0xE0 and above 2; continuation
// bytes 0x80–0xBF add nothing. Example: "A中" gives 1 + 2 = 3.
int textCells(const std::string& s) {
  int cells = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80)
      ++cells;
    else if (c >= 0xC0)
      cells += c >= 0xE0 ? 2 : 1;  // lead bytes only; CJK is three bytes wide
  }
  return cells;
}

// Widths are in pixels: displayWidth characters times pixelsPerChar, over visible fields only.
Ttable_info tableInfo(const Table& t, int pixelsPerChar) {
  Ttable_info info;
  info.caption = t.title();
  for (int i : t.visibleFields()) {
    const FieldDef& f = t.fieldAt(i);
    info.columntitles.push_back(f.title());
    info.fieldnames.push_back(f.name);
    info.columnwidth.push_back(f.displayWidth() * pixelsPerChar);
    info.tablewidth += info.columnwidth.back();
  }
  return info;
}

std::vector<std::string> tableToLines(const Table& t, const std::vector<std::string>& fieldnames,
                                      const std::string& sep) {
  const std::string s = sep.empty() ? "," : sep;
  std::vector<int> cols;
  // Unknown names give -1, which leaves an empty slot so later columns keep their place.
  for (const std::string& n : fieldnames) cols.push_back(t.fieldIndex(n));
  std::vector<std::string> lines;
  for (std::size_t r : t.viewRows()) {
    std::string line;
    for (std::size_t i = 0; i < cols.size(); ++i) {
      if (i > 0) line += s;
      if (cols[i] >= 0) line += t.displayText(r, cols[i]);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string tableToText(const Table& t, const Ttable_info& info, const std::string& sep,
                        const std::string& lineEnd) {
  std::string out;
  for (const std::string& l : tableToLines(t, info.fieldnames, sep)) out += l + lineEnd;
  return out;
}

// Example: "P1, 10.5,,3" splits on commas to "P1", "10.5", "", "3"; "P1  10.5 3", with no comma,
// splits on runs of spaces to three items with no empty ones.
std::vector<std::string> splitImportLine(std::string_view line) {
  std::string l(line);
  for (char& c : l)
    if (c == '\t') c = ',';
  std::vector<std::string> out;
  if (l.find(',') != std::string::npos) {
    std::size_t start = 0;
    for (;;) {
      const auto comma = l.find(',', start);
      // For the last item comma is npos; substr clamps the length to the end of the line.
      out.push_back(trimText(std::string_view(l).substr(start, comma - start)));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  } else {
    std::size_t i = 0;
    while (i < l.size()) {
      while (i < l.size() && (l[i] == ' ' || l[i] == '\r')) ++i;
      const std::size_t start = i;
      while (i < l.size() && l[i] != ' ' && l[i] != '\r') ++i;
      if (i > start) out.push_back(l.substr(start, i - start));
    }
  }
  return out;
}

TextImportResult textToTable(Table& t, const std::vector<std::string>& fieldnames, std::string_view text,
                             bool overwrite) {
  TextImportResult res;
  std::size_t k = 0;
  while (k < fieldnames.size() && trimText(fieldnames[k]).empty()) ++k;
  if (k == fieldnames.size()) {
    res.error = t.name() + ": 没有可导入的列";
    return res;
  }
  std::vector<int> cols;
  for (const std::string& n : fieldnames) {
    const int c = trimText(n).empty() ? -1 : t.fieldIndex(trimText(n));
    // An unknown field name fails the import before any row is touched.
    if (!trimText(n).empty() && c < 0) {
      res.error = t.name() + ": 没有字段 " + n;
      return res;
    }
    cols.push_back(c);
  }
  Table work(t);
  std::size_t start = 0;
  // Using <= reads a last line that has no trailing newline; start then passes size and ends the
  // loop.
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (trimText(line).empty()) continue;
    const std::vector<std::string> parts = splitImportLine(normaliseInputLine(line));
    const std::string key = k < parts.size() ? parts[k] : "";
    std::optional<std::size_t> row;
    // With overwrite, a row whose key column matches the line's key is updated instead of a new
    // one being added.
    if (overwrite) row = work.find(work.fieldAt(cols[k]).name, Value{key});
    if (row) {
      ++res.updated;
    } else {
      row = work.append();
      ++res.appended;
    }
    // Items beyond the named columns are ignored; missing items leave those cells as they were.
    const std::size_t n = std::min(parts.size(), cols.size());
    for (std::size_t i = k; i < n; ++i) {
      if (cols[i] < 0) continue;
      if (!work.setText(*row, cols[i], parts[i])) {
        ++res.skippedValues;
      } else if (const auto* d = std::get_if<double>(&work.value(*row, cols[i])); d && !std::isfinite(*d)) {
        // Pasted text must not bring NaN or infinity into a table.
        work.setValue(*row, cols[i], Value{});
        ++res.skippedValues;
      }
    }
  }
  // Only a complete pass replaces the caller's table.
  t = std::move(work);
  res.ok = true;
  return res;
}

// Clears target and copies every source row, filtered or not, as plain text; fields pair by name.
// A value the target field cannot read leaves that new cell empty. Returns the source row count.
std::size_t copyRows(const Table& source, Table& target, const std::vector<std::string>& fields) {
  std::vector<std::pair<int, int>> map;  // source column, target column
  if (fields.empty()) {
    for (const FieldDef& f : source.fields()) {
      const int tc = target.fieldIndex(f.name);
      if (tc >= 0) map.emplace_back(source.fieldIndex(f.name), tc);
    }
  } else {
    for (const std::string& n : fields) {
      const int sc = source.fieldIndex(n), tc = target.fieldIndex(n);
      if (sc >= 0 && tc >= 0) map.emplace_back(sc, tc);
    }
  }
  target.clear();
  for (std::size_t r = 0; r < source.rowCount(); ++r) {
    const std::size_t row = target.append();
    for (const auto& [sc, tc] : map) target.setText(row, tc, source.asText(r, sc));
  }
  return source.rowCount();
}

MsgLines renameByMapping(Table& t, const std::vector<std::string>& fields, const TStringList& pairs) {
  MsgLines out;
  TStringList missed;
  for (const std::string& line : pairs) {
    const std::string s = trim(normaliseInputLine(line));
    if (s.empty()) continue;
    // Each line is "new,old" or "new old": the second item is the name looked for, the first
    // replaces it.
    const TStringList f = splitTrimmed(s, s.find(',') != std::string::npos ? "," : " ");
    if (f.size() < 2 || f[0].empty() || f[1].empty()) {
      missed.push_back(s);
      continue;
    }
    bool found = false;
    const Value old{f[1]};
    for (const std::string& field : fields) {
      // Throws TableError when a listed field does not exist.
      const int c = t.fieldIndexOrThrow(field);
      for (std::size_t r = 0; r < t.rowCount(); ++r)
        if (t.accepts(r) && t.matches(t.value(r, c), old)) {
          t.setValue(r, field, f[0]);
          found = true;
        }
    }
    if (!found) missed.push_back(f[1]);
  }
  if (missed.empty()) {
    addMsg(out, "点名替换完成!");
    return out;
  }
  addMsg(out, "有" + std::to_string(missed.size()) + "个点名没有被替换：");
  // Unreplaced names are reported five per message line.
  for (std::size_t i = 0; i < missed.size(); i += 5) {
    const TStringList five(missed.begin() + static_cast<std::ptrdiff_t>(i),
                           missed.begin() + static_cast<std::ptrdiff_t>(std::min(i + 5, missed.size())));
    addMsg(out, joinTexts(five, " "));
  }
  return out;
}

}  // namespace orvik
