// The settings window ("选项"): the program's settings record on five pages.
#pragma once

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <functional>

#include "shell/app_options.h"
#include "shell/settings_store.h"

namespace orvik::gui {

// Colours stored as Windows RGB values (blue in the high byte) and back.
QColor fromBgr(int bgr);
int toBgr(const QColor& c);

// The colour button's style: the colour as background, its caption in a colour readable on it.
QString colourButtonStyle(const QColor& c);

class ToptionsFrm : public QDialog {
  Q_OBJECT
 public:
  // applied(o) is called after "应用&A" stored the controls' values and read them back.
  ToptionsFrm(SettingsStore& store, std::function<void(const TappOptions&)> applied,
              QWidget* parent = nullptr);

  // The controls' values as a settings record.
  TappOptions fromControls() const;
  void toControls(const TappOptions& o);
  // The address of the version page (empty: no check is made).
  QString updateAddress() const { return updateUrl_->text().trimmed(); }
  // Whether written spreadsheets, documents and drawings are opened with the desktop's program.
  bool openExported() const { return openExported_->isChecked(); }

  void apply();
  void restoreDefaults();

 private:
  SettingsStore& store_;
  std::function<void(const TappOptions&)> applied_;
  QCheckBox* openExported_;
  QCheckBox *restartMsOffice_, *restartAutoCAD_, *out2ExistsFile_, *wordSpeedUp_, *recordHistFile_,
      *closeNotNotify_, *txtImgAppend_, *dbgridOverWrite_, *autochkUpdate_;
  QSpinBox *coorDec_, *distDec_, *azimDec_, *distVDec_, *distErrDec_, *historyFileSum_;
  QComboBox *autoCadOutType_, *infoPos_, *lineType_, *lineWidth_, *separator_;
  QDoubleSpinBox *pointNameFontHeight_, *pointHeight_, *mapScale_;
  QLineEdit *otherSeparator_, *updateUrl_;
  QPushButton* colourButton_;
  int colour_ = 0;  // 0x00BBGGRR
};

// Where the version page is looked for: a value beside the settings record (empty by default).
inline constexpr const char* kUpdateAddressName = "updateAddress";
// Whether exported files are opened with the desktop's default program (default: yes).
inline constexpr const char* kOpenExportedName = "openExportedFiles";

}  // namespace orvik::gui
