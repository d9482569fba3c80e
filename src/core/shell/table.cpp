/*
 * Holds an in-memory table: field definitions, rows of typed cells (null, text, 64-bit integer,
 * double or Boolean) and a current-row cursor with an end flag, both limited by an optional row
 * filter. Every stored cell is converted to its field's type, from values via convertValue and
 * from user text via setText and the field's format masks. The table sorts, finds and moves the
 * cursor. It serializes to a versioned JSON object and loads one by building a complete copy
 * first, so a failing block leaves the table unchanged.
 */
#include "shell/table.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "shell/temp_files.h"

namespace orvik {

using ojson = nlohmann::ordered_json;

namespace {

// Returned by reference for out-of-range cells, so it needs static lifetime.
const Value kNull{};

// Only ASCII letters change case; all other bytes, including those of UTF-8 text, are kept.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerText(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

std::string trimText(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return "";
  return std::string(s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1));
}

// "True;False" style display texts of a Boolean field.
std::pair<std::string, std::string> boolTexts(const FieldDef& f) {
  // Example: "On;Off" gives {"On", "Off"}; "On" without ";" gives {"On", ""}, so false then
  // displays as empty text.
  if (f.displayFormat.empty()) return {"True", "False"};
  const auto semi = f.displayFormat.find(';');
  if (semi == std::string::npos) return {f.displayFormat, ""};
  return {f.displayFormat.substr(0, semi), f.displayFormat.substr(semi + 1)};
}

// The fixed words are matched case-insensitively first, then the field's own texts, trimmed but
// compared exactly. With "On;Off", "On" is true but "on" reads as nothing.
std::optional<bool> parseBool(const FieldDef& f, std::string_view text) {
  const std::string t = trimText(text);
  const std::string l = lowerText(t);
  if (l == "true" || l == "t" || l == "yes" || l == "y" || l == "1" || t == "是" || t == "√") return true;
  if (l == "false" || l == "f" || l == "no" || l == "n" || l == "0" || t == "否") return false;
  const auto [yes, no] = boolTexts(f);
  if (!yes.empty() && t == trimText(yes)) return true;
  if (!no.empty() && t == trimText(no)) return false;
  return std::nullopt;
}

// Spelling shared with parseNonFinite, so non-finite doubles survive JSON as these exact strings;
// other casings are not recognized.
std::string nonFiniteText(double x) { return std::isnan(x) ? "NaN" : (x > 0 ? "INF" : "-INF"); }

std::optional<double> parseNonFinite(std::string_view t) {
  if (t == "NaN") return std::nan("");
  if (t == "INF") return HUGE_VAL;
  if (t == "-INF") return -HUGE_VAL;
  return std::nullopt;
}

}  // namespace

const char* fieldTypeName(FieldType t) {
  switch (t) {
    case FieldType::String:
      return "string";
    case FieldType::Integer:
      return "integer";
    case FieldType::Float:
      return "float";
    case FieldType::Boolean:
      return "boolean";
  }
  // Reached only for a value outside the enumerators.
  return "string";
}

// Inverse of fieldTypeName; names must match exactly, so "String" is not recognized.
std::optional<FieldType> fieldTypeFromName(std::string_view name) {
  for (FieldType t : {FieldType::String, FieldType::Integer, FieldType::Float, FieldType::Boolean})
    if (name == fieldTypeName(t)) return t;
  return std::nullopt;
}

int FieldDef::displayWidth() const {
  // A width of zero or less means the type's default.
  if (width > 0) return width;
  switch (type) {
    case FieldType::String:
      return 12;
    case FieldType::Integer:
      return 6;
    case FieldType::Float:
      return 12;
    case FieldType::Boolean:
      return 5;
  }
  return 10;
}

FieldDef makeField(std::string name, FieldType type, std::string caption, std::string displayFormat) {
  FieldDef f;
  f.name = std::move(name);
  f.type = type;
  f.caption = std::move(caption);
  f.displayFormat = std::move(displayFormat);
  return f;
}

// Case is ignored only for ASCII letters; other bytes must match exactly.
bool sameNameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

std::vector<std::string> TableLoadReport::messages() const {
  std::vector<std::string> out;
  for (const std::string& f : droppedFields) out.push_back("文件中的字段 " + f + " 已不再使用，其数据未载入");
  for (const std::string& f : missingFields) out.push_back("文件中没有字段 " + f + "，该列为空");
  if (unconvertedValues > 0)
    out.push_back(std::to_string(unconvertedValues) + " 个数据与字段类型不符，未载入");
  return out;
}

