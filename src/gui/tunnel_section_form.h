// The tunnel cross-section window ("隧道断面测量分析"): settings, the surveyed text split into
// sections, the section being edited, its analysis against the design profile and the design
// profiles themselves. Every button runs a core function of projects/tunnel; the window shows
// tables, pictures and messages.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "gui/quaber_form.h"
#include "gui/table_view.h"
#include "projects/tunnel/section_tools.h"

namespace orvik::gui {

// A section drawing (design line, surveyed line, values) fitted to the widget.
class SectionCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit SectionCanvas(QWidget* parent = nullptr);
  void setLayers(SectionLayers layers, SectionDrawOptions looks = {});
  const SectionLayers& layers() const { return layers_; }
  // The drawing as a square picture of size pixels (the section icons and ".jpg" files).
  QImage picture(int width, int height) const;
  QSize sizeHint() const override { return {420, 320}; }
  // "跟踪最近实测断面点": the surveyed point nearest the mouse is marked and reported.
  void setTracking(bool on);
  // The index of the tracked point along the surveyed line; -1 for none.
  int trackedPoint() const { return tracked_; }
  // Tracks the point nearest a widget position (what a mouse move does).
  void trackAt(QPointF at);

 signals:
  void doubleClicked();
  void pointTracked(int index);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  SectionLayers layers_;
  SectionDrawOptions looks_;
  bool tracking_ = false;
  int tracked_ = -1;
};

class TtpMainForm : public TQuaberForm {
  Q_OBJECT
 public:
  explicit TtpMainForm(AppServices& app, QWidget* parent = nullptr);

  enum Page { settingsPage, browsePage, editPage, analysisPage, designPage };

  bool saveContent(const QString& fname) override;
  bool openPrjFile(const QString& fname) override;
  bool openTxtFile(const QStringList& txt) override;
  QString defaultFileExtname() const override { return "tp"; }
  QString storedFileName(const QString& chosen) const override;
  // The "隧道" menu and "绘图"/"导出图形" of the graphics menu.
  bool handleCommand(const QString& command) override;

  TpProject& project() { return project_; }
  QTabWidget* pages() const { return pages_; }
  Table& editTable() { return survey_; }
  Table& analysisTable() { return analysed_; }
  Table& scatteredTable() { return scattered_; }
  const SectionAnalysis& lastAnalysis() const { return last_; }
  SectionCanvas* analysisCanvas() const { return analysisCanvas_; }
  SectionCanvas* designCanvas() const { return designCanvas_; }
  QPlainTextEdit* browseText() const { return memo_; }
  QListWidget* sectionList() const { return sections_; }
  QLabel* hintLabel() const { return hint_; }
  QLabel* designLabel() const { return designFile_; }
  TableView* view(const Table& t) const;

  // "选择中线数据" with a chosen file.
  bool loadRoad(const QString& path);
  // "分解": the browse text into sections, pictures and icons; the number of sections.
  int decompose();
  // "三维到二维" on the editing page.
  void reduceEdited();
  // "分析" on the editing page: the edited section to the analysis page, analysed.
  void sendToAnalysis();
  // "查": the grade-line height of "断面里程" into "设计标高".
  void queryDesignHeight();
  // "刷新图形" on the analysis page.
  void compare();
  // Opens a ".SVY" or section picture on the analysis page.
  bool openSection(const QString& path);
  // "散点分析" and "查询".
  void analyseScattered();
  // "刷新图形" on the design page.
  void drawDesign();
  // A double click in a file list: survey text to the browse text, ".SVY" and section pictures to
  // the analysis, ".DES" to the profile being edited, ".DSG" to the library.
  bool openListedFile(const QString& path);
  // A ".DES" file dropped on the design page: on the library a new row with its name, on the
  // profile loaded.
  void dropDesignFile(const QString& path, bool onLibrary);
  // The files of the work folder in the browse and design pages' lists.
  void fillFileLists(const QString& folder);
  QListWidget* fileList() const { return files_; }
  // "输出到CAD" of the analysed section (or of the chosen icons of the browse list) to a DXF file.
  bool writeDxf(const QString& path, bool fromList);

