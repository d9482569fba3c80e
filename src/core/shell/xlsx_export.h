// A table as a spreadsheet file: one sheet named after the table's title, the column captions in
// row 1, the rows below, thin borders around every used cell.
#pragma once

#include <functional>
#include <string>

#include "shell/table.h"

struct lxw_workbook;

namespace orvik {

// Writes a workbook to path via a temporary file in the same folder: fill adds the sheets (false,
// with a reason, stops), and the file replaces path only when the workbook was written completely.
// False with the reason in *error otherwise; no temporary file is left behind.
bool writeXlsxAtomic(const std::string& path,
                     const std::function<bool(lxw_workbook*, std::string& why)>& fill,
                     std::string* error = nullptr);

// Adds t as a new sheet of wb named after title (the table's title when empty), formatted as
// exportTableToXlsx does. False with the reason when a cell cannot be written.
bool addTableSheet(lxw_workbook* wb, const Table& t, const std::string& title, std::string& why);

// Writes path (.xlsx) via a temporary file; false with the reason in *error on failure.
// Numbers are numeric cells holding the stored value, formatted with the decimals the column shows
// (exportCell); text stays text. Columns are as wide as their contents.
bool exportTableToXlsx(const Table& t, const std::string& path, std::string* error = nullptr);

// A sheet name the spreadsheet accepts: at most 31 characters, none of []:*?/\ .
std::string sheetNameOf(const std::string& title);

}  // namespace orvik