double roundHalfEven(double x, int n) {
  // Beyond ±15 decimals a double has no digits to round, and 10ⁿ overflows.
  if (!std::isfinite(x) || n < -kMaxRoundingDecimals || n > kMaxRoundingDecimals) return x;
  if (n >= 0) {
    const double f = std::pow(10.0, n);
    // nearbyint rounds in the current rounding mode, which by default sends halves to even: 2.5
    // with n=0 gives 2 and 3.5 gives 4. If x·10ⁿ overflows, r is not finite and x is returned
    // unchanged.
    const double r = std::nearbyint(x * f) / f;
    return std::isfinite(r) ? r : x;
  }
  const double f = std::pow(10.0, -n);
  // Negative n rounds to tens, hundreds and so on: 1250 with n=-2 gives 12.5, then 12, then 1200.
  return std::nearbyint(x / f) * f;
}

// A null converts to null for every type; an empty optional means the value cannot be stored in
// that type.
std::optional<Value> convertValue(const Value& v, FieldType to) {
  if (isNull(v)) return Value{};
  switch (to) {
    case FieldType::String:
      if (auto s = std::get_if<std::string>(&v)) return Value{*s};
      if (auto i = std::get_if<long long>(&v)) return Value{std::to_string(*i)};
      if (auto d = std::get_if<double>(&v)) return Value{shortestDecimal(*d)};
      return Value{std::string(std::get<bool>(v) ? "True" : "False")};
    case FieldType::Integer:
      if (auto i = std::get_if<long long>(&v)) return Value{*i};
      if (auto d = std::get_if<double>(&v)) {
        // The 9.0e18 bound keeps the rounded value inside long long. llround sends halves away
        // from zero, so 2.5 becomes 3 here.
        if (!std::isfinite(*d) || std::fabs(*d) > 9.0e18) return std::nullopt;
        return Value{static_cast<long long>(std::llround(*d))};
      }
      if (auto b = std::get_if<bool>(&v)) return Value{static_cast<long long>(*b ? 1 : 0)};
      if (auto s = std::get_if<std::string>(&v)) {
        // Blank text becomes null. Otherwise whole-number text such as "12.0" is accepted as 12,
        // while "12.5" fails.
        if (trimText(*s).empty()) return Value{};
        if (auto i = parseInteger(*s)) return Value{*i};
        if (auto d = parseDecimal(*s); d && std::nearbyint(*d) == *d && std::fabs(*d) < 9.0e18)
          return Value{static_cast<long long>(*d)};
      }
      return std::nullopt;
    case FieldType::Float:
      if (auto d = std::get_if<double>(&v)) return Value{*d};
      if (auto i = std::get_if<long long>(&v)) return Value{static_cast<double>(*i)};
      if (auto b = std::get_if<bool>(&v)) return Value{*b ? 1.0 : 0.0};
      if (auto s = std::get_if<std::string>(&v)) {
        if (trimText(*s).empty()) return Value{};
        if (auto d = parseDecimal(*s)) return Value{*d};
        // Reached only when parseDecimal rejects the text; "NaN", "INF" and "-INF" are matched
        // after trimming.
        if (auto d = parseNonFinite(trimText(*s))) return Value{*d};
      }
      return std::nullopt;
    case FieldType::Boolean:
      // A double never converts to Boolean, so 1.0 fails; only Booleans, integers and recognized
      // words succeed.
      if (auto b = std::get_if<bool>(&v)) return Value{*b};
      if (auto i = std::get_if<long long>(&v)) return Value{*i != 0};
      if (auto s = std::get_if<std::string>(&v)) {
        if (trimText(*s).empty()) return Value{};
        // A default FieldDef has no display format, so only the fixed true/false words are
        // accepted here.
        FieldDef plain;
        if (auto b = parseBool(plain, *s)) return Value{*b};
      }
      return std::nullopt;
  }
  return std::nullopt;
}

Table::Table(std::string name, std::string title) : name_(std::move(name)), title_(std::move(title)) {}

Table& Table::addField(FieldDef f) {
  if (trimText(f.name).empty()) throw TableError(name_ + ": 字段名不能为空");
  // Names are unique case-insensitively, so "H" and "h" clash.
  if (fieldIndex(f.name) >= 0) throw TableError(name_ + ": 字段 " + f.name + " 重复");
  fields_.push_back(std::move(f));
  // Each existing row gets a null cell, so every row keeps one cell per field.
  for (auto& row : rows_) row.emplace_back();
  return *this;
}

