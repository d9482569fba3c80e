// The plane network project window ("边角网平差"): the observation text and its table, the
// approximate coordinates, the adjustment settings and the result tables, bound to the plane
// project of the core.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>

#include <functional>

#include "gui/quaber_form.h"
#include "gui/table_view.h"
#include "projects/plane/closure.h"
#include "projects/plane/cpiii_checks.h"
#include "projects/plane/plane_project.h"

namespace orvik::gui {

class StationDataPage;

class Tpmainform : public TnetAdjustForm {
  Q_OBJECT
 public:
  explicit Tpmainform(AppServices& app, QWidget* parent = nullptr);
  ~Tpmainform() override;

  bool saveContent(const QString& fname) override;
  bool openPrjFile(const QString& fname) override;
  bool openTxtFile(const QStringList& txt) override;
  QString defaultFileExtname() const override { return "pxy"; }
  QString saveAsTitle() const override { return "选择一个文件名"; }

  // "平差" outside the pages (and the main window's "处理").
  bool adjustNet() override;
  // "稳健估计平差" of the group "稳健估计": the same adjustment with robust re-weighting by the
  // group's scheme, filling the same tables.
  bool robustAdjust();
  void saveNetResult() override;
  // "投影改化" of the page "距离改化" (the main window's "重复检查").
  bool chkPairs() override;
  // "&R搜索" of the page "闭合差" (the main window's "闭合差"): the number of figures listed.
  int chkLoopClosure() override;
  // "输出" of the page "图表&R" (the main window's "输出报告"): the batch report to the file
  // chosen in a save dialog, or to path when given. False when cancelled or failed.
  void OutReport() override;
  bool batchReport(const QString& path = {});
  // "屏幕图形" (the main window's "绘图"): the plan in a new text-graphics window.
  void drawScreenMap() override { showScreenMap(); }
  TQuaberForm* showScreenMap();
  // "C&AD网图" (the main window's "导出图形"): the plan as a DXF drawing, to fname or to the file
  // chosen in a save dialog.
  void drawOutCadMap(const QString& fname) override { writeCadMap(fname); }
  bool writeCadMap(const QString& fname = {});

  // "=>" and "<=".
  void textToTable();
  void tableToText();
  // "计算近似坐标".
  void calcApproxCoords();

  PlaneProject& project() { return project_; }
  QTabWidget* pages() const { return pages_; }
  QTabWidget* netPages() const { return netPages_; }
  QPlainTextEdit* rein2() const { return rein2_; }
  QPlainTextEdit* netInfo() const { return netInfo_; }
  StationDataPage* stationData() const { return stationData_; }
  TableView* view(const Table& t) const;
  // The options as the controls show them, and the other way round.
  PlaneOptions optionsFromControls() const;
  void optionsToControls(const PlaneOptions& o);

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  bool runAdjustment(bool robust);
  QWidget* buildStationDataPage();
  QWidget* buildObservationPage();
  QWidget* buildApproxPage();
  QWidget* buildAdjustPage();
  QWidget* buildPointPage();
  QWidget* buildDirectionPage();
  QWidget* buildSidesPage();
  // A page of a later command: its explanation and, when given, the grid of its table.
  QWidget* laterPage(const QString& text, Table* table = nullptr);
  TableView* addTable(Table& t);
  QPushButton* button(const QString& caption, const QString& name);

  TStringList editorLines() const;
  // Replaces the editor text when it differs from lines (an unchanged text keeps its undo steps).
  void setEditorLines(const TStringList& lines);
  void syncToProject();
  void reloadTables();
  void rebuildRawFilters();
  void show(const MsgLines& lines);
  void chooseGrade(int index);
  void locateOther(TableView* from);
  void notYet(const QString& command);

  // The field-check pages ("闭合差", "距离改化", "方向改化", "陀螺方位").
  QWidget* buildClosurePage();
  QWidget* buildDistanceReductionPage();
  QWidget* buildDirectionReductionPage();
  QWidget* buildGyroPage();
  // "自由网变换": the comparison with an earlier survey.
  QWidget* buildFreeNetworkPage();
  void addStablePointEditor(TableView* grid, const std::function<void()>& refresh);
  // "基础椭球" offers the built-in ellipsoids; choosing one fills "长半轴(m)" and "扁率(分母)".
  void connectEllipsoidChoice();
  AngleClosureError closureAngleError() const;
  void showClosureLines();
  void resetLoopPoints();
  void appendLoopPoint(const QString& name);
  void addNamedLoop();
  void closureListToWord();
  void showinfoLines(const TStringList& lines);
  void showFieldPage(const QString& title);
  void fieldOptionsFromControls(PlaneOptions& o) const;
  void fieldOptionsToControls(const PlaneOptions& o);
  // Double click in the loop box, the mouse over an empty point list.
  bool fieldPagesEvent(QObject* watched, QEvent* e);

