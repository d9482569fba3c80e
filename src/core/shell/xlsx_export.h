// A table as a spreadsheet file: one sheet named after the table's title, the column captions in
// row 1, the display texts of the rows below, thin borders around every used cell.
#pragma once

#include <string>

#include "shell/table.h"

namespace orvik {

// Writes path (.xlsx) via a temporary file; false with the reason in *error on failure.
// Number fields whose display text is a plain decimal are stored as numbers showing the same
// decimals; everything else as text.
bool exportTableToXlsx(const Table& t, const std::string& path, std::string* error = nullptr);

// A sheet name the spreadsheet accepts: at most 31 characters, none of []:*?/\ .
std::string sheetNameOf(const std::string& title);

}  // namespace orvik
