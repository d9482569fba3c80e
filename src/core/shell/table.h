// The in-memory table store behind every project grid: named, typed fields with captions and
// display/edit masks, rows with a current record, locate, filter, sort, rounding lists, and
// load/save of the whole table as self-describing JSON.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/format_mask.h"

namespace orvik {

class TableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class FieldType { String, Integer, Float, Boolean };
const char* fieldTypeName(FieldType t);
std::optional<FieldType> fieldTypeFromName(std::string_view name);

// A cell: empty (null), text, whole number, floating number or Boolean.
using Value = std::variant<std::monostate, std::string, long long, double, bool>;
inline bool isNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

struct FieldDef {
  std::string name;
  FieldType type = FieldType::String;
  std::string caption;        // column title; the name when empty
  std::string displayFormat;  // numbers: a FormatMask; Booleans: "true text;false text"
  std::string editFormat;     // numbers: the mask used while editing
  int width = 0;              // column width in characters; 0: the type's usual width
  bool required = false;
  bool key = false;
  bool visible = true;
  std::optional<int> roundTo;  // decimals of the rounding list (negative: tens, hundreds, ...)

  const std::string& title() const { return caption.empty() ? name : caption; }
  int displayWidth() const;

  // Chained settings for table definitions: makeField("X", FieldType::Float, "X(m)").withEdit("0.000").
  FieldDef& withEdit(std::string f) {
    editFormat = std::move(f);
    return *this;
  }
  FieldDef& withWidth(int w) {
    width = w;
    return *this;
  }
  FieldDef& withRequired(bool r = true) {
    required = r;
    return *this;
  }
  FieldDef& withKey(bool k = true) {
    key = k;
    return *this;
  }
  FieldDef& withHidden(bool h = true) {
    visible = !h;
    return *this;
  }
  FieldDef& withRound(int decimals) {
    roundTo = decimals;
    return *this;
  }
};

FieldDef makeField(std::string name, FieldType type, std::string caption = "",
                   std::string displayFormat = "");

// Case-insensitive comparison of ASCII letters; other bytes (Chinese names) compare exactly.
bool sameNameText(std::string_view a, std::string_view b);

// What loading a stored table into a differently defined table did.
struct TableLoadReport {
  std::vector<std::string> droppedFields;  // stored, but not in the current definition
  std::vector<std::string> missingFields;  // defined, but not stored: left empty
  int unconvertedValues = 0;               // stored values the current field type cannot hold
  std::vector<std::string> messages() const;
};

class Table {
 public:
  explicit Table(std::string name = "", std::string title = "");

  const std::string& name() const { return name_; }
  const std::string& title() const { return title_.empty() ? name_ : title_; }
  void setTitle(std::string t) { title_ = std::move(t); }

  // --- fields ---
  Table& addField(FieldDef f);  // throws TableError on an empty or repeated name
  Table& addField(std::string name, FieldType type, std::string caption = "", std::string displayFormat = "");
  const std::vector<FieldDef>& fields() const { return fields_; }
  int fieldCount() const { return static_cast<int>(fields_.size()); }
  int fieldIndex(std::string_view name) const;  // case-insensitive; -1 when absent
  int fieldIndexOrThrow(std::string_view name) const;
  FieldDef& field(std::string_view name) {
    return fields_[static_cast<std::size_t>(fieldIndexOrThrow(name))];
  }
  const FieldDef& field(std::string_view name) const {
    return fields_[static_cast<std::size_t>(fieldIndexOrThrow(name))];
  }
  FieldDef& fieldAt(int i) { return fields_.at(static_cast<std::size_t>(i)); }
  const FieldDef& fieldAt(int i) const { return fields_.at(static_cast<std::size_t>(i)); }
  std::vector<int> visibleFields() const;

  // Rounding list "x:4;y:4;mk:-2": decimals per field name (case-insensitive). Names of absent
  // fields and malformed items are ignored. An empty list removes all rounding.
  void setRoundingList(std::string_view list);
  std::string roundingList() const;
  // Rounds every listed field of every row (the grid's "cut to decimals" before exports).
  void applyRounding();