Table& Table::addField(std::string name, FieldType type, std::string caption, std::string displayFormat) {
  return addField(makeField(std::move(name), type, std::move(caption), std::move(displayFormat)));
}

int Table::fieldIndex(std::string_view name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (sameNameText(fields_[i].name, name)) return static_cast<int>(i);
  return -1;
}

int Table::fieldIndexOrThrow(std::string_view name) const {
  const int i = fieldIndex(name);
  if (i < 0) throw TableError(name_ + ": 没有字段 " + std::string(name));
  return i;
}

std::vector<int> Table::visibleFields() const {
  std::vector<int> out;
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i].visible) out.push_back(static_cast<int>(i));
  return out;
}

// The list has the form "H:3;X:-2". Every rounding is cleared first, and items without ":", with
// an unknown field or with a place count out of range are skipped silently. The loop condition
// "<=" also visits the text after the last ";", so an empty list is a single empty item.
void Table::setRoundingList(std::string_view list) {
  for (FieldDef& f : fields_) f.roundTo.reset();
  std::size_t start = 0;
  while (start <= list.size()) {
    auto end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view item = list.substr(start, end - start);
    const auto colon = item.find(':');
    if (colon != std::string_view::npos) {
      const int fi = fieldIndex(trimText(item.substr(0, colon)));
      const auto n = parseInteger(item.substr(colon + 1));
      if (fi >= 0 && n && *n >= -kMaxRoundingDecimals && *n <= kMaxRoundingDecimals)
        fields_[static_cast<std::size_t>(fi)].roundTo = static_cast<int>(*n);
    }
    start = end + 1;
  }
}

// Inverse of setRoundingList, in field order: fields H:3 and X:-2 give "H:3;X:-2".
std::string Table::roundingList() const {
  std::string out;
  for (const FieldDef& f : fields_) {
    if (!f.roundTo) continue;
    if (!out.empty()) out += ';';
    out += f.name + ":" + std::to_string(*f.roundTo);
  }
  return out;
}

void Table::applyRounding() {
  for (std::size_t fi = 0; fi < fields_.size(); ++fi) {
    const FieldDef& f = fields_[fi];
    if (!f.roundTo) continue;
    for (auto& row : rows_) {
      Value& v = row[fi];
      if (auto d = std::get_if<double>(&v)) {
        *d = roundHalfEven(*d, *f.roundTo);
      } else if (auto i = std::get_if<long long>(&v); i && *f.roundTo < 0) {
        const double r = roundHalfEven(static_cast<double>(*i), *f.roundTo);
        // 2⁶³ itself does not fit: the rounded value must stay below it to convert.
        if (std::fabs(r) < 9.2e18) *i = static_cast<long long>(r);
      }
    }
  }
}

const Value& Table::value(std::size_t row, int field) const {
  // Out-of-range rows and fields read as null instead of throwing.
  if (row >= rows_.size() || field < 0 || field >= fieldCount()) return kNull;
  return rows_[row][static_cast<std::size_t>(field)];
}

void Table::setValue(std::size_t row, int field, Value v) {
  if (row >= rows_.size()) throw TableError(name_ + ": 第 " + std::to_string(row + 1) + " 行不存在");
  const FieldDef& f = fieldAt(field);
  // Values are converted to the field's type, so an integer stored into a Float field becomes a
  // double; a conversion that fails throws and leaves the cell unchanged.
  auto c = convertValue(v, f.type);
  if (!c) throw TableError(name_ + ": 数据不能存入字段 " + f.name);
  rows_[row][static_cast<std::size_t>(field)] = std::move(*c);
}

// Unlike setValue, returns false instead of throwing for a bad row, field or text. String fields
// store the text verbatim, blank or not; for other types, blank text clears the cell.
bool Table::setText(std::size_t row, int field, std::string_view text) {
  if (row >= rows_.size() || field < 0 || field >= fieldCount()) return false;
  const FieldDef& f = fields_[static_cast<std::size_t>(field)];
  Value& cell = rows_[row][static_cast<std::size_t>(field)];
  if (f.type == FieldType::String) {
    cell = std::string(text);
    return true;
  }
  if (trimText(text).empty()) {
    cell = Value{};
    return true;
  }
  switch (f.type) {
    case FieldType::Integer:
    case FieldType::Float: {
      // The edit format is tried first, then the display format.
      std::optional<double> d = FormatMask(f.editFormat).parse(text);
      if (!d) d = FormatMask(f.displayFormat).parse(text);
      if (!d) return false;
      if (f.type == FieldType::Float) {
        cell = *d;
        return true;
      }
      // Parsing the raw text as an integer keeps digits a double would lose above 2⁵³. When that
      // fails, a whole parsed number is accepted: a mask result of 12.0 stores 12, while 12.5
      // returns false.
      if (auto i = parseInteger(text)) {
        cell = *i;
        return true;
      }
      if (std::nearbyint(*d) != *d || std::fabs(*d) > 9.0e18) return false;
      cell = static_cast<long long>(*d);
      return true;
    }
    case FieldType::Boolean:
      if (auto b = parseBool(f, text)) {
        cell = *b;
        return true;
      }
      return false;
    case FieldType::String:
      break;
  }
  return false;
}

