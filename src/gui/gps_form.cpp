/*
 * Builds the GPS project window as fourteen tabs over the tables of project_.dm, and handles the
 * commands of its sheet, vector and extraction pages. Every table view comes from addTable, which
 * puts it in views_ so that reloadTables refreshes them all after a command changes data, and ties
 * its edits to the modified flag. Baselines flow from report files through extractVectors into the
 * result text, optionally through correctAntennaHeights, and into the vector tables by
 * importResultToTable, the update button or oneKeyUpdate, which then runs the repeat, closure and
 * adjustment checks. Options are read from the app's settings when the window is built and written
 * back when it closes.
 */
#include "gui/gps_form.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "gui/form_helpers.h"
#include "gui/quality_page.h"
#include "projects/gps/gps_project_exchange.h"
#include "projects/gps/gps_quality.h"
#include "projects/gps/gps_update.h"
#include "shell/text_file.h"

namespace orvik::gui {

namespace {

// No wrapping, so each long report or vector line stays on one visual row.
QPlainTextEdit* textBox(const char* name) {
  auto* t = new QPlainTextEdit;
  t->setObjectName(name);
  t->setLineWrapMode(QPlainTextEdit::NoWrap);
  return t;
}

}  // namespace

TGPSmainForm::TGPSmainForm(AppServices& app, QWidget* parent)
    : TnetAdjustForm(app, ProjectType::Gps, parent) {
  // The stored options are loaded before any page is built, since the pages seed their controls
  // from them.
  loadGpsOptions(app_.settings(), project_.options);
  project_.newProject();

  pages_ = new QTabWidget(this);
  pages_->setObjectName("pages");
  // The tab order fixes the indexes used elsewhere: 1 is the 3-D vector page and 2 the 2-D page
  // holding both the plane and BLH vector tables.
  pages_->addTab(buildSheetPage(), "参数");
  pages_->addTab(buildVectorPage(), "3维基线");
  pages_->addTab(tablesPage({&project_.dm.ado_vct2d, &project_.dm.ADO_BLHvct}), "2维基线");
  pages_->addTab(buildImportPage(), "基线提取");
  pages_->addTab(buildLoopPage(), "闭合环");
  pages_->addTab(buildRepeatPage(), "重复基线");
  pages_->addTab(buildAdjustPage(), "平差");
  pages_->addTab(buildGeocentricPage(), "空间坐标");
  pages_->addTab(distancePage(true), "高斯平面坐标");
  pages_->addTab(distancePage(false), "二维平差坐标");
  pages_->addTab(buildComparePage(), "&F复测比较");
  pages_->addTab(buildTransformPage(), "坐标转换");
  pages_->addTab(buildOutputPage(), "输出");
  pages_->addTab(buildQualityPage({[this](const QualityOptions& o, const auto& pairs) {
                                     // Reads the adjustment page's controls first, so the quality
                                     // check uses what that page shows; netmethod == 1 is passed
                                     // to the core as a flag.
                                     readAdjustControls();
                                     return gpsNetworkQuality(project_.dm, project_.options.netmethod == 1, o,
                                                              pairs);
                                   },
                                   [this](const MsgLines& lines) { show(lines); }, true}),
                 "质量控制");

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(pages_);
  // Fits a laptop's frame (1366 × 768 less menus, toolbar and message pane).
  resize(980, 520);
}

void TGPSmainForm::closeEvent(QCloseEvent* e) {
  // The base class decides whether the close goes ahead; a rejected close saves nothing, an
  // accepted one stores the plane system and options and flushes them to storage at once.
  TnetAdjustForm::closeEvent(e);
  if (!e->isAccepted()) return;
  // The plane system of the sheet is what the next new project starts with.
  project_.rememberPlaneSystem();
  saveGpsOptions(app_.settings(), project_.options);
  app_.settings().flush();
}

TableView* TGPSmainForm::addTable(Table& t) {
  // Every page table must come from here: views_ is what reloadTables walks, focus registers the
  // view as the app's current table, and an edit marks the project modified.
  auto* v = new TableView(t);
  v->setObjectName(QString::fromStdString(t.name()));
  connect(v, &TableView::gotFocus, this, [this](TableView* view) { app_.registerCurrentTable(view); });
  connect(v->tableModel(), &TableModel::edited, this, [this] { setModified(true); });
  views_ << v;
  return v;
}

QWidget* TGPSmainForm::tablesPage(std::initializer_list<Table*> tables) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* split = new QSplitter(Qt::Vertical);
  // Each table gets its own pane of the vertical splitter, in the order given.
  for (Table* t : tables) split->addWidget(addTable(*t));
  layout->addWidget(split);
  return page;
}

