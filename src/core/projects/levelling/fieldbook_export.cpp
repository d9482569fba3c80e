/*
 * Writes the levelling field book as one worksheet by passing a sheet-building callback to
 * writeXlsxAtomic and returning its result. The callback creates its cell formats first. A single
 * running row counter is shared by the put, pageHeader and columns lambdas. Each levelling line
 * gets a segment header, the column titles, one row per station with running sums, and then two
 * total rows. Every perPage stations of a line, the current row is recorded as a horizontal page
 * break, and the project header and column titles are repeated. The collected breaks are set on
 * the sheet only at the end.
 */
#include "projects/levelling/fieldbook_export.h"

#include <xlsxwriter.h>

#include "base/text_helpers.h"
#include "shell/xlsx_export.h"

namespace orvik {

bool exportFieldBook(const std::vector<TlevelLine>& lines, const LevelOptions& o,
                     const std::vector<FieldBookLineInfo>& lineInfo, const std::string& path,
                     std::string* error) {
  return writeXlsxAtomic(
      path,
      [&](lxw_workbook* wb, std::string&) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, "水准观测手簿");
        lxw_format* bold = workbook_add_format(wb);
        format_set_bold(bold);
        lxw_format* head = workbook_add_format(wb);
        format_set_bold(head);
        format_set_border(head, LXW_BORDER_THIN);
        format_set_align(head, LXW_ALIGN_CENTER);
        format_set_text_wrap(head);
        lxw_format* text = workbook_add_format(wb);
        format_set_border(text, LXW_BORDER_THIN);
        lxw_format* num5 = workbook_add_format(wb);
        format_set_border(num5, LXW_BORDER_THIN);
        format_set_num_format(num5, "0.00000");
        lxw_format* num2 = workbook_add_format(wb);
        format_set_border(num2, LXW_BORDER_THIN);
        format_set_num_format(num2, "0.00");
        worksheet_set_column(ws, 0, 12, 11, nullptr);
        // The thirteen columns of a station fit across an A4 page; the pages keep their breaks per
        // stations, so the sheet is scaled rather than fitted.
        worksheet_set_paper(ws, 9);
        worksheet_set_landscape(ws);
        worksheet_set_margins(ws, 0.4, 0.4, 0.5, 0.5);
        worksheet_set_print_scale(ws, 70);

        // Numbers are stored as shown, so that sums in the sheet add what the reader sees.
        lxw_row_t row = 0;
        // put writes a text cell on the current row. Every lambda captures row by reference, so
        // the order of put calls and ++row decides the whole layout.
        auto put = [&](lxw_col_t c, const std::string& s, lxw_format* f = nullptr) {
          worksheet_write_string(ws, row, c, s.c_str(), f);
        };
        auto pageHeader = [&] {
          put(0, "项目名称:", bold);
          put(1, o.prjname);
          put(4, "测量单位:", bold);
          put(5, o.surveyCompany);
          ++row;
          put(0, "测量人员:", bold);
          put(1, o.surveyors);
          put(4, "仪器:", bold);
          put(5, o.instName);
          ++row;
        };
        static const char* const kCols[] = {"测站",      "后视点",    "前视点",    "后视读数1",
                                            "前视读数1", "后视读数2", "前视读数2", "后视距(m)",
                                            "前视距(m)", "高差(m)",   "累计距离",  "累计高差"};
        // The clamp keeps the modulo below from dividing by zero. For example, a stnCountperpage
        // of 0 gives one station per page.
        const int perPage = std::max(1, o.stnCountperpage);
        std::vector<lxw_row_t> breaks;
        pageHeader();
        for (std::size_t li = 0; li < lines.size(); ++li) {
          const TlevelLine& l = lines[li];
          // Lines beyond the end of lineInfo get empty date and time cells.
          const FieldBookLineInfo info = li < lineInfo.size() ? lineInfo[li] : FieldBookLineInfo{};
          ++row;
          put(0, "测段：", bold);
          put(1, l.startName + "-" + l.endName + " (" + l.lineName + ", " + l.svyMethod + ")");
          put(4, "日期:", bold);
          put(5, info.date);
          put(6, "开始:", bold);
          put(7, info.startTime);
          put(8, "结束:", bold);
          put(9, info.endTime);
          ++row;
          put(0, "天气:", bold);
          put(1, o.weather);
          put(2, "成像:", bold);
          put(3, o.imaging);
          put(4, "道路:", bold);
          put(5, o.roading);
          ++row;
          auto columns = [&] {
            for (lxw_col_t c = 0; c < 12; ++c) put(c, kCols[c], head);
            ++row;
          };
          columns();
          double sumDist = 0, sumDh = 0;
          // BF and aBF runs have only one reading per sight, so columns 5 and 6 are written as
          // bordered blanks for them.
          const bool twoReadings = l.svyMethod != "BF" && l.svyMethod != "aBF";
          for (std::size_t k = 0; k < l.stndata.size(); ++k) {
            // k counts the stations of this line only, so each line starts its own page count.
            // With perPage 20, a line of 45 stations breaks before its 21st and its 41st station.
            // The break row is the current row, so the repeated header opens the new page.
            if (k > 0 && k % static_cast<std::size_t>(perPage) == 0) {
              if (breaks.size() < 1023) breaks.push_back(row);  // the sheet holds at most 1023 breaks
              pageHeader();
              columns();
            }
            const tlevelStation& s = l.stndata[k];
            // The running sums add the unrounded values, and each running cell is rounded on its
            // own when it is written.
            sumDist += s.distback + s.distfore;
            sumDh += s.diffH;
            // The station serial is written as a number, but with the bordered text format.
            worksheet_write_number(ws, row, 0, s.stnSerial, text);
            put(1, s.backName, text);
            put(2, s.foreName, text);
            worksheet_write_number(ws, row, 3, roundTo(5, s.readBack), num5);
            worksheet_write_number(ws, row, 4, roundTo(5, s.readFore), num5);
            if (twoReadings) {
              worksheet_write_number(ws, row, 5, roundTo(5, s.readBack2), num5);
              worksheet_write_number(ws, row, 6, roundTo(5, s.readfore2), num5);
            } else {
              worksheet_write_blank(ws, row, 5, text);
              worksheet_write_blank(ws, row, 6, text);
            }
            worksheet_write_number(ws, row, 7, roundTo(2, s.distback), num2);
            worksheet_write_number(ws, row, 8, roundTo(2, s.distfore), num2);
            worksheet_write_number(ws, row, 9, roundTo(5, s.diffH), num5);
            worksheet_write_number(ws, row, 10, roundTo(2, sumDist), num2);
            worksheet_write_number(ws, row, 11, roundTo(5, sumDh), num5);
            ++row;
          }
          // The distance total goes in column 10 of one row and the height total in column 11 of
          // the next, each labelled in column 9.
          put(9, "累计距离", bold);
          worksheet_write_number(ws, row, 10, roundTo(2, sumDist), num2);
          ++row;
          put(9, "累计高差", bold);
          worksheet_write_number(ws, row, 11, roundTo(5, sumDh), num5);
          ++row;
        }
        // No array is set when no break was recorded, for example when every line fits on one
        // page.
        if (!breaks.empty()) {
          breaks.push_back(0);  // the list ends with 0
          worksheet_set_h_pagebreaks(ws, breaks.data());
        }
        return true;
      },
      error);
}

}  // namespace orvik