std::string Table::displayText(std::size_t row, int field) const {
  const Value& v = value(row, field);
  if (isNull(v)) return "";
  // value() returned a real cell, so field is in range here.
  const FieldDef& f = fields_[static_cast<std::size_t>(field)];
  if (auto s = std::get_if<std::string>(&v)) return *s;
  if (auto b = std::get_if<bool>(&v)) {
    const auto texts = boolTexts(f);
    return *b ? texts.first : texts.second;
  }
  // Numbers use the display mask; texts are shown verbatim, and Booleans use the field's display
  // texts.
  const FormatMask mask(f.displayFormat);
  if (auto i = std::get_if<long long>(&v)) return mask.format(*i);
  return mask.format(std::get<double>(v));
}

std::string Table::editText(std::size_t row, int field) const {
  const Value& v = value(row, field);
  if (isNull(v)) return "";
  const FieldDef& f = fields_[static_cast<std::size_t>(field)];
  // Without an edit format, and for texts and Booleans, the plain text form of asText is used.
  if (f.editFormat.empty()) return asText(row, field);
  const FormatMask mask(f.editFormat);
  if (auto i = std::get_if<long long>(&v)) return mask.format(*i);
  if (auto d = std::get_if<double>(&v)) return mask.format(*d);
  return asText(row, field);
}

// Gives the same texts as convertValue to String: Booleans as "True"/"False", doubles via
// shortestDecimal.
std::string Table::asText(std::size_t row, int field) const {
  const Value& v = value(row, field);
  if (isNull(v)) return "";
  if (auto s = std::get_if<std::string>(&v)) return *s;
  if (auto i = std::get_if<long long>(&v)) return std::to_string(*i);
  if (auto d = std::get_if<double>(&v)) return shortestDecimal(*d);
  return std::get<bool>(v) ? "True" : "False";
}

std::optional<double> Table::asFloat(std::size_t row, std::string_view field) const {
  // Throws for an unknown field name; a null cell, or text that does not parse, gives nothing.
  const Value& v = value(row, fieldIndexOrThrow(field));
  if (auto d = std::get_if<double>(&v)) return *d;
  if (auto i = std::get_if<long long>(&v)) return static_cast<double>(*i);
  if (auto s = std::get_if<std::string>(&v)) return parseDecimal(*s);
  if (auto b = std::get_if<bool>(&v)) return *b ? 1.0 : 0.0;
  return std::nullopt;
}

std::string Table::asString(std::size_t row, std::string_view field) const {
  return asText(row, fieldIndexOrThrow(field));
}

std::vector<std::string> Table::missingRequired(std::size_t row) const {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (!fields_[i].required) continue;
    const Value& v = value(row, static_cast<int>(i));
    const auto s = std::get_if<std::string>(&v);
    // Blank text counts as missing. A row out of range reports every required field, since value()
    // gives null there.
    if (isNull(v) || (s && trimText(*s).empty())) out.push_back(fields_[i].name);
  }
  return out;
}

std::size_t Table::append() {
  // The new row holds nulls and becomes current without a filter check.
  rows_.emplace_back(fields_.size());
  current_ = rows_.size() - 1;
  eof_ = false;
  return *current_;
}

std::size_t Table::insert() {
  // The new row takes the current row's place, pushing it one down; without a current row it goes
  // in front.
  const std::size_t at = current_ ? *current_ : 0;
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), std::vector<Value>(fields_.size()));
  current_ = at;
  eof_ = false;
  return at;
}

void Table::deleteRow(std::size_t row) {
  if (row >= rows_.size()) return;
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
  if (rows_.empty()) {
    current_.reset();
    eof_ = true;
    return;
  }
  // Example: rows 0..4, current 3, deleting row 1 leaves current 2 on the same row. Deleting the
  // current last row moves the cursor to the new last row; fixCurrent then applies the filter.
  if (current_ && *current_ > row) --*current_;
  if (current_ && *current_ >= rows_.size()) current_ = rows_.size() - 1;
  fixCurrent();
}