QWidget* TGPSmainForm::buildSheetPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  sheet_ = addTable(project_.dm.ADO_knwnpnt);
  hint_ = new QLabel;
  hint_->setObjectName("sheetHint");
  layout->addWidget(buildProjectTextRow());
  layout->addWidget(sheet_, 1);
  layout->addWidget(hint_);
  // The hint of the current cell, and the grade's a, b or the ellipsoid's axes after a new name.
  connect(sheet_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& i) {
    if (!i.isValid()) return;
    const Table& t = project_.dm.ADO_knwnpnt;
    const int field = sheet_->tableModel()->fieldOfColumn(i.column());
    // A column with no field (negative index) or a row past the table's end leaves the previous
    // hint in place.
    if (static_cast<std::size_t>(i.row()) < t.rowCount() && field >= 0)
      hint_->setText(qs(project_.dm.sheetHint(static_cast<std::size_t>(i.row()), t.fieldAt(field).name)));
  });
  connect(sheet_->tableModel(), &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& from, const QModelIndex&) {
            const int field = sheet_->tableModel()->fieldOfColumn(from.column());
            // Only a change whose top-left cell is in the pName column counts; sheetNameChanged
            // then updates that row.
            if (field != project_.dm.ADO_knwnpnt.fieldIndex("pName")) return;
            project_.dm.sheetNameChanged(static_cast<std::size_t>(from.row()));
            // The reload is queued so the model is not reset while it is still emitting
            // dataChanged for the edit.
            QMetaObject::invokeMethod(sheet_->tableModel(), &TableModel::reload, Qt::QueuedConnection);
          });
  return page;
}

QWidget* TGPSmainForm::buildVectorPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  vectors_ = addTable(project_.dm.ADO_vct);
  auto* hint = new QLabel("文本格式：起点,终点,DX(m),DY,DZ,Dxx(cm×cm),Dyy,Dzz,Dxy,Dxz,Dyz,时段");
  auto* buttons = new QHBoxLayout;
  auto* fromFile = namedButton("从文件添加", "addFromFileButton");
  auto* fromClipboard = namedButton("从剪贴板添加", "addFromClipboardButton");
  auto* numbers = namedButton("添加序号", "numberButton");
  connect(fromFile, &QPushButton::clicked, this, [this] {
    const QString f = app_.askOpenFileName("从文件添加", "基线文件 (*.vct *.VCT *.txt);;所有文件 (*)");
    if (f.isEmpty()) return;
    const auto lines = readLinesOrReport(app_, f);
    if (!lines) return;
    // The last argument is false here, while importResultToTable passes the project's overwrite
    // setting.
    const VectorTableImport r = appendVectorLines(project_.dm.ADO_vct, *lines, f.toStdString(), false);
    MsgLines out;
    addFindingLines(out, r.findings);
    addMsg(out, "从" + f.toStdString() + "导入" + std::to_string(r.appended) + "条基线。");
    show(out);
    reloadTables();
    setModified(true);
  });
  connect(fromClipboard, &QPushButton::clicked, this, &TGPSmainForm::addVectorsFromClipboard);
  connect(numbers, &QPushButton::clicked, this, [this] {
    // The filter is cleared first, so the numbering is applied to the unfiltered table.
    project_.dm.ADO_vct.clearFilter();
    orderVctNum(project_.dm.ADO_vct);
    reloadTables();
    setModified(true);
  });
  for (QPushButton* b : {fromFile, fromClipboard, numbers}) buttons->addWidget(b);
  buttons->addStretch();
  layout->addWidget(hint);
  layout->addWidget(vectors_, 1);
  layout->addLayout(buttons);
  layout->addWidget(buildVectorTools());
  return page;
}

