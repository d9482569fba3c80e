/*
 * Implements the levelling window (THtform): tabs for electronic-level records, observation text,
 * the single-run, two-way, height and comparison tables, a closure tree, a network chart and a
 * quality page. The option controls are the working copy. optionsFromControls reads them and
 * optionsToControls writes them, and syncToProject copies them and the observation text into
 * project_ before every core call (save, import, adjust, pairs, closure, report). After a core
 * call, showFromProject reloads every table view registered by addTable and rebuilds the closure
 * tree from project_.tree. Options come from the app settings at construction and go back to them
 * when a close is accepted.
 */
#include "gui/level_form.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/form_helpers.h"
#include "gui/progress_dialog.h"
#include "gui/quabermap_form.h"
#include "gui/quality_page.h"
#include "projects/levelling/fieldbook_export.h"
#include "projects/levelling/level_drawing.h"
#include "projects/levelling/level_records.h"
#include "projects/levelling/level_report.h"
#include "shell/text_file.h"

namespace orvik::gui {

// Tab order matters, because other methods switch pages by index: 1 observation text, 2
// single-run, 3 two-way, 4 closure, 5 heights. Inserting a tab shifts all of these.
THtform::THtform(AppServices& app, QWidget* parent) : TnetAdjustForm(app, ProjectType::Levelling, parent) {
  pages_ = new QTabWidget(this);
  pages_->setObjectName("pages");
  pages_->addTab(buildRecordPage(), "观测数据");
  pages_->addTab(buildObservationPage(), "观测值&I");
  auto* single = new QWidget;
  (new QVBoxLayout(single))->addWidget(addTable(project_.dm.ADO_D));
  pages_->addTab(single, "单程高差&J");
  auto* pairs = new QWidget;
  (new QVBoxLayout(pairs))->addWidget(addTable(project_.dm.ADO_WF));
  pages_->addTab(pairs, "往返高差&F");

  auto* closure = new QWidget;
  auto* cl = new QVBoxLayout(closure);
  auto* muRow = new QHBoxLayout;
  muCaption_ = new QLabel("闭合差计算的高差全中误差(mm)=");
  muLabel_ = new QLabel;
  muLabel_->setObjectName("muLabel");
  muRow->addWidget(muCaption_);
  muRow->addWidget(muLabel_);
  muRow->addStretch();
  // This tree is not edited directly; showFromProject rebuilds it from project_.tree after each
  // run.
  tree_ = new QTreeWidget;
  tree_->setObjectName("loopTree");
  tree_->setHeaderHidden(true);
  cl->addLayout(muRow);
  cl->addWidget(tree_);
  pages_->addTab(closure, "闭合差&C");

  auto* heights = new QWidget;
  (new QVBoxLayout(heights))->addWidget(addTable(project_.dm.ADO_H));
  pages_->addTab(heights, "高程&H");
  pages_->addTab(buildComparePage(), "复测比较");
  auto* chartPage = new QWidget;
  auto* chartLayout = new QVBoxLayout(chartPage);
  chartLayout->addWidget(new QLabel(
      "水准网略图：三角形为已知点，蓝字为高程，环线与附合路线的闭合差写在其中（绿色合限，红色超限）。"));
  chartCanvas_ = new TQuabMapCanvas(chart_, chartPage);
  chartLayout->addWidget(chartCanvas_, 1);
  pages_->addTab(chartPage, "图表");
  // The quality page gets two callbacks: one computes levelQuality on the current dataset with the
  // chosen options, the other sends its messages to the message pane.
  pages_->addTab(
      buildQualityPage({[this](const QualityOptions& o, const auto&) { return levelQuality(project_.dm, o); },
                        [this](const MsgLines& lines) { show(lines); }, false}),
      "质量控制");
  // The chart is drawn only when its tab becomes current, so it reflects the data at that moment.
  // Changes made while the tab stays open do not redraw it.
  connect(pages_, &QTabWidget::currentChanged, this, [this, chartPage](int) {
    if (pages_->currentWidget() == chartPage) drawChart();
  });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(pages_);
  // Fits a laptop's frame (1366 × 768 less menus, toolbar and message pane); the option page scrolls.
  resize(980, 520);

  // This must follow the building of every tab, since optionsToControls writes into all the option
  // controls.
  loadLevelOptions(app_.settings(), project_.options);
  optionsToControls(project_.options);
}

THtform::~THtform() = default;

// If the base class refuses the close, the options are not saved.
void THtform::closeEvent(QCloseEvent* e) {
  TnetAdjustForm::closeEvent(e);
  if (!e->isAccepted()) return;
  // The window's options are kept when it closes.
  saveLevelOptions(app_.settings(), optionsFromControls());
  // Flushes so the options reach storage now rather than at some later sync.
  app_.settings().flush();
}

// Each view reports focus to the app, so app-wide table commands act on it, and any edit marks the
// window modified. It is also kept in views_ so showFromProject reloads it.
TableView* THtform::addTable(Table& t) {
  auto* v = new TableView(t);
  connect(v, &TableView::gotFocus, this, [this](TableView* view) { app_.registerCurrentTable(view); });
  connect(v->tableModel(), &TableModel::edited, this, [this] { setModified(true); });
  views_ << v;
  return v;
}

QWidget* THtform::buildObservationPage() {
  auto* page = new QWidget;
  auto* split = new QHBoxLayout(page);
  auto* left = new QVBoxLayout;
  auto* hint = new QLabel(
      "观测值文本文件(格式:起点,终点,高差,距离km,测站数),可以直接输入,然后[导入]。//"
      "表示该行后续字符为说明信息，将被忽略");
  hint->setWordWrap(true);
  left->addWidget(hint);
  in1_ = new QPlainTextEdit;
  in1_->setObjectName("in1");
  in1_->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Any text change marks the window modified; openPrjFile blocks this signal while it loads text.
  connect(in1_->document(), &QTextDocument::contentsChanged, this, [this] { setModified(true); });
  left->addWidget(in1_);
  auto* buttons = new QHBoxLayout;
  auto* importButton = new QPushButton("导入");
  importButton->setObjectName("importButton");
  auto* adjustButton = new QPushButton("平差");
  adjustButton->setObjectName("adjustButton");
  connect(importButton, &QPushButton::clicked, this, &THtform::importText);
  connect(adjustButton, &QPushButton::clicked, this, &THtform::engineAdjust);
  buttons->addWidget(importButton);
  buttons->addWidget(adjustButton);
  buttons->addStretch();
  left->addLayout(buttons);
  split->addLayout(left, 3);

  // The options scroll when the window is short, so no group is squeezed to an empty bar.
  auto* options = new QWidget;
  auto* right = new QVBoxLayout(options);
  right->setContentsMargins(0, 0, 0, 0);
  // The checked id of each group is stored directly as the option value, and check() restores it,
  // so the button order defines the stored numbers.
  right->addWidget(radioGroup(
      "定权方式", {"p=1/n(n为测站数,仅供几何水准选用)", "p=1/S(S为距离)", "p=1/SS(S为距离)"}, weight_, this));
  right->addWidget(
      radioGroup("平差数据", {"单程高差", "往返高差加权平均值", "往返高差均值"}, dataType_, this));
  right->addWidget(radioGroup("控制网类型", {"几何水准网", "三角高程网"}, netType_, this, 2));
  right->addWidget(
      radioGroup("加权高差的距离", {"往测距离", "加权高差对应", "往返平均距离"}, distanceType_, this));
  right->addWidget(radioGroup("等级", {"二等", "城市二等", "三等", "四等", "五等", "其它"}, grade_, this, 3));
  auto* form = new QFormLayout;
  // Free text: optionsFromControls keeps the previous precision unless the text parses to a
  // positive number.
  gradeM_ = new QLineEdit("1");
  form->addRow("每千米水准测量的偶然中误差M(mm)", gradeM_);
  right->addLayout(form);
  overwrite_ = new QCheckBox("覆盖相同测段观测值");
  overwrite_->setToolTip("如果观测值文件中有相同测段的高差,覆盖先前数据.");
  right->addWidget(overwrite_);

  auto* robustBox = new QGroupBox("稳健估计");
  auto* rb = new QVBoxLayout(robustBox);
  robust_ = new QCheckBox("平差时进行稳健估计");
  rb->addWidget(robust_);
  rb->addWidget(radioGroup("方案", {"等价方差-协方差", "丹麦法", "Huber函数", "IGG方案"}, scheme_, this, 2));
  auto* rf = new QFormLayout;
  robustK_ = new QDoubleSpinBox;
  // These ranges also clamp values restored from settings, e.g. a stored factor of 20 shows as 10.
  robustK_->setRange(0.5, 10);
  robustK_->setDecimals(2);
  robustLimit_ = new QDoubleSpinBox;
  robustLimit_->setRange(0.001, 100);
  robustLimit_->setDecimals(3);
  rf->addRow("粗差剔除阀值", robustK_);
  rf->addRow("收敛限值(mm)", robustLimit_);
  rb->addLayout(rf);
  right->addWidget(robustBox);

  auto* pre = new QHBoxLayout;
  preMoUse_ = new QCheckBox("评定精度时使用");
  preMo_ = new QDoubleSpinBox;
  preMo_->setRange(0.001, 1000);
  preMo_->setDecimals(3);
  pre->addWidget(preMoUse_);
  pre->addWidget(preMo_);
  pre->addWidget(new QLabel("mm作为单位权中误差."));
  right->addLayout(pre);

  auto* closureBox = new QGroupBox("闭合差");
  auto* cb = new QGridLayout(closureBox);
  routes_ = new QCheckBox("附合水准路线");
  loops_ = new QCheckBox("闭合环");
  nearest_ = new QCheckBox("仅相邻水准点");
  copyCompare_ = new QCheckBox("添加到复测比较表格");
  clearTree_ = new QCheckBox("清除以前结果");
  // Every run's closures replace the previous run's; the box only shows that.
  clearTree_->setChecked(true);
  clearTree_->setEnabled(false);
  clearTree_->setToolTip("每次计算闭合差都替换以前的结果。");
  cb->addWidget(routes_, 0, 0);
  cb->addWidget(loops_, 0, 1);
  cb->addWidget(nearest_, 1, 0);
  cb->addWidget(copyCompare_, 1, 1);
  cb->addWidget(clearTree_, 2, 0);
  right->addWidget(closureBox);
  right->addStretch();
  auto* scroll = new QScrollArea;
  scroll->setObjectName("optionsScroll");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(options);
  // The minimum width is the content width plus a vertical scroll bar's width, so the options are
  // not clipped sideways when that bar appears; the horizontal bar is off.
  scroll->setMinimumWidth(options->sizeHint().width() + scroll->verticalScrollBar()->sizeHint().width());
  split->addWidget(scroll, 2);
  return page;
}

QWidget* THtform::buildRecordPage() {
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);
  auto* row = new QHBoxLayout;
  auto* choose = new QPushButton("选择文件");
  auto* output = new QPushButton("输出");
  choose->setObjectName("chooseRecordButton");
  output->setObjectName("outputRecordButton");
  perStation_ = new QCheckBox("按测站输出");
  row->addWidget(choose);
  row->addWidget(perStation_);
  row->addWidget(output);
  row->addStretch();
  auto* book = new QPushButton("输出手簿");
  book->setObjectName("fieldBookButton");
  book->setToolTip("把电子水准仪记录输出为Excel格式的水准测量记录手簿");
  // Index 3 places the button after "选择文件", "按测站输出" and "输出", and before the stretch.
  row->insertWidget(3, book);
  auto* header = new QGroupBox("手簿");
  auto* hf = new QGridLayout(header);
  prjname_ = new QLineEdit;
  company_ = new QLineEdit;
  surveyors_ = new QLineEdit;
  instrument_ = new QLineEdit;
  weather_ = new QLineEdit;
  imaging_ = new QLineEdit;
  road_ = new QLineEdit;
  perPage_ = new QSpinBox;
  perPage_->setRange(1, 200);
  const std::pair<const char*, QWidget*> fields[] = {
      {"项目名称:", prjname_}, {"测量单位:", company_}, {"测量人员:", surveyors_}, {"仪器:", instrument_},
      {"天气:", weather_},     {"成像:", imaging_},     {"道路:", road_},          {"每页测站数:", perPage_}};
  int at = 0;
  // Places two fields per row: entry at 0 goes to row 0, columns 0–1; at 1 to row 0, columns 2–3;
  // at 7 ("每页测站数") to row 3, columns 2–3.
  for (auto [caption, w] : fields) {
    hf->addWidget(new QLabel(caption), at / 2, (at % 2) * 2);
    hf->addWidget(w, at / 2, (at % 2) * 2 + 1);
    ++at;
  }
  l->addWidget(header);
  connect(book, &QPushButton::clicked, this, [this] {
    // Records are parsed from the text shown in the pane, not re-read from the file, so an empty
    // pane gives the red hint.
    const auto lines = readRecords();
    if (lines.empty()) {
      app_.showinfo({"没有可输出的水准测段：请先[选择文件]读入电子水准仪记录。"}, Qt::red, true);
      return;
    }
    const QString f = app_.askExportFileName("输出水准测量手簿", "Excel文件 (*.xlsx)", "xlsx");
    if (f.isEmpty()) return;
    std::string error;
    // The header comes from optionsFromControls, so field values typed but not yet synced are
    // used.
    if (!exportFieldBook(lines, optionsFromControls(), {}, f.toStdString(), &error)) {
      app_.showinfo({"输出手簿失败：" + QString::fromStdString(error)}, Qt::red, true);
      return;
    }
    app_.showinfo({"水准测量手簿已输出到:" + f});
    app_.openWrittenFile(f);
  });
  recordText_ = new QPlainTextEdit;
  recordText_->setReadOnly(true);
  recordText_->setObjectName("recordText");
  l->addLayout(row);
  l->addWidget(recordText_);
  connect(choose, &QPushButton::clicked, this, [this] {
    const QString f =
        app_.askOpenFileName("选择电子水准仪数据文件", "数据文件 (*.dat *.DAT *.txt);;所有文件 (*)");
    if (f.isEmpty()) return;
    // recordFile_ is set before reading, even if the read fails. readRecords passes it to
    // readLevelLines along with the messages.
    recordFile_ = f;
    if (const auto lines = readLinesOrReport(app_, f)) recordText_->setPlainText(toQt(*lines).join('\n'));
  });
  // "输出": the records become observation lines at the end of the observation text.
  connect(output, &QPushButton::clicked, this, [this] {
    // "输出" appends to the observation text rather than replacing it, then shows that tab. The
    // count in the message is the number of lines appended.
    const auto lines = readRecords();
    const TStringList text = levelLinesToText(lines, perStation_->isChecked());
    for (const std::string& t : text) in1_->appendPlainText(QString::fromStdString(t));
    app_.showinfo({QString("输出%1行观测值到观测值页。").arg(text.size())});
    pages_->setCurrentIndex(1);
  });
  return page;
}