std::size_t Table::deleteRows(const std::function<bool(std::size_t row)>& remove) {
  std::size_t kept = 0;
  std::optional<std::size_t> current;
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    // remove(r) receives the original index. Row r itself is still intact at that moment, because
    // rows are only moved into earlier slots, but rows before r may already be moved-from.
    if (remove(r)) continue;
    // The current row, or the first row kept after it.
    if (current_ && !current && r >= *current_) current = kept;
    if (kept != r) rows_[kept] = std::move(rows_[r]);
    ++kept;
  }
  const std::size_t deleted = rows_.size() - kept;
  rows_.resize(kept);
  // Nothing was removed, so the cursor is left exactly as it was.
  if (deleted == 0) return 0;
  if (rows_.empty()) {
    current_.reset();
    eof_ = true;
    return deleted;
  }
  // When no row at or after the old current survived, the cursor goes to the last row.
  if (current_) current_ = current ? *current : rows_.size() - 1;
  fixCurrent();
  return deleted;
}

void Table::keepRows(const std::vector<std::size_t>& order) {
  std::vector<std::vector<Value>> kept;
  kept.reserve(order.size());
  // Rows are copied in the given order, so indices may reorder or repeat rows. The cursor then
  // goes to row 0 without a filter check.
  for (std::size_t r : order) kept.push_back(rows_[r]);
  rows_ = std::move(kept);
  current_.reset();
  eof_ = rows_.empty();
  if (!rows_.empty()) setCurrent(0);
}

void Table::deleteCurrent() {
  if (current_) deleteRow(*current_);
}

void Table::clear() {
  rows_.clear();
  current_.reset();
  eof_ = true;
}

void Table::reset() {
  clear();
  fields_.clear();
  // Unlike clear(), this also removes the fields and the filter.
  filter_ = nullptr;
}

void Table::setCurrent(std::size_t row) {
  // Out-of-range rows are ignored; the filter is not checked.
  if (row >= rows_.size()) return;
  current_ = row;
  eof_ = false;
}

// Keeps the current row on one the filter accepts (the next one, else the previous one).
void Table::fixCurrent() {
  if (!current_ || accepts(*current_)) return;
  for (std::size_t r = *current_ + 1; r < rows_.size(); ++r)
    if (accepts(r)) {
      current_ = r;
      return;
    }
  for (std::size_t r = *current_; r-- > 0;)
    if (accepts(r)) {
      current_ = r;
      return;
    }
  // No row is accepted, so the cursor is cleared and the end flag set.
  current_.reset();
  eof_ = true;
}

bool Table::first() {
  for (std::size_t r = 0; r < rows_.size(); ++r)
    if (accepts(r)) {
      current_ = r;
      eof_ = false;
      return true;
    }
  // With no accepted row, the cursor is left where it was and only the end flag is set.
  eof_ = true;
  return false;
}

bool Table::last() {
  for (std::size_t r = rows_.size(); r-- > 0;)
    if (accepts(r)) {
      current_ = r;
      eof_ = false;
      return true;
    }
  eof_ = true;
  return false;
}

bool Table::next() {
  if (!current_) {
    eof_ = true;
    return false;
  }
  for (std::size_t r = *current_ + 1; r < rows_.size(); ++r)
    if (accepts(r)) {
      current_ = r;
      return true;
    }
  // At the end the cursor stays on the last accepted row and only the end flag is set, so a loop
  // of first() and next() stops after that row.
  eof_ = true;
  return false;
}

bool Table::prior() {
  if (!current_) return false;
  for (std::size_t r = *current_; r-- > 0;)
    if (accepts(r)) {
      current_ = r;
      eof_ = false;
      return true;
    }
  // Failing at the start changes neither the cursor nor the end flag.
  return false;
}

void Table::setFilter(RowFilter f) {
  filter_ = std::move(f);
  // A cursor the new filter rejects jumps to the first accepted row.
  if (!current_ || !accepts(*current_)) first();
}

std::vector<std::size_t> Table::viewRows() const {
  std::vector<std::size_t> out;
  for (std::size_t r = 0; r < rows_.size(); ++r)
    if (accepts(r)) out.push_back(r);
  return out;
}