QWidget* TGPSmainForm::buildImportPage() {
  auto* page = new QWidget;
  auto* layout = new QHBoxLayout(page);

  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel("待提取基线向量的基线报告文件"));
  reportFiles_ = textBox("reportFiles");
  reportFiles_->setMinimumHeight(60);
  left->addWidget(reportFiles_, 1);
  auto* choose = namedButton("选择文件", "chooseReportButton");
  connect(choose, &QPushButton::clicked, this, [this] {
    const QString f = app_.askOpenFileName("选择文件", "基线报告 (*.txt *.TXT *.asc *.rpt);;所有文件 (*)");
    // Each chosen file becomes a new line; extractVectors reads the list line by line and marks
    // missing files in it.
    if (!f.isEmpty()) reportFiles_->appendPlainText(f);
  });
  auto* extract = namedButton("提取→", "extractButton");
  connect(extract, &QPushButton::clicked, this, &TGPSmainForm::extractVectors);
  auto* actions = new QHBoxLayout;
  actions->addWidget(choose);
  actions->addWidget(extract);
  left->addLayout(actions);
  left->addWidget(buildVectorSaveRow());
  auto* oneKeyRow = new QHBoxLayout;
  auto* oneKey = namedButton("一键更新", "oneKeyUpdateButton");
  connect(oneKey, &QPushButton::clicked, this, &TGPSmainForm::oneKeyUpdate);
  oneKeyRow->addWidget(oneKey);
  updateRepeats_ = new QCheckBox("检查重复基线");
  updateLoops_ = new QCheckBox("检查闭合环");
  updateAdjust_ = new QCheckBox("平差");
  // All three follow-up steps of oneKeyUpdate start switched on.
  for (QCheckBox* c : {updateRepeats_, updateLoops_, updateAdjust_}) {
    c->setChecked(true);
    oneKeyRow->addWidget(c);
  }
  oneKeyRow->addStretch();
  left->addLayout(oneKeyRow);
  left->addWidget(radioGroup("基线报告", {"Pinnacle", "LGO", "TGO", "CosaGPS"}, format_, this, 4));
  // extractVectors casts checkedId straight to ReportFormat, so these four buttons must keep the
  // enum's order.
  check(format_, 0);
  auto* pinnacle = new QGroupBox("Pinnacle");
  auto* pg = new QGridLayout(pinnacle);
  fixed_ = new QCheckBox("固定解(Fixed)");
  stdDev_ = new QCheckBox("基线标准差");
  rdop_ = new QCheckBox("RDOP <0.4");
  ratio_ = new QCheckBox("Ratio >90%");
  receiverA_ = new QLineEdit("3");
  receiverB_ = new QLineEdit("1");
  receiverA_->setMaximumWidth(60);
  receiverB_->setMaximumWidth(60);
  pg->addWidget(fixed_, 0, 0);
  pg->addWidget(stdDev_, 0, 1);
  pg->addWidget(new QLabel("a(mm)="), 0, 2);
  pg->addWidget(receiverA_, 0, 3);
  pg->addWidget(rdop_, 1, 0);
  pg->addWidget(ratio_, 1, 1);
  pg->addWidget(new QLabel("b(ppm)="), 1, 2);
  pg->addWidget(receiverB_, 1, 3);
  left->addWidget(pinnacle);
  auto* others = new QGroupBox("LGO / TGO / CosaGPS");
  auto* og = new QGridLayout(others);
  lgoSessions_ = new QCheckBox("时段号自动按文件添加");
  tgoSessions_ = new QCheckBox("区分时段");
  tgoMark_ = new QLineEdit("[GPS]");
  tgoMark_->setMaximumWidth(80);
  cosaIndependent_ = new QCheckBox("仅独立基线向量");
  cosaSessions_ = new QCheckBox("自动添加时段号(s1,s2...)");
  cosaSessions_->setChecked(true);
  og->addWidget(lgoSessions_, 0, 0);
  og->addWidget(tgoSessions_, 0, 1);
  og->addWidget(tgoMark_, 0, 2);
  og->addWidget(cosaIndependent_, 1, 0);
  og->addWidget(cosaSessions_, 1, 1, 1, 2);
  left->addWidget(others);
  left->addWidget(radioGroup("协方差单位", {"m*m", "cm*cm"}, unit_, this, 2));
  check(unit_, 1);
  layout->addLayout(left, 2);

  auto* middle = new QVBoxLayout;
  middle->addWidget(new QLabel("提取结果"));
  result_ = textBox("resultText");
  middle->addWidget(result_, 1);
  auto* transfer = new QHBoxLayout;
  transfer->addWidget(radioGroup("导入到表", {"3维", "2维", "BLH"}, tableKind_, this, 3));
  check(tableKind_, 0);
  auto* toTable = namedButton("导入到表", "importToTableButton");
  connect(toTable, &QPushButton::clicked, this, &TGPSmainForm::importResultToTable);
  auto* update = namedButton("更新到表", "updateTableButton");
  connect(update, &QPushButton::clicked, this, [this] {
    TStringList library = fromQt(result_->toPlainText());
    // The count from updateVctLib is reported as updated baselines; only a positive count marks
    // the project modified.
    const int n = updateVctLib(project_.dm.ADO_vct, library, false);
    MsgLines out;
    addMsg(out, "更新" + std::to_string(n) + "条基线。");
    show(out);
    reloadTables();
    if (n > 0) setModified(true);
  });
  transfer->addWidget(toTable);
  transfer->addWidget(update);
  middle->addLayout(transfer);
  layout->addLayout(middle, 3);

  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel("天线高度"));
  antennaHeights_ = textBox("antennaHeights");
  antennaHeights_->setToolTip("时段名一行，其后每行：点名 天线斜高(m) 仪器号");
  right->addWidget(antennaHeights_, 1);
  right->addWidget(new QLabel("仪器库"));
  instruments_ = textBox("instruments");
  instruments_->setToolTip("每行：仪器号 天线名 水平偏移(m) 垂直偏移(m)");
  right->addWidget(instruments_, 1);
  auto* antenna = namedButton("修改向量天线高度", "antennaButton");
  connect(antenna, &QPushButton::clicked, this, &TGPSmainForm::correctAntennaHeights);
  right->addWidget(antenna);
  layout->addLayout(right, 2);
  return page;
}