  // --- rows ---
  std::size_t rowCount() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  const Value& value(std::size_t row, int field) const;
  const Value& value(std::size_t row, std::string_view field) const {
    return value(row, fieldIndexOrThrow(field));
  }
  // Stores v converted to the field's type; throws TableError when it does not convert.
  void setValue(std::size_t row, int field, Value v);
  void setValue(std::size_t row, std::string_view field, Value v) {
    setValue(row, fieldIndexOrThrow(field), std::move(v));
  }
  // Reads typed text (plain or as the edit/display mask shows it); empty text empties the cell.
  // False, and nothing changed, when the text does not fit the field's type.
  bool setText(std::size_t row, int field, std::string_view text);
  bool setText(std::size_t row, std::string_view field, std::string_view text) {
    return setText(row, fieldIndexOrThrow(field), text);
  }
  std::string displayText(std::size_t row, int field) const;
  std::string editText(std::size_t row, int field) const;
  // Plain text of a value, as copied between tables (full precision, no mask).
  std::string asText(std::size_t row, int field) const;
  std::optional<double> asFloat(std::size_t row, std::string_view field) const;
  std::string asString(std::size_t row, std::string_view field) const;
  // Required fields of the row that are empty (names).
  std::vector<std::string> missingRequired(std::size_t row) const;

  std::size_t append();             // an empty row at the end; it becomes current
  std::size_t insert();             // an empty row before the current one; it becomes current
  void deleteRow(std::size_t row);  // the next row (or the new last) becomes current
  // Deletes every row `remove` selects in one pass (deleting them one by one would move the rows
  // behind each again); `remove` is asked once per row, in row order; the current row stays, or the next one
  // left (or the new last) becomes current. Returns how many went.
  std::size_t deleteRows(const std::function<bool(std::size_t row)>& remove);
  // Keeps the given rows in the given order; every other row goes. The first row becomes current.
  void keepRows(const std::vector<std::size_t>& order);
  void deleteCurrent();
  void clear();  // every row
  void reset();  // every row and every field

  // --- current record and navigation (over the rows the filter lets through) ---
  std::optional<std::size_t> current() const { return current_; }
  void setCurrent(std::size_t row);
  bool first();
  bool last();
  bool next();   // false at the end
  bool prior();  // false at the start
  bool eof() const { return eof_; }

  // --- filter and sort ---
  using RowFilter = std::function<bool(const Table&, std::size_t row)>;
  void setFilter(RowFilter f);
  void clearFilter() { setFilter(nullptr); }
  bool filtered() const { return static_cast<bool>(filter_); }
  bool accepts(std::size_t row) const { return !filter_ || filter_(*this, row); }
  std::vector<std::size_t> viewRows() const;  // rows the filter lets through, in table order
  struct SortKey {
    std::string field;
    bool descending = false;
  };
  // Stable; empty cells first; text case-insensitive. The current row stays current.
  void sort(const std::vector<SortKey>& keys);

  // --- locate (text compares case-insensitively, as point names do) ---
  std::optional<std::size_t> find(std::string_view field, const Value& v) const;
  std::optional<std::size_t> find(std::string_view field1, const Value& v1, std::string_view field2,
                                  const Value& v2) const;
  bool locate(std::string_view field, const Value& v);
  bool locate(std::string_view field1, const Value& v1, std::string_view field2, const Value& v2);

  // --- persistence ---
  std::string toJson() const;  // deterministic: equal tables give equal bytes
  // Takes the rows of a stored table. With no fields defined the stored definition is adopted;
  // otherwise stored fields map to defined ones by name. Throws TableError on unreadable data.
  TableLoadReport loadJson(std::string_view json, const std::string& source = "");
  void saveToFile(const std::string& path) const;  // via a temporary file, renamed when complete
  TableLoadReport loadFromFile(const std::string& path);

  // Whether a cell holds the wanted value as find() compares them (texts trimmed, ASCII case
  // ignored; a number typed as text compared as a number).
  bool matches(const Value& cell, const Value& wanted) const;

 private:
  TableLoadReport loadJsonUnguarded(std::string_view json, const std::string& where);
  void fixCurrent();

  std::string name_;
  std::string title_;
  std::vector<FieldDef> fields_;
  std::vector<std::vector<Value>> rows_;
  std::optional<std::size_t> current_;
  bool eof_ = true;
  RowFilter filter_;
};

// Converts a value to a field type; nothing when it cannot be held (text "abc" as a number).
std::optional<Value> convertValue(const Value& v, FieldType to);
// Decimals a field may be rounded to (negative: tens, hundreds, …), and the widest field.
inline constexpr int kMaxRoundingDecimals = 15;
inline constexpr int kMaxFieldWidth = 100000;
// x rounded to n decimals, halves to even; n beyond ±kMaxRoundingDecimals leaves x as it is.
double roundHalfEven(double x, int n);

}  // namespace orvik