QWidget* THtform::buildComparePage() {
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);
  auto* split = new QSplitter(Qt::Vertical);
  split->addWidget(addTable(project_.dm.ADO_dhr));
  split->addWidget(addTable(project_.dm.ADO_hr));
  auto* row = new QHBoxLayout;
  auto* tidy = new QPushButton("整理点");
  tidy->setObjectName("tidyButton");
  auto* compare = new QPushButton("高程比较");
  auto* compareDh = new QPushButton("高差比较");
  auto* copyH = new QPushButton("复制高程");
  row->addWidget(copyH);
  row->addWidget(compareDh);
  row->addWidget(compare);
  row->addWidget(tidy);
  row->addStretch();
  // Each comparison button runs one dataset operation, then refreshes all views and the tree.
  connect(tidy, &QPushButton::clicked, this, [this] {
    project_.dm.tidyComparePoints();
    showFromProject();
  });
  connect(copyH, &QPushButton::clicked, this, [this] {
    project_.dm.copyHtoComp(false);
    showFromProject();
  });
  connect(compareDh, &QPushButton::clicked, this, [this] {
    project_.dm.comPdh(2.0, false);
    showFromProject();
  });
  connect(compare, &QPushButton::clicked, this, [this] {
    project_.dm.compH(true);
    showFromProject();
  });
  l->addLayout(row);
  l->addWidget(split);
  return page;
}