// Copies the extraction page's controls into one settings value; the receiver a and b go through
// textToFloat without a range check.
BaselineImportSettings TGPSmainForm::importSettingsFromControls() const {
  BaselineImportSettings s;
  // Id 0 (m*m) gives factor 1 and any other id 10000, e.g. the default cm*cm, id 1, gives 10000.
  s.covarianceFactor = unit_->checkedId() == 0 ? 1 : 10000;
  s.checkFixed = fixed_->isChecked();
  s.checkStdDev = stdDev_->isChecked();
  s.checkRdop = rdop_->isChecked();
  s.checkRatio = ratio_->isChecked();
  s.receiverA = textToFloat(receiverA_->text().toStdString());
  s.receiverB = textToFloat(receiverB_->text().toStdString());
  s.lgoSessionsByFile = lgoSessions_->isChecked();
  s.tgoMarkLine = tgoMark_->text().trimmed().toStdString();
  s.tgoSessions = tgoSessions_->isChecked();
  s.cosaIndependentOnly = cosaIndependent_->isChecked();
  s.cosaAutoSessions = cosaSessions_->isChecked();
  return s;
}

void TGPSmainForm::extractVectors() {
  const auto format = static_cast<ReportFormat>(format_->checkedId());
  TStringList files = fromQt(reportFiles_->toPlainText());
  // A preset sessionAsker wins; otherwise the user is asked for each file's session, with the
  // proposal pre-filled and kept if the dialog is cancelled.
  const SessionAsker ask =
      sessionAsker ? sessionAsker : [this](const std::string& file, const std::string& proposal) {
        bool ok = false;
        const QFileInfo info(qs(file));
        const QString answer = QInputDialog::getText(this, "输入时段号:" + info.fileName(),
                                                     info.absolutePath() + "\n" + info.fileName(),
                                                     QLineEdit::Normal, qs(proposal), &ok);
        return ok ? answer.trimmed().toStdString() : proposal;
      };
  // CosaGPS vectors go to the result text only; the reports are saved as vector files.
  const std::string folder = format == ReportFormat::Cosa ? std::string() : vectorSaveFolder();
  // For other formats a cancelled folder dialog also yields an empty folder, and the reports are
  // then extracted without saving.
  SavedExtraction saved =
      folder.empty()
          ? SavedExtraction{extractReports(format, files, importSettingsFromControls(), ask), {}, {}}
          : extractAndSaveReports(format, files, importSettingsFromControls(), ask,
                                  saveEachFile_->isChecked(), folder);
  const ExtractionResult& r = saved.result;
  // A missing file is marked in the list, as the page always did.
  for (const ImportFinding& f : r.findings)
    if (f.line == 0 && f.message == f.file + " 文件不存在")
      for (std::string& line : files)
        if (trim(line) == f.file) line += " 文件不存在";
  reportFiles_->setPlainText(toQt(files).join('\n'));
  // Appends to the result text rather than replacing it; oneKeyUpdate clears the box first so that
  // only this run's lines are used.
  result_->appendPlainText(toQt(r.lines).join('\n'));
  MsgLines out = r.messages;
  // Only findings tied to a line (line > 0) are listed here; line-0 findings are not added to the
  // messages in this method.
  for (const ImportFinding& f : r.findings)
    if (f.line > 0) addMsg(out, describeFinding(f), MsgColor::Red);
  out.insert(out.end(), saved.messages.begin(), saved.messages.end());
  show(out);
}