  PlaneProject project_;
  StationDataPage* stationData_ = nullptr;  // "测站数据"
  QTabWidget* pages_;
  QTabWidget* netPages_;
  QWidget* adjustPage_ = nullptr;
  QPlainTextEdit* rein2_ = nullptr;
  QLabel* lineLabel_ = nullptr;
  QCheckBox* autoInput_ = nullptr;  // CheckBox20 "自动输入"
  QComboBox *stationFilter_ = nullptr, *targetFilter_ = nullptr;
  QList<TableView*> views_;
  TableView* focused_ = nullptr;

  // "平差&J"
  QSpinBox *coordTolerance_, *coordTimes_, *matchTimes_, *distPrecision_, *relativeClosure_;
  QCheckBox *matching_, *backForth_, *loadLast_, *openExample_;
  QDoubleSpinBox *matchTolerance_, *radius_;
  QButtonGroup *distErrorModel_, *postOrPast_;
  QComboBox* grade_;
  QCheckBox *outputCoordSys_, *outputCompany_;
  QLineEdit *coordSysName_, *ellipseName_, *ellipseA_, *ellipseE_, *centerLongitude_, *constY_,
      *projectHeight_;
  QLineEdit *surveyGroup_, *surveyTime_, *surveyors_;
  QCheckBox *robust_, *showProcess_, *zeroDirection_, *switchToResult_, *sameFileName_;
  QDoubleSpinBox *blunderTimes_, *robustConvergence_;
  QComboBox* scheme_;
  QLineEdit* networkName_;
  QPlainTextEdit* netInfo_;

  QCheckBox *inputApprox_, *capPrecision_, *autoFillSides_, *locateSides_, *onlyListed_;
  QLineEdit* findPoint_;
  QPlainTextEdit* names_;

  // "闭合差"
  QCheckBox *srchLoop_ = nullptr, *srchConnection_ = nullptr, *maxClosure_ = nullptr, *minClosure_ = nullptr,
            *preDistrAngle_ = nullptr, *manualLoop_ = nullptr;
  QTreeWidget* closureList_ = nullptr;   // "详细资料"
  QListWidget* closureIcons_ = nullptr;  // "大图标", "小图标", "列表"
  QStackedWidget* closureViews_ = nullptr;
  QGroupBox* manualGroup_ = nullptr;
  QListWidget* loopPoints_ = nullptr;
  QPlainTextEdit* loopBox_ = nullptr;
  QPushButton *loopAdd_ = nullptr, *closureResult_ = nullptr;
  QLabel* closureCaption_ = nullptr;
  QLineEdit* closureError_ = nullptr;
  std::vector<ClosureLine> closureLines_;
  PlaneNetState closureNet_;  // the scan the figures were found on
  // "图表&R"
  QWidget* buildDrawingPage();
  std::vector<QCheckBox*> reportParts_;
  QComboBox* reportTarget_ = nullptr;
  // "CPIII网"
  QWidget* buildCpiiiPage();
  QWidget* buildQualityPage();  // "质量控制" (quality_page.cpp)
  void cpiiiOptionsFromControls(PlaneOptions& o) const;
  void cpiiiOptionsToControls(const PlaneOptions& o);
  struct CpiiiControls {
    QDoubleSpinBox *pointError = nullptr, *relativeError = nullptr, *direction = nullptr, *distance = nullptr,
                   *knownDirection = nullptr, *knownDistance = nullptr, *freeDirection = nullptr,
                   *freeDistance = nullptr, *stationLimit = nullptr;
    QLineEdit *prefix = nullptr, *first = nullptr, *second = nullptr;
    QListWidget* stations = nullptr;
    StationPair pair;
  } cpiii_;
  // "距离改化", "方向改化"
  QCheckBox *loadDistances_ = nullptr, *heights_ = nullptr, *forwardIsMean_ = nullptr, *gauss_ = nullptr,
            *sphere_ = nullptr;
};

}  // namespace orvik::gui