std::vector<TlevelLine> THtform::readRecords() {
  // The pane text is split on '\n' and cleaned before parsing, with a progress dialog while
  // reading. Parse messages go to the message pane.
  const TStringList raw = fromQt(recordText_->toPlainText().split('\n'));
  MsgLines messages;
  ProgressDialog progress(this, "读取水准仪记录");
  auto lines = readLevelLines(cleanLevelRecords(raw), &messages, recordFile_.toStdString(), &progress);
  show(messages);
  return lines;
}

LevelOptions THtform::optionsFromControls() const {
  // Starts from project_.options, so fields without a control carry over unchanged.
  LevelOptions o = project_.options;
  o.methodOfWeight = weight_->checkedId();
  o.adjustDataType = dataType_->checkedId();
  o.netType = netType_->checkedId();
  o.distanceType = distanceType_->checkedId();
  o.netGrade = grade_->checkedId();
  bool ok = false;
  const double m = gradeM_->text().trimmed().toDouble(&ok);
  // E.g. "abc", "0" or "-1" leave the previous GradePrecision in place.
  if (ok && m > 0) o.GradePrecision = m;
  o.overwriteData = overwrite_->isChecked();
  o.Cp3H = robust_->isChecked();
  o.cp3ClosureMaxvalue = scheme_->checkedId();
  o.cp3HErr = robustK_->value();
  o.fhCLosure = robustLimit_->value();
  o.instType = preMoUse_->isChecked();
  o.drawDatatype = preMo_->value();
  o.jcValueL = routes_->isChecked();
  o.closure = loops_->isChecked();
  o.nearestPnt = nearest_->isChecked();
  o.copyTocompare = copyCompare_->isChecked();
  o.jcValueN = clearTree_->isChecked();
  o.prjname = prjname_->text().toStdString();
  o.surveyCompany = company_->text().toStdString();
  o.surveyors = surveyors_->text().toStdString();
  o.instName = instrument_->text().toStdString();
  o.weather = weather_->text().toStdString();
  o.imaging = imaging_->text().toStdString();
  o.roading = road_->text().toStdString();
  o.stnCountperpage = perPage_->value();
  return o;
}