namespace {
// Orders two cells of one field: empty first, then by value; text case-insensitive.
int compareValues(const Value& a, const Value& b) {
  // Both cells must come from one field: when a holds text, b must hold text too, or std::get
  // throws. Nulls sort before all values.
  if (isNull(a) || isNull(b)) return isNull(a) == isNull(b) ? 0 : (isNull(a) ? -1 : 1);
  if (auto sa = std::get_if<std::string>(&a)) {
    const std::string la = lowerText(*sa), lb = lowerText(std::get<std::string>(b));
    return la < lb ? -1 : (la > lb ? 1 : 0);
  }
  // Integers, doubles and Booleans compare as doubles.
  auto num = [](const Value& v) -> double {
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto i = std::get_if<long long>(&v)) return static_cast<double>(*i);
    if (auto bo = std::get_if<bool>(&v)) return *bo ? 1 : 0;
    return 0;
  };
  const double x = num(a), y = num(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}
}  // namespace

void Table::sort(const std::vector<SortKey>& keys) {
  std::vector<std::pair<int, bool>> cols;
  // Every field name is resolved before anything moves, so an unknown one throws with the rows
  // unchanged.
  for (const SortKey& k : keys) cols.emplace_back(fieldIndexOrThrow(k.field), k.descending);
  std::vector<std::size_t> order(rows_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Keys are applied in priority order; stable_sort keeps rows that are equal on every key in
  // their old order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    for (const auto& [c, desc] : cols) {
      const int r =
          compareValues(rows_[a][static_cast<std::size_t>(c)], rows_[b][static_cast<std::size_t>(c)]);
      if (r != 0) return desc ? r > 0 : r < 0;
    }
    return false;
  });
  std::vector<std::vector<Value>> sorted;
  sorted.reserve(rows_.size());
  std::optional<std::size_t> cur;
  for (std::size_t i = 0; i < order.size(); ++i) {
    // The cursor follows its row to the row's new position.
    if (current_ && order[i] == *current_) cur = i;
    sorted.push_back(std::move(rows_[order[i]]));
  }
  rows_ = std::move(sorted);
  current_ = cur;
}

bool Table::matches(const Value& cell, const Value& wanted) const {
  // A null wanted value matches only empty cells, and an empty cell matches nothing else.
  if (isNull(wanted)) return isNull(cell);
  if (isNull(cell)) return false;
  if (auto s = std::get_if<std::string>(&cell)) {
    // Text is compared trimmed and case-insensitively, so " abc" matches "ABC".
    if (auto w = std::get_if<std::string>(&wanted)) return sameNameText(trimText(*s), trimText(*w));
    return false;
  }
  if (auto w = std::get_if<std::string>(&wanted)) {
    // A number typed as text: compare as the cell's type.
    if (auto b = std::get_if<bool>(&cell)) {
      auto c = convertValue(*w, FieldType::Boolean);
      return c && !isNull(*c) && std::get<bool>(*c) == *b;
    }
    // Example: an integer cell 12 matches the text "12.0", which converts to 12.0; a Boolean cell
    // holding true matches "yes".
    auto c = convertValue(*w, FieldType::Float);
    return c && !isNull(*c) && compareValues(cell, *c) == 0;
  }
  return compareValues(cell, wanted) == 0;
}

// Only rows the filter accepts are searched; the first match in row order is returned, and the
// cursor does not move.
std::optional<std::size_t> Table::find(std::string_view field, const Value& v) const {
  const auto c = static_cast<std::size_t>(fieldIndexOrThrow(field));
  for (std::size_t r = 0; r < rows_.size(); ++r)
    if (accepts(r) && matches(rows_[r][c], v)) return r;
  return std::nullopt;
}

std::optional<std::size_t> Table::find(std::string_view field1, const Value& v1, std::string_view field2,
                                       const Value& v2) const {
  const auto c1 = static_cast<std::size_t>(fieldIndexOrThrow(field1));
  const auto c2 = static_cast<std::size_t>(fieldIndexOrThrow(field2));
  for (std::size_t r = 0; r < rows_.size(); ++r)
    if (accepts(r) && matches(rows_[r][c1], v1) && matches(rows_[r][c2], v2)) return r;
  return std::nullopt;
}

bool Table::locate(std::string_view field, const Value& v) {
  const auto r = find(field, v);
  // The cursor moves only on a match.
  if (r) setCurrent(*r);
  return r.has_value();
}

bool Table::locate(std::string_view field1, const Value& v1, std::string_view field2, const Value& v2) {
  const auto r = find(field1, v1, field2, v2);
  if (r) setCurrent(*r);
  return r.has_value();
}

// ---------------------------------------------------------------------------------------------
// JSON form: {"table": name, "title": ..., "fields": [{...}], "rows": [[...], ...]}

