// The plane window's field-check pages: "闭合差" (closures of traverses and loops), "距离改化",
// "方向改化" and "陀螺方位". Everything is computed by the core; the pages show and route.
#include <algorithm>
#include <functional>

#include <QAction>
#include <QCompleter>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QMimeData>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>

#include "gui/form_helpers.h"
#include "gui/plane_form.h"
#include "projects/plane/closure.h"
#include "projects/plane/reduction.h"
#include "shell/docx_writer.h"

namespace orvik::gui {

namespace {

// There are eight columns, matching closureCells. The widths set in the page builder cover the
// first seven; the route column's width is set in showClosureLines.
const QStringList kClosureColumns = {"项", "类型", "fx(m)", "fy(m)", "fa(\")", "长度(m)", "相对精度", "环路"};

// The text a dragged figure carries: its lines as the list's output writes them.
constexpr int kLineTextRole = Qt::UserRole;
QString joinedLineText(const QStringList& texts) { return texts.join('\n'); }

// The closure list in its detailed view: dragged lines carry their text, so that dropping them
// on the message pane writes them there.
class ClosureTree : public QTreeWidget {
 protected:
  QStringList mimeTypes() const override { return {"text/plain"}; }
  // Every dragged row contributes its stored text, one row per line. The drop target receives
  // plain text only.
  QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override {
    QStringList texts;
    for (const QTreeWidgetItem* i : items) texts << i->data(0, kLineTextRole).toString();
    auto* m = new QMimeData;
    m->setText(joinedLineText(texts));
    return m;
  }
};

// The same list as icons or a plain list ("大图标", "小图标", "列表").
class ClosureIcons : public QListWidget {
 protected:
  QStringList mimeTypes() const override { return {"text/plain"}; }
  QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override {
    QStringList texts;
    for (const QListWidgetItem* i : items) texts << i->data(kLineTextRole).toString();
    auto* m = new QMimeData;
    m->setText(joinedLineText(texts));
    return m;
  }
};

// number is the 1-based position shown in the "项" column. Each string field of the line is
// converted in column order.
QStringList closureCells(std::size_t number, const ClosureLine& l) {
  return {QString::number(number), qs(l.type), qs(l.fx), qs(l.fy), qs(l.fa), qs(l.length),
          qs(l.relative),          qs(l.route)};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// "闭合差"

QWidget* Tpmainform::buildClosurePage() {
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);

  auto* options = new QHBoxLayout;
  QPushButton* search = button("&R搜索", "BitBtn1");
  search->setToolTip("扫描观测数据，搜索附合导线、附合方位与闭合环并计算闭合差");
  options->addWidget(search);
  srchLoop_ = new QCheckBox("附合导线");
  srchConnection_ = new QCheckBox("闭合环");
  maxClosure_ = new QCheckBox("最大闭合差");
  minClosure_ = new QCheckBox("最小闭合差");
  preDistrAngle_ = new QCheckBox("分配角度闭合差后再计算坐标闭合差");
  manualLoop_ = new QCheckBox("手动组环");
  // The names are in the same order as the boxes in the loop below, so i pairs each box with its
  // object name.
  const QStringList names{"srchLoop",   "srchConnection", "maxClosure",
                          "minClosure", "preDistrAngle",  "manualLoop"};
  int i = 0;
  for (QCheckBox* b : {srchLoop_, srchConnection_, maxClosure_, minClosure_, preDistrAngle_, manualLoop_}) {
    b->setObjectName(names[i++]);
    options->addWidget(b);
  }
  options->addStretch();
  l->addLayout(options);

  auto* split = new QSplitter(Qt::Horizontal);
  closureList_ = new ClosureTree;
  closureList_->setObjectName("LV_closure");
  closureList_->setDragEnabled(true);
  closureList_->setDragDropMode(QAbstractItemView::DragOnly);
  closureList_->setColumnCount(int(kClosureColumns.size()));
  closureList_->setHeaderLabels(kClosureColumns);
  closureList_->setRootIsDecorated(false);
  closureList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  closureList_->setContextMenuPolicy(Qt::ActionsContextMenu);
  const int widths[] = {36, 110, 130, 130, 110, 80, 150};
  for (int i = 0; i < 7; ++i) closureList_->setColumnWidth(i, widths[i]);
  closureList_->header()->setStretchLastSection(true);
  closureIcons_ = new ClosureIcons;
  closureIcons_->setObjectName("closureIcons");
  closureIcons_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  closureIcons_->setDragEnabled(true);
  closureIcons_->setDragDropMode(QAbstractItemView::DragOnly);
  closureIcons_->setContextMenuPolicy(Qt::ActionsContextMenu);
  closureIcons_->setResizeMode(QListView::Adjust);
  // Page 0 is the detailed tree and page 1 is the icon list. showClosureLines fills both from
  // closureLines_ in the same order.
  closureViews_ = new QStackedWidget;
  closureViews_->addWidget(closureList_);
  closureViews_->addWidget(closureIcons_);
  split->addWidget(closureViews_);

  manualGroup_ = new QGroupBox("指定闭合环路");
  auto* ml = new QGridLayout(manualGroup_);
  loopPoints_ = new QListWidget;
  loopPoints_->setObjectName("loopPoints");
  loopPoints_->setToolTip("双击点名加入环路");
  loopBox_ = new QPlainTextEdit;
  loopBox_->setObjectName("loopBox");
  loopBox_->setToolTip("环路点名，每行一个；双击计算该环");
  QPushButton* reset = button("重置", "loopReset");
  loopAdd_ = button("添加", "loopAdd");
  loopAdd_->setEnabled(false);
  ml->addWidget(loopPoints_, 0, 0);
  ml->addWidget(loopBox_, 0, 1);
  ml->addWidget(reset, 1, 0);
  ml->addWidget(loopAdd_, 1, 1);
  // The manual loop group stays hidden until "手动组环" is checked; see the toggled connection below.
  manualGroup_->setVisible(false);
  split->addWidget(manualGroup_);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  l->addWidget(split, 1);

  auto* result = new QHBoxLayout;
  closureCaption_ = new QLabel("闭合差计算的测角中误差(\")=");
  closureError_ = new QLineEdit;
  closureError_->setObjectName("closureError");
  closureError_->setReadOnly(true);
  closureError_->setMaximumWidth(80);
  closureResult_ = button("", "closureResult");
  closureResult_->setFlat(true);
  closureResult_->setToolTip("点击输出到信息窗口");
  QPushButton* toWord = button("输出", "closureToWord");
  toWord->setToolTip("把闭合差列表输出到Word文档");
  result->addWidget(closureCaption_);
  result->addWidget(closureError_);
  result->addWidget(closureResult_);
  result->addStretch();
  result->addWidget(toWord);
  l->addLayout(result);

  // The pop-up of the list, in every view of it.
  const auto listAction = [this](const QString& caption, std::function<void()> run) {
    auto* a = new QAction(caption, closureList_);
    closureList_->addAction(a);
    closureIcons_->addAction(a);
    connect(a, &QAction::triggered, this, std::move(run));
  };
  // This lambda captures listAction by reference. That only works because it is called within this
  // function.
  const auto viewAction = [&](const QString& caption, QListView::ViewMode mode, int iconSize) {
    listAction(caption, [this, mode, iconSize] {
      closureIcons_->setViewMode(mode);
      closureIcons_->setIconSize(QSize(iconSize, iconSize));
      // Icon mode flows left to right and wraps; list mode is a single column running top to
      // bottom.
      closureIcons_->setFlow(mode == QListView::IconMode ? QListView::LeftToRight : QListView::TopToBottom);
      closureIcons_->setWrapping(mode == QListView::IconMode);
      closureViews_->setCurrentWidget(closureIcons_);
    });
  };
  viewAction("大图标", QListView::IconMode, 32);
  viewAction("小图标", QListView::IconMode, 16);
  viewAction("列表", QListView::ListMode, 16);
  listAction("详细资料", [this] { closureViews_->setCurrentWidget(closureList_); });
  auto* separator = new QAction(closureList_);
  separator->setSeparator(true);
  closureList_->addAction(separator);
  closureIcons_->addAction(separator);
  listAction("清除", [this] {
    closureLines_.clear();
    showClosureLines();
  });
  listAction("删除", [this] {
    std::vector<ClosureLine> kept;
    // Both views hold the lines in the same order; the one shown has the selection.
    const bool detailed = closureViews_->currentWidget() == closureList_;
    for (int i = 0; i < closureList_->topLevelItemCount(); ++i) {
      const bool selected =
          detailed ? closureList_->topLevelItem(i)->isSelected() : closureIcons_->item(i)->isSelected();
      if (!selected) kept.push_back(closureLines_[std::size_t(i)]);
    }
    closureLines_ = std::move(kept);
    showClosureLines();
  });
  listAction("输出", [this] { showinfoLines(closureListText(closureLines_, closureAngleError())); });

  connect(search, &QPushButton::clicked, this, [this] { chkLoopClosure(); });
  // Distributing the angle closure first rules out the minimum closure. Checking the box clears
  // and disables "最小闭合差"; unchecking it enables the box again.
  connect(preDistrAngle_, &QCheckBox::toggled, this, [this](bool on) {
    if (on) minClosure_->setChecked(false);
    minClosure_->setEnabled(!on);
  });
  for (QCheckBox* b : {maxClosure_, minClosure_})
    connect(b, &QCheckBox::clicked, this, [this] {
      if (maxClosure_->isChecked() && minClosure_->isChecked()) preDistrAngle_->setChecked(false);
    });
  connect(manualLoop_, &QCheckBox::toggled, manualGroup_, &QWidget::setVisible);
  connect(reset, &QPushButton::clicked, this, [this] { resetLoopPoints(); });
  connect(loopPoints_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { appendLoopPoint(item->text()); });
  connect(loopBox_, &QPlainTextEdit::textChanged, this,
          [this] { loopAdd_->setEnabled(loopBox_->document()->blockCount() > 3); });
  connect(loopAdd_, &QPushButton::clicked, this, [this] { addNamedLoop(); });
  // These filters are handled by fieldPagesEvent.
  loopBox_->viewport()->installEventFilter(this);
  loopPoints_->viewport()->installEventFilter(this);
  connect(closureResult_, &QPushButton::clicked, this, [this] {
    const AngleClosureError e = closureAngleError();
    // The angle error is echoed only when at least one loop or connection was computed.
    if (e.loops + e.connections > 0) showinfoLines({e.caption + fmtFixed(e.m, 2) + e.comparison});
  });
  connect(toWord, &QPushButton::clicked, this, [this] { closureListToWord(); });
  return page;
}

// The scanned network is kept in closureNet_ so manual loops reuse it. The search replaces the
// whole list. The method returns the number of lines found and switches to the "闭合差" tab.
int Tpmainform::chkLoopClosure() {
  syncToProject();
  MsgLines out;
  closureNet_ = scanNetworkQuietly(project_.dm, project_.in2, project_.options, out);
  closureLines_ = searchClosures(closureNet_, project_.options).lines;
  if (closureLines_.empty())
    addMsg(out, "网中没有可计算闭合差的附合导线、附合方位或闭合环。", MsgColor::Red);
  else
    addMsg(out, "闭合环搜索完毕,闭合差计算完成!");
  show(out);
  showClosureLines();
  showFieldPage("闭合差");
  return static_cast<int>(closureLines_.size());
}

AngleClosureError Tpmainform::closureAngleError() const {
  // The check boxes' current states are used, not the stored options, so a toggle changes the
  // error before any search runs again.
  return angleClosureError(closureLines_, optionsFromControls());
}

// Both views are rebuilt from closureLines_. Each row's full text is stored for dragging and is
// shown as the icon's tooltip.
void Tpmainform::showClosureLines() {
  closureList_->clear();
  closureIcons_->clear();
  const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
  for (std::size_t i = 0; i < closureLines_.size(); ++i) {
    const QStringList cells = closureCells(i + 1, closureLines_[i]);
    const QString text = joinedLineText(toQt(closureLineText(i + 1, closureLines_[i])));
    auto* row = new QTreeWidgetItem(cells);
    row->setData(0, kLineTextRole, text);
    closureList_->addTopLevelItem(row);
    auto* item = new QListWidgetItem(icon, cells[0] + " " + cells[1], closureIcons_);
    item->setData(kLineTextRole, text);
    item->setToolTip(text);
  }
  // The route column takes what the others leave, at least 100 pixels.
  closureList_->setColumnWidth(7, std::max(100, closureList_->viewport()->width() - 450));
  const AngleClosureError e = closureAngleError();
  const bool any = e.loops + e.connections > 0;
  // With no loops or connections, the caption goes back to its default text and the value and
  // result are emptied.
  closureCaption_->setText(qs(any ? e.caption : std::string("闭合差计算的测角中误差(\")=")));
  closureError_->setText(any ? qs(fmtFixed(e.m, 2)) : QString());
  closureResult_->setText(any ? qs(e.comparison) : QString());
  closureResult_->setStyleSheet(e.withinGrade ? "color: green; font-weight: bold;"
                                              : "color: red; font-weight: bold;");
}

// The network is scanned again and the point list is refilled with every network point. This
// replaces whatever neighbours were shown.
void Tpmainform::resetLoopPoints() {
  syncToProject();
  MsgLines out;
  closureNet_ = scanNetworkQuietly(project_.dm, project_.in2, project_.options, out);
  loopPoints_->clear();
  loopPoints_->addItems(toQt(closureNet_.netpoint));
}

void Tpmainform::appendLoopPoint(const QString& name) {
  loopBox_->appendPlainText(name);
  // The list offers the neighbours of that point: its distance targets, then its directions.
  const auto next = loopNeighbours(closureNet_, name.toStdString());
  if (!next) return;
  loopPoints_->clear();
  loopPoints_->addItems(toQt(*next));
}

void Tpmainform::addNamedLoop() {
  // If no network has been scanned yet, it is scanned here so the named loop has points to
  // resolve.
  if (closureNet_.netpoint.empty()) resetLoopPoints();
  std::string message;
  // The loop is computed from the box's lines with the current check box states. On failure the
  // message is shown in red and the list is left unchanged.
  if (!namedLoopClosure(closureNet_, fromQt(loopBox_->toPlainText()), optionsFromControls(), closureLines_,
                        message)) {
    app_.showinfo({qs(message)}, Qt::red, true);
    return;
  }
  showClosureLines();
}

// It returns true only when it consumes the event. Any other event goes on to its target.
bool Tpmainform::fieldPagesEvent(QObject* watched, QEvent* e) {
  if (!loopBox_ || !loopPoints_) return false;  // the pages are still being built
  // A double-click in the loop box computes that loop, and the event is consumed so the text edit
  // does not also handle it.
  if (watched == loopBox_->viewport() && e->type() == QEvent::MouseButtonDblClick) {
    addNamedLoop();
    return true;
  }
  // When the pointer enters an empty point list, the list is filled from a new scan.
  if (watched == loopPoints_->viewport() && e->type() == QEvent::Enter && loopPoints_->count() == 0)
    resetLoopPoints();
  return false;
}

void Tpmainform::closureListToWord() {
  // An empty list writes nothing and does not ask for a file.
  if (closureLines_.empty()) return;
  const QString f = app_.askExportFileName("输出闭合差", "Word文档 (*.docx)", "docx", "闭合差.docx");
  if (f.isEmpty()) return;
  DocxContent doc;
  doc.paragraph("闭合差", true, true);
  doc.reportLines(closureListText(closureLines_, closureAngleError()));
  std::string error;
  if (!writeDocx(f.toStdString(), doc, &error)) {
    app_.showinfo({"输出失败：" + qs(error)}, Qt::red, true);
    return;
  }
  app_.openWrittenFile(f);
}

// Each line goes to the message pane in the default colour.
void Tpmainform::showinfoLines(const TStringList& lines) {
  MsgLines out;
  for (const std::string& l : lines) addMsg(out, l);
  show(out);
}

// The outer pages are switched to page 0 first. A title with no matching tab leaves the inner tab
// as it was.
void Tpmainform::showFieldPage(const QString& title) {
  pages_->setCurrentIndex(0);
  for (int i = 0; i < netPages_->count(); ++i)
    if (netPages_->tabText(i) == title) netPages_->setCurrentIndex(i);
}

// Copies the check boxes into the options. The manual loop box is not stored.
void Tpmainform::fieldOptionsFromControls(PlaneOptions& o) const {
  o.srchLoop = srchLoop_->isChecked();
  o.srchConnection = srchConnection_->isChecked();
  o.maxClosure = maxClosure_->isChecked();
  o.minClosure = minClosure_->isChecked();
  o.preDistrAngle = preDistrAngle_->isChecked();
  o.cadRecalProxiateCoord = sphere_->isChecked();
}

void Tpmainform::fieldOptionsToControls(const PlaneOptions& o) {
  srchLoop_->setChecked(o.srchLoop);
  srchConnection_->setChecked(o.srchConnection);
  maxClosure_->setChecked(o.maxClosure);
  minClosure_->setChecked(o.minClosure);
  preDistrAngle_->setChecked(o.preDistrAngle);
  sphere_->setChecked(o.cadRecalProxiateCoord);
}

// ---------------------------------------------------------------------------------------------
// "距离改化", "方向改化", "陀螺方位"

void Tpmainform::connectEllipsoidChoice() {
  auto* completer = new QCompleter(toQt(ellipsoidChoices()), ellipseName_);
  // Unfiltered popup completion lists every ellipsoid, whatever has been typed.
  completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  ellipseName_->setCompleter(completer);
  ellipseName_->setToolTip("选择基础椭球时填入其长半轴与扁率；自定义椭球时自行输入");
  // Only a built-in ellipsoid name fills in the semi-major axis and the flattening. Any other name
  // leaves both fields as they are, for custom values.
  auto choose = [this](const QString& text) {
    if (const auto axes = builtInEllipsoidAxes(text.toStdString())) {
      ellipseA_->setText(qs(axes->first));
      ellipseE_->setText(qs(axes->second));
    }
  };
  // textEdited fires on user edits only, so setting the name from code does not overwrite the
  // axes.
  connect(ellipseName_, &QLineEdit::textEdited, this, choose);
  connect(completer, qOverload<const QString&>(&QCompleter::activated), this, choose);
}

QWidget* Tpmainform::buildDistanceReductionPage() {
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);
  auto* row = new QHBoxLayout;
  loadDistances_ = new QCheckBox("距离投影归算");
  loadDistances_->setToolTip("选中后读入数据");
  heights_ = new QCheckBox("高程投影");
  heights_->setChecked(true);
  forwardIsMean_ = new QCheckBox("往测距离是往返距离均值");
  gauss_ = new QCheckBox("高斯投影");
  gauss_->setChecked(true);
  loadDistances_->setObjectName("loadDistances");
  heights_->setObjectName("heights");
  forwardIsMean_->setObjectName("forwardIsMean");
  gauss_->setObjectName("gauss");
  QPushButton* reduce = button("投影改化", "reduceDistances");
  QPushButton* write = button("修改观测距离", "writeDistances");
  QPushButton* ellipsoid = button("椭球参数", "ellipsoidLabel");
  ellipsoid->setFlat(true);
  ellipsoid->setToolTip("坐标系与椭球参数在“平差&J”页设置");
  for (QWidget* w : std::initializer_list<QWidget*>{loadDistances_, heights_, forwardIsMean_, gauss_, reduce,
                                                    write, ellipsoid})
    row->addWidget(w);
  row->addStretch();
  l->addLayout(row);
  l->addWidget(addTable(project_.dm.ADO_distance), 1);