void TGPSmainForm::correctAntennaHeights() {
  std::vector<ImportFinding> findings;
  // Parse problems of both boxes collect in one list, each labelled with its box's caption.
  const auto heights = readAntennaHeights(fromQt(antennaHeights_->toPlainText()), &findings, "天线高度");
  const auto instruments = readInstrumentLibrary(fromQt(instruments_->toPlainText()), &findings, "仪器库");
  AntennaCorrection c = orvik::correctAntennaHeights(fromQt(result_->toPlainText()), heights, instruments);
  // The corrected lines replace the whole result text.
  result_->setPlainText(toQt(c.lines).join('\n'));
  MsgLines out;
  addFindingLines(out, findings);
  // Each correction finding is a copy relabelled as coming from the result text before it is
  // listed in red.
  for (ImportFinding f : c.findings) {
    f.file = "提取结果";
    addMsg(out, describeFinding(f), MsgColor::Red);
  }
  out.insert(out.end(), c.messages.begin(), c.messages.end());
  show(out);
}

void TGPSmainForm::importResultToTable() {
  const TStringList lines = fromQt(result_->toPlainText());
  const int kind = tableKind_->checkedId();
  VectorTableImport r;
  // Button id 1 appends plane vectors and id 2 BLH vectors; any other id goes to the 3-D table
  // with the project's overwrite setting.
  if (kind == 1) {
    r = appendPlaneVectors(project_.dm, lines, "提取结果");
  } else if (kind == 2) {
    r = appendBLHVectors(project_.dm, lines, "提取结果");
  } else {
    r = appendVectorLines(project_.dm.ADO_vct, lines, "提取结果", project_.importSettings.overwrite);
  }
  MsgLines out;
  addFindingLines(out, r.findings);
  addMsg(out, "导入到表" + std::to_string(r.appended) + "条基线。");
  show(out);
  reloadTables();
  // Replaced rows count too, so an import that only overwrote rows still marks the project
  // modified.
  if (r.appended + r.replaced > 0) setModified(true);
  // Id 0 shows the 3-D page, ids 1 and 2 the 2-D page that holds both of their tables.
  pages_->setCurrentIndex(kind == 0 ? 1 : 2);
}

bool TGPSmainForm::oneKeyUpdate() {
  // The result text is cleared so updateVectorTable sees only what this run extracts.
  result_->clear();
  extractVectors();
  bool ok = false;
  show(updateVectorTable(project_, fromQt(result_->toPlainText()), "提取结果", &ok));
  reloadTables();
  setModified(true);
  // With an empty vector table the checks are skipped and false is returned; otherwise the result
  // is ok from updateVectorTable, whatever the checks find.
  if (project_.dm.ADO_vct.empty()) return false;
  // The window's own commands, so that their pages show the verdicts.
  if (updateRepeats_->isChecked()) chkPairs();
  if (updateLoops_->isChecked()) chkLoopClosure();
  if (updateAdjust_->isChecked()) adjustNet();
  return ok;
}

void TGPSmainForm::addVectorsFromClipboard() {
  const QString text = QGuiApplication::clipboard()->text();
  const VectorTableImport r = appendVectorLines(project_.dm.ADO_vct, fromQt(text), "剪贴板", false);
  MsgLines out;
  addFindingLines(out, r.findings);
  addMsg(out, "从剪贴板导入" + std::to_string(r.appended) + "条基线。");
  show(out);
  reloadTables();
  // A clipboard that yields no rows leaves the modified flag as it was.
  if (r.appended > 0) setModified(true);
}

// Reloads every view created through addTable.
void TGPSmainForm::reloadTables() {
  for (TableView* v : views_) v->tableModel()->reload();
}

void TGPSmainForm::show(const MsgLines& lines) { showLines(app_, lines); }

bool TGPSmainForm::saveContent(const QString& fname) {
  MsgLines out;
  const bool ok = project_.saveContent(fname.toStdString(), out);
  show(out);
  // Only a successful save updates the saving status with the project's file name.
  if (ok) putSavingStatus(qs(project_.fileName), titlePrefix(), true);
  return ok;
}

bool TGPSmainForm::openPrjFile(const QString& fname) {
  MsgLines out;
  const bool ok = project_.openPrjFile(fname.toStdString(), out);
  show(out);
  if (!ok) return false;
  reloadTables();
  // Shows the 3-D vector page after loading.
  pages_->setCurrentIndex(1);
  return true;
}

// Appends the text lines to the 3-D vector table and always returns true, even when nothing was
// appended; the modified flag is not set here.
bool TGPSmainForm::openTxtFile(const QStringList& txt) {
  const VectorTableImport r = appendVectorLines(project_.dm.ADO_vct, fromQt(txt), "", false);
  MsgLines out;
  addFindingLines(out, r.findings);
  show(out);
  reloadTables();
  pages_->setCurrentIndex(1);
  return true;
}

}  // namespace orvik::gui