namespace {
ojson valueToJson(const Value& v) {
  if (isNull(v)) return nullptr;
  if (auto s = std::get_if<std::string>(&v)) return *s;
  if (auto i = std::get_if<long long>(&v)) return *i;
  if (auto b = std::get_if<bool>(&v)) return *b;
  const double d = std::get<double>(v);
  // nonFiniteText writes NaN and infinities as strings, which loading turns back into numbers.
  if (!std::isfinite(d)) return nonFiniteText(d);  // JSON has no NaN or infinity
  return d;
}

std::optional<Value> jsonToValue(const ojson& j) {
  if (j.is_null()) return Value{};
  if (j.is_string()) return Value{j.get<std::string>()};
  if (j.is_boolean()) return Value{j.get<bool>()};
  if (j.is_number_integer()) return Value{j.get<long long>()};
  if (j.is_number_float()) return Value{j.get<double>()};
  // Arrays and objects are no cell value and make loading fail.
  return std::nullopt;
}
}  // namespace

// ordered_json keeps keys in insertion order, so the dump always has the same layout; "roundTo" is
// written only when set.
std::string Table::toJson() const {
  ojson j;
  j["format"] = "orvik-table";
  j["version"] = 1;
  j["table"] = name_;
  j["title"] = title_;
  ojson fields = ojson::array();
  for (const FieldDef& f : fields_) {
    ojson jf;
    jf["name"] = f.name;
    jf["type"] = fieldTypeName(f.type);
    jf["caption"] = f.caption;
    jf["display"] = f.displayFormat;
    jf["edit"] = f.editFormat;
    jf["width"] = f.width;
    jf["required"] = f.required;
    jf["key"] = f.key;
    jf["visible"] = f.visible;
    if (f.roundTo) jf["roundTo"] = *f.roundTo;
    fields.push_back(std::move(jf));
  }
  j["fields"] = std::move(fields);
  ojson rows = ojson::array();
  for (const auto& row : rows_) {
    ojson jr = ojson::array();
    for (const Value& v : row) jr.push_back(valueToJson(v));
    rows.push_back(std::move(jr));
  }
  j["rows"] = std::move(rows);
  try {
    // dump() throws for text that is not valid UTF-8, reported as a TableError naming the table.
    return j.dump();
  } catch (const nlohmann::json::exception&) {
    throw TableError(name_ + ": 表中有无效的文字（不是UTF-8），无法保存");
  }
}

TableLoadReport Table::loadJson(std::string_view json, const std::string& source) {
  const std::string where = (source.empty() ? name_ : source) + ": ";
  try {
    return loadJsonUnguarded(json, where);
  } catch (const TableError&) {
    // A TableError passes through with its message; other exceptions, such as JSON type errors,
    // become one generic TableError.
    throw;
  } catch (const std::exception&) {
    // Whatever else a damaged block makes the JSON reader say, it is no table.
    throw TableError(where + "表格数据有误");
  }
}

namespace {
// A whole number a stored field definition gives, checked like any other input: absent gives 0.
long long storedInteger(const ojson& jf, const char* key, long long lowest, long long highest,
                        const std::string& field, const char* what, const std::string& where) {
  if (!jf.contains(key)) return 0;
  const ojson& v = jf[key];
  const bool whole = v.is_number_integer() ||
                     (v.is_number_float() && std::isfinite(v.get<double>()) &&
                      v.get<double>() == std::trunc(v.get<double>()) && std::fabs(v.get<double>()) < 1e15);
  const long long n = !whole                  ? 0
                      : v.is_number_integer() ? v.get<long long>()
                                              : static_cast<long long>(v.get<double>());
  if (!whole || n < lowest || n > highest)
    throw TableError(where + "字段 " + field + " 的" + what + "“" + v.dump() + "”无效(应为" +
                     std::to_string(lowest) + "到" + std::to_string(highest) + "的整数)");
  return n;
}
}  // namespace