  // Distances are loaded only when the box is checked; unchecking it does nothing.
  connect(loadDistances_, &QCheckBox::toggled, this, [this](bool on) {
    if (!on) return;
    syncToProject();
    show(loadDistancePairs(project_.dm, project_.in2, project_.options));
    reloadTables();
  });
  connect(reduce, &QPushButton::clicked, this, [this] { chkPairs(); });
  // The reduced distances are written into the observation text, and the editor is refreshed from
  // it.
  connect(write, &QPushButton::clicked, this, [this] {
    syncToProject();
    show(writeBackDistances(project_.dm, project_.in2));
    setEditorLines(project_.in2);
  });
  connect(ellipsoid, &QPushButton::clicked, this, [this] { pages_->setCurrentWidget(adjustPage_); });
  return page;
}

bool Tpmainform::chkPairs() {
  syncToProject();
  // An empty distance table is loaded first, so reducing works without loading the distances by
  // hand.
  if (project_.dm.ADO_distance.empty()) show(loadDistancePairs(project_.dm, project_.in2, project_.options));
  const DistanceReductionOptions r{heights_->isChecked(), forwardIsMean_->isChecked(), gauss_->isChecked(),
                                   loadDistances_->isChecked()};
  const MsgLines out = reduceDistances(project_.dm, project_.options, r);
  show(out);
  reloadTables();
  setModified(true);
  showFieldPage("距离改化");
  // It returns true only when no message is red.
  return std::none_of(out.begin(), out.end(), [](const MsgLine& m) { return m.color == MsgColor::Red; });
}

QWidget* Tpmainform::buildDirectionReductionPage() {
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);
  auto* row = new QHBoxLayout;
  QPushButton* load = button("载入方向观测值", "loadDirections");
  QPushButton* reduce = button("改化", "reduceDirections");
  QPushButton* write = button("修改方向观测值", "writeDirections");
  sphere_ = new QCheckBox("按平均地球曲率半径(球面)改化");
  sphere_->setObjectName("sphere");
  sphere_->setToolTip("不选时按“平差&J”页的椭球与投影面高程改化");
  for (QWidget* w : std::initializer_list<QWidget*>{load, reduce, write, sphere_}) row->addWidget(w);
  row->addStretch();
  l->addLayout(row);
  l->addWidget(addTable(project_.dm.ADO_L), 1);
  connect(load, &QPushButton::clicked, this, [this] {
    loadDirectionReadings(project_.dm);
    reloadTables();
  });
  connect(reduce, &QPushButton::clicked, this, [this] {
    syncToProject();
    show(reduceDirections(project_.dm, project_.options, sphere_->isChecked()));
    reloadTables();
  });
  connect(write, &QPushButton::clicked, this, [this] {
    syncToProject();
    show(writeBackDirections(project_.dm, project_.in2));
    setEditorLines(project_.in2);
  });
  return page;
}