// Writes the option values into the controls; clearTree_ is the one control optionsFromControls
// reads that this does not restore.
void THtform::optionsToControls(const LevelOptions& o) {
  check(weight_, o.methodOfWeight);
  check(dataType_, o.adjustDataType);
  check(netType_, o.netType);
  check(distanceType_, o.distanceType);
  check(grade_, o.netGrade);
  gradeM_->setText(QString::number(o.GradePrecision));
  overwrite_->setChecked(o.overwriteData);
  robust_->setChecked(o.Cp3H);
  check(scheme_, o.cp3ClosureMaxvalue);
  robustK_->setValue(o.cp3HErr);
  robustLimit_->setValue(o.fhCLosure);
  preMoUse_->setChecked(o.instType);
  preMo_->setValue(o.drawDatatype);
  routes_->setChecked(o.jcValueL);
  loops_->setChecked(o.closure);
  nearest_->setChecked(o.nearestPnt);
  copyCompare_->setChecked(o.copyTocompare);
  prjname_->setText(QString::fromStdString(o.prjname));
  company_->setText(QString::fromStdString(o.surveyCompany));
  surveyors_->setText(QString::fromStdString(o.surveyors));
  instrument_->setText(QString::fromStdString(o.instName));
  weather_->setText(QString::fromStdString(o.weather));
  imaging_->setText(QString::fromStdString(o.imaging));
  road_->setText(QString::fromStdString(o.roading));
  perPage_->setValue(o.stnCountperpage);
}