 protected:
  void closeEvent(QCloseEvent* e) override;
  // A double click on "测量时间:" puts today's date there.
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QWidget* buildSettingsPage();
  QWidget* buildBrowsePage();
  QWidget* buildEditPage();
  QWidget* buildAnalysisPage();
  QWidget* buildDesignPage();
  TableView* addTable(Table& t);
  void show(const MsgLines& lines);
  void reloadTables();
  StationInput stationInput() const;
  SectionDrawOptions drawOptions() const;
  SectionCadOptions cadOptions() const;
  std::map<std::string, LineTypeDef> lineTypes_;  // "载入线型"
  void applyToProject();
  void showAnalysis(const SectionAnalysis& a);
  void switchStationMode();
  void loadOptions();
  void saveOptions();
  QString chainageText() const;

  TpProject project_;
  Table survey_ = makeSurveyProfileTable("ADO_surveyProfile");
  Table analysed_ = makeSurveyProfileTable("ADO_SCal");
  Table scattered_ = makeScatteredTable();
  SectionAnalysis last_;
  std::vector<SectionAnalysis> decomposed_;
  ProfileMirror mirror_;
  QList<TableView*> views_;
  QTabWidget* pages_ = nullptr;
  QLabel* hint_ = nullptr;
  // Settings.
  QLabel* roadState_ = nullptr;
  QPushButton* stationMode_ = nullptr;
  QLabel *stationFirstLabel_ = nullptr, *stationSecondLabel_ = nullptr;
  QLineEdit *stationFirst_ = nullptr, *stationSecond_ = nullptr, *stationH_ = nullptr;
  QCheckBox *stationCentre_ = nullptr, *independent_ = nullptr, *clockwise_ = nullptr, *firstLast_ = nullptr,
            *fitDesign_ = nullptr, *designOn_ = nullptr, *surveyOn_ = nullptr, *centreOn_ = nullptr,
            *liveUpdate_ = nullptr, *legend_ = nullptr, *track_ = nullptr, *border_ = nullptr,
            *markAreas_ = nullptr, *byRows_ = nullptr;
  QComboBox *designColour_ = nullptr, *surveyColour_ = nullptr, *designLine_ = nullptr,
            *surveyLine_ = nullptr, *designLineCad_ = nullptr, *surveyLineCad_ = nullptr;
  QLineEdit *imgSize_ = nullptr, *rowSpace_ = nullptr, *perLine_ = nullptr, *columnSpace_ = nullptr,
            *borderWidth_ = nullptr, *borderHeight_ = nullptr, *borderLeft_ = nullptr, *borderTop_ = nullptr,
            *labelEvery_ = nullptr, *title_ = nullptr, *surveyGroup_ = nullptr, *surveyors_ = nullptr,
            *surveyDate_ = nullptr, *valueHeight_ = nullptr, *chainageHeight_ = nullptr,
            *areaHeight_ = nullptr, *titleHeight_ = nullptr, *groupHeight_ = nullptr,
            *surveyorsHeight_ = nullptr, *dateHeight_ = nullptr;
  QLabel* perLineLabel_ = nullptr;
  QButtonGroup* cadOutput_ = nullptr;
  // Browse.
  QPlainTextEdit* memo_ = nullptr;
  QListWidget* sections_ = nullptr;
  QListWidget* files_ = nullptr;
  QListWidget* designFiles_ = nullptr;
  // Editing.
  QCheckBox* flipS_ = nullptr;
  QLineEdit *queryChainage_ = nullptr, *queryOffset_ = nullptr, *queryX_ = nullptr, *queryY_ = nullptr;
  // Analysis.
  QLineEdit *sectionChainage_ = nullptr, *designHeight_ = nullptr;
  QLabel *maxOver_ = nullptr, *maxUnder_ = nullptr, *meanOver_ = nullptr, *meanUnder_ = nullptr,
         *overArea_ = nullptr, *underArea_ = nullptr, *designFile_ = nullptr;
  SectionCanvas* analysisCanvas_ = nullptr;
  // Design.
  SectionCanvas* designCanvas_ = nullptr;
  QCheckBox* useDirectly_ = nullptr;
  QLineEdit* defaultPath_ = nullptr;
  QPushButton *mirrorButton_ = nullptr, *acceptMirror_ = nullptr;
};

}  // namespace orvik::gui