QWidget* Tpmainform::buildGyroPage() {
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);
  auto* row = new QHBoxLayout;
  QPushButton* compute = button("计算", "gyroCompute");
  row->addWidget(compute);
  row->addStretch();
  l->addLayout(row);
  TableView* grid = addTable(project_.dm.ADO_tolodata);
  l->addWidget(grid, 1);
  connect(compute, &QPushButton::clicked, this, [this] {
    show(gyroAzimuths(project_.dm));
    reloadTables();
    setModified(true);
  });
  // Clicking a cell puts a hint for that cell's field on the table's tooltip. Columns without a
  // field are skipped. The "r" and "A" hints differ between row 0 and the other rows.
  connect(grid, &QTableView::clicked, this, [grid](const QModelIndex& index) {
    const int field = grid->tableModel()->fieldOfColumn(index.column());
    if (field < 0) return;
    const std::string name = grid->table().fieldAt(field).name;
    const bool first = index.row() == 0;
    QString hint;
    if (name == "pnt") hint = "输入陀螺方位测量的测站名";
    if (name == "Y") hint = "输入测站的Y坐标（m，不含Y坐标加常数）";
    if (name == "T") hint = "输入该方向的陀螺方位值(d.ms)";
    if (name == "r") hint = first ? "第一行输入当地的纬度" : "不用输入，程序自动计算";
    if (name == "A") hint = first ? "输入起始已知边的坐标方位角(d.ms)" : "不用输入，程序计算";
    if (name == "tagt") hint = "输入陀螺边的目标点名";
    grid->setToolTip(hint);
  });
  return page;
}

}  // namespace orvik::gui