// project_ does not follow the controls live, so every core call must be preceded by this.
void THtform::syncToProject() {
  project_.options = optionsFromControls();
  project_.in1 = fromQt(in1_->toPlainText());
}

void THtform::showFromProject() {
  for (TableView* v : views_) v->tableModel()->reload();
  tree_->clear();
  // The tree nodes form a flat list. A level-0 node starts a new top item, and any other node goes
  // under the latest top item. A non-zero first node also becomes a top item, since there is no
  // parent yet.
  QTreeWidgetItem* parent = nullptr;
  for (const LevelTreeNode& n : project_.tree) {
    if (n.level == 0 || !parent) {
      parent = new QTreeWidgetItem(tree_, {QString::fromStdString(n.text)});
    } else {
      new QTreeWidgetItem(parent, {QString::fromStdString(n.text)});
    }
  }
  tree_->expandAll();
}

void THtform::show(const MsgLines& lines) { showLines(app_, lines); }

// Syncs first so the saved file holds the current controls and text. The title is updated only on
// success.
bool THtform::saveContent(const QString& fname) {
  syncToProject();
  MsgLines out;
  const bool ok = project_.saveContent(fname.toStdString(), out);
  show(out);
  if (ok) putSavingStatus(QString::fromStdString(project_.fileName), titlePrefix(), true);
  return ok;
}

bool THtform::openPrjFile(const QString& fname) {
  MsgLines out;
  const bool ok = project_.openPrjFile(fname.toStdString(), out);
  show(out);
  if (!ok) return false;
  {
    // The blocker keeps the loaded text from marking the window modified.
    const QSignalBlocker block(in1_->document());
    in1_->setPlainText(toQt(project_.in1).join('\n'));
  }
  // A file that is not this window's own project format is imported at once, which marks the
  // window modified and shows tab 2. An own project just shows its tables and tab 1.
  if (!isOwnProjectFile(fname)) {
    // Observation text is opened to be worked on: it goes into the tables at once.
    importText();
    return true;
  }
  showFromProject();
  pages_->setCurrentIndex(1);
  return true;
}

