// The program's own settings record (output decimals, report and drawing targets, screen-map
// looks, recent-projects list, table exchange) and its storage under the "options" key.
#pragma once

#include <string>

#include "shell/settings_store.h"

namespace orvik {

inline constexpr const char* kAppOptionsKey = "\\Software\\tessan\\orvik\\options";

struct TappOptions {
  bool restartMsOffice = false;
  bool restartAutoCAD = false;
  bool out2ExistsFile = false;
  bool wordSpeedUp = false;
  int coorDecNum = 4;
  int distDecNum = 4;
  int azimDecNum = 6;
  int distVDecNum = 1;
  int distErrDecNum = 1;
  int AutoCadOutType = 0;   // 0 the running CAD program, 1 a DXF file
  int infoRicheditPos = 0;  // message pane: 0 bottom, 1 left, 2 right
  int historyFileSum = 15;
  bool recordHistFile = true;
  double pointNameFontHeight = 5.0;  // mm
  double pointHeight = 5.0;          // mm
  bool TxtImgAppend2ExistsFile = false;
  bool closeNotNotify = true;
  int ScrLineType = 0;
  int ScrLineWidth = 2;
  int pointLineColor = 0;     // 0x00BBGGRR; black
  double ScrMapScale = 20.0;  // percent
  bool dbgridOverWrite = false;
  std::string outTextSpaceStr = "\t";  // at most 255 characters
  bool autochkUpdate = true;

  bool operator==(const TappOptions&) const = default;
};

// Doubles are kept as decimal text: 40 decimals, trailing zeros and point removed ("5", "0.25").
std::string optionDoubleText(double x);
// Trimmed decimal text; empty or unreadable text (a comma decimal separator) reads as 0.
double optionDoubleFromText(const std::string& text);

enum class OptionsLoad { Created, Complete, Partial };

// Fills o with the defaults, then reads the stored values in declaration order; the first value
// that is missing or of the wrong type ends reading (later fields keep their defaults). When the
// key does not exist it is created holding the defaults.
OptionsLoad loadAppOptions(SettingsStore& store, TappOptions& o);
// Writes every value; false when the store refused.
bool saveAppOptions(SettingsStore& store, const TappOptions& o);

// The four separator choices of the settings window and their characters.
int separatorChoice(const std::string& outTextSpaceStr);  // 0 comma, 1 blank, 2 TAB, 3 colon; -1 other
std::string separatorOfChoice(int choice);

}  // namespace orvik
