// Tables to and from text (the clipboard commands), and copying rows between tables.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_helpers.h"
#include "shell/msg_lines.h"
#include "shell/table.h"

namespace orvik {

// A grid as the exports see it: the visible columns only, left to right.
struct Ttable_info {
  std::string caption;
  std::vector<std::string> columntitles;
  std::vector<std::string> fieldnames;
  std::vector<int> columnwidth;  // pixels
  int tablewidth = 0;
};

// The description of a table's visible columns; widths from the fields' character widths.
Ttable_info tableInfo(const Table& t, int pixelsPerChar = 8);

// A cell as the exports write it. Numbers keep their stored value; the decimals the column shows
// (its display mask) are only a format, so exporting never changes the data.
struct ExportCell {
  enum class Kind { Empty, Number, Text };
  Kind kind = Kind::Empty;
  double number = 0;
  std::string text;          // as the grid shows it
  std::string numberFormat;  // spreadsheet format of a number ("0.0000"); "" for General
};
ExportCell exportCell(const Table& t, std::size_t row, int field);
// The spreadsheet format of a display mask made only of digits, digit-group blanks and a decimal
// point; nothing for masks with other literals (angles as "####.-##-##.##").
std::optional<std::string> spreadsheetNumberFormat(const std::string& mask);
// The text of a cell in a CSV file: numbers plain, without digit groups, at full precision.
std::string csvCellText(const Table& t, std::size_t row, int field);
// Width of a text in character cells: a Chinese character takes two.
int textCells(const std::string& s);

// One line per row the filter lets through: the display texts of the listed fields joined
// with sep (a comma when sep is empty). No header line.
std::vector<std::string> tableToLines(const Table& t, const std::vector<std::string>& fieldnames,
                                      const std::string& sep);
std::string tableToText(const Table& t, const Ttable_info& info, const std::string& sep,
                        const std::string& lineEnd = "\n");

struct TextImportResult {
  bool ok = false;
  std::string error;
  int appended = 0;
  int updated = 0;
  int skippedValues = 0;  // values that did not convert to their field's type
};

// Takes rows from text. fieldnames are the grid's columns in order; the first non-empty name
// (position k) is the key. Each non-empty line: TABs become commas, then fields are split at
// commas (or at runs of blanks when there is no comma). With overwrite set, a row whose key equals
// the line's value at k is edited; otherwise (or when there is none) a row is appended. Fields
// from k on are set from the text; a value that does not convert is skipped. The table changes
// only when the whole import succeeded.
TextImportResult textToTable(Table& t, const std::vector<std::string>& fieldnames, std::string_view text,
                             bool overwrite);
// The fields of a line as the import splits them.
std::vector<std::string> splitImportLine(std::string_view line);

// Empties target, then appends every row of source with the listed fields (all of the source's
// when the list is empty) copied as text; fields missing from either table are left out.
// Returns the number of rows copied.
std::size_t copyRows(const Table& source, Table& target, const std::vector<std::string>& fields = {});

// Renames names in `fields` of every row by lines "new,old" (a comma or blanks between; full-width
// punctuation read as ASCII), one line after the other, so that a later line sees the earlier
// renames. Names compare as Table::find compares them. Messages: "点名替换完成!", or "有" + n +
// "个点名没有被替换：" and the names (or unreadable lines) not found, five to a line.
MsgLines renameByMapping(Table& t, const std::vector<std::string>& fields, const TStringList& pairs);

}  // namespace orvik
