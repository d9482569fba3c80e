// The GPS project window ("GPS网平差"): the parameter sheet and the vector and coordinate tables,
// and the baseline import page, bound to the GPS project of the core.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <array>

#include "gui/quaber_form.h"
#include "gui/table_view.h"
#include "projects/gps/gps_project.h"
#include "projects/gps/loop_closure.h"

namespace orvik::gui {

class TGPSmainForm : public TnetAdjustForm {
  Q_OBJECT
 public:
  explicit TGPSmainForm(AppServices& app, QWidget* parent = nullptr);

  bool saveContent(const QString& fname) override;
  bool openPrjFile(const QString& fname) override;
  bool openTxtFile(const QStringList& txt) override;
  QString defaultFileExtname() const override { return "GA"; }
  QString saveAsTitle() const override { return kGpsSaveAsTitle; }

  // "提取→" ("→" for CosaGPS): the listed reports of the chosen format into the result text.
  void extractVectors();
  // "修改向量天线高度": the result text reduced from the antennas to the marks.
  void correctAntennaHeights();
  // "导入到表" with "3维", "2维" or "BLH": the result text appended to that vector table.
  void importResultToTable();
  // "从剪贴板添加": vector text from the clipboard.
  void addVectorsFromClipboard();
  // "一键更新": extract the listed reports afresh, update the 3-D vector table with them (vectors
  // extracted again replace their rows), then check the repeated baselines, the loops and adjust, as
  // ticked; false when the table could not be updated.
  bool oneKeyUpdate();

  // "检查" of the closure page (also "闭合差" of the main window): returns the loops over the limit.
  int chkLoopClosure() override;
  // "检查" of the repeated-baseline page (also "重复检查" of the main window).
  bool chkPairs() override;
  // The closure and repeated-baseline settings as the pages show them (kept into the options).
  LoopCheckSettings loopSettingsFromControls();
  // "转换" of the coordinate-transformation page; false when "转换失败！".
  bool transformCoordinates();
  // "处理": the adjustment of the chosen way with its result tables (gps_adjust_pages.cpp).
  bool adjustNet() override;
  void checkBlunders();           // "检查粗差"
  void OutReport() override;      // "输出" of the output page, "输出报告" of the main window
  void saveNetResult() override;  // "保存控制网数据"
  // "导出项目": the sheet and the 3-D vectors as text, to the clipboard and a file ("导出项目数据，请保存").
  bool exportProject();
  // "导入项目": such a text file read back.
  bool importProject();
  TableView* loopView() const { return loops_; }
  TableView* pairView() const { return pairs_; }
  QLabel* loopVerdict() const { return loopVerdict_; }
  QLabel* pairSummary() const { return pairSummary_; }

  // The session question of a report ("输入时段号:"); the input box when not set.
  SessionAsker sessionAsker;

  GpsProject& project() { return project_; }
  QTabWidget* pages() const { return pages_; }
  QPlainTextEdit* reportFiles() const { return reportFiles_; }
  QPlainTextEdit* resultText() const { return result_; }
  QLabel* sheetHint() const { return hint_; }
  TableView* sheetView() const { return sheet_; }
  TableView* vectorView() const { return vectors_; }
  // The import controls as the page shows them.
  BaselineImportSettings importSettingsFromControls() const;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  QWidget* buildSheetPage();
  QWidget* buildVectorPage();
  QWidget* buildImportPage();
  QWidget* buildLoopPage();
  QWidget* buildRepeatPage();
  QWidget* buildTransformPage();
  QWidget* buildComparePage();
  QWidget* buildProjectTextRow();
  QWidget* buildVectorSaveRow();
  // The folder extracted reports are saved in; asked ("保存基线文件") when the stored one is not
  // a folder; empty when the user cancels.
  std::string vectorSaveFolder();
  void showSaveFolder();
  QWidget* buildVectorTools();
  QWidget* buildAdjustPage();
  QWidget* buildGeocentricPage();
  QWidget* distancePage(bool gauss);
  QWidget* buildOutputPage();
  void readAdjustControls();
  QWidget* tablesPage(std::initializer_list<Table*> tables);
  TableView* addTable(Table& t);
  void reloadTables();
  void show(const MsgLines& lines);

  GpsProject project_;
  QTabWidget* pages_;
  TableView* sheet_ = nullptr;
  TableView* vectors_ = nullptr;
  QLabel* hint_ = nullptr;
  QList<TableView*> views_;
  QPlainTextEdit *reportFiles_, *result_, *antennaHeights_, *instruments_;
  QButtonGroup *format_, *unit_, *tableKind_;
  QCheckBox *fixed_, *stdDev_, *rdop_, *ratio_, *lgoSessions_, *tgoSessions_, *cosaIndependent_,
      *cosaSessions_;
  QLineEdit *receiverA_, *receiverB_, *tgoMark_;
  int cosaSessionCounter_ = 0;
  QCheckBox* saveEachFile_ = nullptr;
  QPushButton* saveFolder_ = nullptr;
  QCheckBox *updateRepeats_ = nullptr, *updateLoops_ = nullptr, *updateAdjust_ = nullptr;
  // The closure and repeated-baseline pages.
  TableView *loops_ = nullptr, *loopDetail_ = nullptr, *pairs_ = nullptr, *pairDetail_ = nullptr;
  QSpinBox* loopVectors_ = nullptr;
  QComboBox *sortKey_ = nullptr, *chordFormula_ = nullptr, *deleteWhich_ = nullptr;
  QCheckBox *synchronous_, *asynchronous_, *searchLoops_, *descending_, *showPassed_, *clearStatistics_,
      *searchPairs_, *showComponents_, *showOverLimit_;
  QLineEdit *chordA_, *chordB_, *kSynchronous_, *kAsynchronous_;
  QLabel *loopVerdict_ = nullptr, *pairSummary_ = nullptr;
  // The coordinate-transformation page.
  QButtonGroup *transformModel_ = nullptr, *transformCount_ = nullptr;
  QCheckBox* useGivenParameters_ = nullptr;
  std::array<QLineEdit*, 10> transformFields_{};
  // The adjustment and result pages.
  QButtonGroup *netMethod_ = nullptr, *gaussErrorKind_ = nullptr, *planeErrorKind_ = nullptr,
               *outputTo_ = nullptr;
  QCheckBox *toGauss_ = nullptr, *estimate_ = nullptr, *blunderCheck_ = nullptr, *steady_ = nullptr;
  QLineEdit *blunderTimes_ = nullptr, *robustK_ = nullptr, *robustLimit_ = nullptr, *zoneMeridian_ = nullptr,
            *zoneHeight_ = nullptr, *networkName_ = nullptr;
  QComboBox* robustScheme_ = nullptr;
  QList<QCheckBox*> reportSections_;
};

}  // namespace orvik::gui