TableLoadReport Table::loadJsonUnguarded(std::string_view json, const std::string& where) {
  ojson j;
  try {
    j = ojson::parse(json);
  } catch (const nlohmann::json::exception&) {
    throw TableError(where + "不是表格数据");
  }
  if (!j.is_object() || j.value("format", "") != "orvik-table" || !j.contains("fields") ||
      !j["fields"].is_array() || !j.contains("rows") || !j["rows"].is_array())
    throw TableError(where + "不是表格数据");
  if (!j["version"].is_number_integer() || j["version"].get<int>() > 1)
    throw TableError(where + "表格数据的版本较新，无法读取");

  std::vector<FieldDef> stored;
  try {
    // A missing "name" or "type" makes at() throw a JSON error, reported below as a bad field
    // definition; the TableError for an unknown type passes through unchanged.
    for (const ojson& jf : j["fields"]) {
      FieldDef f;
      f.name = jf.at("name").get<std::string>();
      const auto t = fieldTypeFromName(jf.at("type").get<std::string>());
      if (!t) throw TableError(where + "字段 " + f.name + " 的类型无法识别");
      f.type = *t;
      f.caption = jf.value("caption", "");
      f.displayFormat = jf.value("display", "");
      f.editFormat = jf.value("edit", "");
      f.width = static_cast<int>(storedInteger(jf, "width", 0, kMaxFieldWidth, f.name, "宽度", where));
      f.required = jf.value("required", false);
      f.key = jf.value("key", false);
      f.visible = jf.value("visible", true);
      if (jf.contains("roundTo"))
        f.roundTo = static_cast<int>(storedInteger(jf, "roundTo", -kMaxRoundingDecimals, kMaxRoundingDecimals,
                                                   f.name, "小数位数", where));
      stored.push_back(std::move(f));
    }
  } catch (const nlohmann::json::exception&) {
    throw TableError(where + "字段定义有误");
  }

  // All changes go into this copy, which keeps the fields, name, title and filter. *this is
  // replaced only at the end, so any throw leaves the table as it was.
  Table result(*this);
  result.rows_.clear();
  result.current_.reset();
  TableLoadReport report;
  std::vector<int> target(stored.size(), -1);
  // A table without fields takes the stored fields, the table name and the title from the block.
  // Otherwise stored columns map onto existing fields by case-insensitive name, with unmatched
  // ones reported on each side.
  if (fields_.empty()) {
    result.fields_.clear();
    for (const FieldDef& f : stored) result.addField(f);
    if (j["table"].is_string()) result.name_ = j["table"].get<std::string>();
    if (j["title"].is_string()) result.title_ = j["title"].get<std::string>();
    for (std::size_t i = 0; i < stored.size(); ++i) target[i] = static_cast<int>(i);
  } else {
    std::vector<bool> seen(fields_.size(), false);
    for (std::size_t i = 0; i < stored.size(); ++i) {
      target[i] = fieldIndex(stored[i].name);
      if (target[i] < 0)
        report.droppedFields.push_back(stored[i].name);
      else
        seen[static_cast<std::size_t>(target[i])] = true;
    }
    for (std::size_t i = 0; i < fields_.size(); ++i)
      if (!seen[i]) report.missingFields.push_back(fields_[i].name);
  }

  for (const ojson& jr : j["rows"]) {
    // Each row must hold exactly one cell per stored field.
    if (!jr.is_array() || jr.size() != stored.size()) throw TableError(where + "表格数据的行不完整");
    std::vector<Value> row(result.fields_.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
      // Columns of dropped fields are skipped without even checking their cells.
      if (target[i] < 0) continue;
      auto v = jsonToValue(jr[i]);
      if (!v) throw TableError(where + "表格数据有误");
      const FieldType t = result.fields_[static_cast<std::size_t>(target[i])].type;
      // "NaN"/"INF" texts turn back into numbers only when the field was and still is Float; a
      // field now typed String keeps them as text.
      if (auto s = std::get_if<std::string>(&*v);
          s && t == FieldType::Float && stored[i].type == FieldType::Float) {
        if (auto nf = parseNonFinite(*s)) v = Value{*nf};
      }
      auto c = convertValue(*v, t);
      // A value the current field type cannot hold leaves the cell null and is counted in the
      // report.
      if (!c) {
        ++report.unconvertedValues;
        continue;
      }
      row[static_cast<std::size_t>(target[i])] = std::move(*c);
    }
    result.rows_.push_back(std::move(row));
  }
  result.filter_ = filter_;
  *this = std::move(result);
  // The cursor goes to the first row the filter accepts, or to none.
  if (!first()) current_.reset();
  return report;
}

void Table::saveToFile(const std::string& path) const {
  std::string error;
  // toJson may throw TableError before anything is written; a failed write throws the error text
  // from writeFileAtomic.
  if (!writeFileAtomic(path, toJson(), &error)) throw TableError(error);
}

TableLoadReport Table::loadFromFile(const std::string& path) {
  const auto bytes = readBinaryFile(path);
  if (!bytes) throw TableError(path + ": 无法读取文件");
  // The path stands in messages in place of the table name.
  return loadJson(*bytes, path);
}

}  // namespace orvik
