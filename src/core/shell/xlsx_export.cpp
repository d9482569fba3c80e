/*
 * Writes tables into spreadsheet files with libxlsxwriter. writeXlsxAtomic creates the workbook in
 * a temporary save file, lets a callback add the sheets, and commits the file over the target only
 * after a successful close. addTableSheet is such a callback for one table: it writes the
 * captions, the cells through exportCell, the column widths and the print settings.
 * exportTableToXlsx combines the two for a single sheet, and sheetNameOf fits titles to the rules
 * for sheet names.
 */
#include "shell/xlsx_export.h"

#include <xlsxwriter.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "shell/table_exchange.h"
#include "shell/temp_files.h"

namespace orvik {

namespace {

// UTF-8 characters of s (whole sequences).
std::vector<std::string> utf8Chars(const std::string& s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The length comes from the lead byte, clipped at the end of s; a stray continuation byte
    // counts as one character.
    std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    n = std::min(n, s.size() - i);
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace

std::string sheetNameOf(const std::string& title) {
  std::string out;
  int count = 0;
  for (const std::string& ch : utf8Chars(title)) {
    // The limit of 31 counts only the characters kept, so dropped ones do not use it up.
    if (count == 31) break;
    if (ch.size() == 1 && std::string("[]:*?/\\").find(ch[0]) != std::string::npos) continue;
    if (ch.size() == 1 && static_cast<unsigned char>(ch[0]) < 0x20) continue;
    out += ch;
    ++count;
  }
  // A leading or trailing apostrophe is not allowed either.
  while (!out.empty() && out.front() == '\'') out.erase(0, 1);
  while (!out.empty() && out.back() == '\'') out.pop_back();
  // Apostrophes are trimmed after the cut, so the name may end up shorter; an empty result becomes
  // "Sheet1".
  return out.empty() ? "Sheet1" : out;
}

bool writeXlsxAtomic(const std::string& path, const std::function<bool(lxw_workbook*, std::string&)>& fill,
                     std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  // The temporary file belongs to the save target of path. On each failure below it is removed
  // before returning.
  const std::string target = saveTargetOf(path);
  const auto temp = createSaveTempFile(target);
  if (!temp) return fail("无法在文件夹中创建临时文件");
  auto cleanup = [&] {
    std::error_code ec;
    std::filesystem::remove(*temp, ec);
  };
  lxw_workbook_options options{};
  // With constant_memory off, the whole workbook is kept in memory, so cells may be written in any
  // order.
  options.constant_memory = LXW_FALSE;
  options.tmpdir = nullptr;
  lxw_workbook* wb = workbook_new_opt(temp->c_str(), &options);
  if (!wb) {
    cleanup();
    return fail("无法创建电子表格");
  }
  std::string why;
  if (!fill(wb, why)) {
    // The workbook is still closed, so that its memory is released before the temporary file is
    // removed.
    workbook_close(wb);
    cleanup();
    return fail(why);
  }
  const lxw_error err = workbook_close(wb);
  if (err != LXW_NO_ERROR) {
    cleanup();
    return fail(std::string("写电子表格出错: ") + lxw_strerror(err));
  }
  if (!commitSaveTempFile(*temp, target)) return fail("无法替换原文件");
  return true;
}

bool addTableSheet(lxw_workbook* wb, const Table& t, const std::string& title, std::string& why) {
  const Ttable_info info = tableInfo(t);
  const std::string& caption = title.empty() ? info.caption : title;
  lxw_worksheet* ws = workbook_add_worksheet(wb, sheetNameOf(caption).c_str());
  // A name the library refuses, such as one already used in the workbook, falls back to the
  // library's default sheet name.
  if (!ws) ws = workbook_add_worksheet(wb, nullptr);

  lxw_format* header = workbook_add_format(wb);
  format_set_bold(header);
  format_set_border(header, LXW_BORDER_THIN);
  format_set_align(header, LXW_ALIGN_CENTER);
  format_set_align(header, LXW_ALIGN_VERTICAL_CENTER);
  lxw_format* textCell = workbook_add_format(wb);
  format_set_border(textCell, LXW_BORDER_THIN);
  std::map<std::string, lxw_format*> numberCells;  // by number format
  // One format per distinct number pattern, created on first use and reused for later cells; an
  // empty pattern gives a bordered General format.
  auto numberFormat = [&](const std::string& pattern) {
    auto it = numberCells.find(pattern);
    if (it != numberCells.end()) return it->second;
    lxw_format* f = workbook_add_format(wb);
    format_set_border(f, LXW_BORDER_THIN);
    if (!pattern.empty()) format_set_num_format(f, pattern.c_str());
    numberCells[pattern] = f;
    return f;
  };

  std::vector<int> cols;
  for (const std::string& n : info.fieldnames) cols.push_back(t.fieldIndex(n));
  std::vector<int> widths;  // in characters, from the captions and the texts shown
  for (std::size_t c = 0; c < cols.size(); ++c) {
    worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), info.columntitles[c].c_str(), header);
    widths.push_back(std::max(6, textCells(info.columntitles[c])));
  }
  lxw_row_t row = 1;
  for (std::size_t r : t.viewRows()) {
    for (std::size_t c = 0; c < cols.size(); ++c) {
      const auto col = static_cast<lxw_col_t>(c);
      const ExportCell cell = exportCell(t, r, cols[c]);
      // Data start at sheet row index 1, which the spreadsheet shows as row 2, hence row + 1 in
      // the messages.
      const std::string where = "第" + std::to_string(row + 1) + "行“" + info.columntitles[c] + "”";
      // Infinities and NaN in stored doubles stop the export with a message naming the cell.
      if (const auto* d = std::get_if<double>(&t.value(r, cols[c])); d && !std::isfinite(*d)) {
        why = where + "不是有限数值,无法导出";
        return false;
      }
      widths[c] = std::max(widths[c], textCells(cell.text));
      lxw_error written = LXW_NO_ERROR;
      switch (cell.kind) {
        case ExportCell::Kind::Number:
          written = worksheet_write_number(ws, row, col, cell.number, numberFormat(cell.numberFormat));
          break;
        case ExportCell::Kind::Text:
          written = worksheet_write_string(ws, row, col, cell.text.c_str(), textCell);
          break;
        case ExportCell::Kind::Empty:
          written = worksheet_write_blank(ws, row, col, textCell);
          break;
      }
      if (written == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED) {
        why = where + "的文字超过电子表格单元格的上限(32767个字符),无法导出";
        return false;
      }
      if (written != LXW_NO_ERROR) {
        why = where + "无法写入: " + lxw_strerror(written);
        return false;
      }
    }
    ++row;
  }
  for (std::size_t c = 0; c < cols.size(); ++c)
    worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), widths[c] + 2, nullptr);
  worksheet_freeze_panes(ws, 1, 0);
  // Printed one page wide, across the page when the columns are many; the header row repeats.
  int total = 0;
  for (int w : widths) total += w + 2;
  // The sheet is landscape when the padded widths add up to more than 95 characters.
  // fit_to_pages(1, 0) means one page wide and any number of pages tall.
  if (total > 95) worksheet_set_landscape(ws);
  worksheet_fit_to_pages(ws, 1, 0);
  worksheet_repeat_rows(ws, 0, 0);
  worksheet_set_paper(ws, 9);  // A4
  return true;
}

bool exportTableToXlsx(const Table& t, const std::string& path, std::string* error) {
  // One sheet named after the table's caption, since the title passed is empty.
  return writeXlsxAtomic(
      path, [&](lxw_workbook* wb, std::string& why) { return addTableSheet(wb, t, "", why); }, error);
}

}  // namespace orvik