// The text goes into the pane without being imported. The pane's contentsChanged connection marks
// the window modified.
bool THtform::openTxtFile(const QStringList& txt) {
  in1_->setPlainText(txt.join('\n'));
  pages_->setCurrentIndex(1);
  return true;
}

void THtform::importText() {
  syncToProject();
  ProgressDialog progress(this, "导入");
  show(project_.dm.readDataFromIn1ToDataset(project_.in1, project_.options.overwriteData, "", &progress));
  // A cancelled import skips the refresh, the modified mark and the page switch; its messages are
  // still shown.
  if (progress.cancelled()) return;
  showFromProject();
  setModified(true);
  pages_->setCurrentIndex(2);
}

void THtform::engineAdjust() {
  syncToProject();
  ProgressDialog progress(this, "平差");
  // This adjusts straight from the observation text and options. It neither reads nor refreshes
  // the tables and does not mark the window modified.
  show(orvik::engineAdjust(project_.in1, project_.options, nullptr, &progress));
}

bool THtform::adjustNet() {
  syncToProject();
  bool ok = false;
  ProgressDialog progress(this, "处理");
  // `ok` is set by runLevelCommand. The result is shown, refreshed and marked modified even when
  // the command failed.
  show(runLevelCommand(project_, "adjust", &ok, &progress));
  showFromProject();
  setModified(true);
  pages_->setCurrentIndex(5);
  return ok;
}

bool THtform::chkPairs() {
  syncToProject();
  bool ok = false;
  show(runLevelCommand(project_, "pairs", &ok));
  showFromProject();
  setModified(true);
  pages_->setCurrentIndex(3);
  return ok;
}

int THtform::chkLoopClosure() {
  syncToProject();
  // The closure check rewrites project_.tree, which showFromProject turns into the tree page. The
  // return value is the over-limit routes plus loops, e.g. 2 routes and 1 loop give 3.
  const ClosureResult r = orvik::chkLoopClosure(project_.dm, project_.options, project_.tree);
  show(r.messages);
  showFromProject();
  muCaption_->setText(QString::fromStdString(r.caption));
  muLabel_->setText(QString::fromStdString(r.muText + " " + r.label));
  // Red or green follows the result; any other colour clears the style back to the default.
  muLabel_->setStyleSheet(r.labelColor == MsgColor::Red     ? "color:red"
                          : r.labelColor == MsgColor::Green ? "color:green"
                                                            : QString());
  setModified(true);
  pages_->setCurrentIndex(4);
  return r.routes + r.loops;
}

void THtform::drawChart() {
  chart_.setCommands(levelNetworkDrawing(project_.dm, project_.tree));
  chartCanvas_->fitAll();
  // The page may only now get its size: fit again once it is laid out.
  QTimer::singleShot(0, chartCanvas_, [c = chartCanvas_] { c->fitAll(); });
}

void THtform::OutReport() {
  syncToProject();
  // "输出报告": the adjustment, then a report of its own, where the user says (beside the project
  // and named after it to begin with). It never goes into another project's document.
  const MsgLines lines = runLevelCommand(project_, "report");
  show(lines);
  showFromProject();
  const QString project = suggestedSaveName();
  // The suggested report name derives from the project's save name; an unsaved project suggests
  // nothing.
  const QString suggested = project.isEmpty() ? QString() : qs(levelReportFileName(project.toStdString()));
  const QString f = app_.askExportFileName("输出报告", "Word文档 (*.docx)", "docx", suggested);
  // A cancelled dialog stops here, after the report command has already run and its messages are
  // shown.
  if (f.isEmpty()) return;
  // The report receives the file-name part of savingName (empty when unsaved) and the current time
  // as "yyyy-MM-dd hh:mm".
  const DocxContent report = levelReport(
      project_, lines, savingName.isEmpty() ? std::string() : QFileInfo(savingName).fileName().toStdString(),
      QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm").toStdString());
  std::string error;
  if (!writeDocx(f.toStdString(), report, &error)) {
    app_.showinfo({"输出报告失败：" + qs(error)}, Qt::red, true);
    return;
  }
  app_.showinfo({"报告已输出到:" + f});
  app_.openWrittenFile(f);
}

}  // namespace orvik::gui
