/*
 * Builds the window for adjusting a plane network of angle and distance observations: nested tab
 * pages, a free-text observation editor (rein2_) and table views over the tables in project_.dm,
 * with an adjust button in the tab corner. The controls are read into a PlaneOptions by
 * optionsFromControls and refilled from one by optionsToControls. Before each command,
 * syncToProject copies those options and the editor's lines into project_, and the command then
 * works on project_.dm and project_.in2. Afterwards show reports the command's messages,
 * setEditorLines writes back any changed text, reloadTables refreshes every view registered
 * through addTable, and setModified marks the window dirty. Options are loaded from the
 * application settings at construction and written back when a close is accepted.
 */
#include "gui/plane_form.h"

#include <algorithm>
#include <functional>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QRadioButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/form_helpers.h"
#include "gui/progress_dialog.h"
#include "gui/station_data_page.h"
#include "projects/plane/obs_text.h"
#include "projects/plane/window_adjust.h"
#include "shell/text_file.h"

namespace orvik::gui {

namespace {

// The station and target columns of the observation grid offer the names already in the table.
class PickListDelegate : public QStyledItemDelegate {
 public:
  // items is filled by rebuildRawFilters from rawPickList; until then the combo box opens empty
  // but still takes typed text.
  PickListDelegate(TableModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}
  QStringList items;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    // A column that maps to no table field gives -1, hence an empty name, so it gets the ordinary
    // editor.
    const int field = model_->fieldOfColumn(index.column());
    const std::string& name = field >= 0 ? model_->table().fieldAt(field).name : std::string();
    // Only the "stn" and "aim" fields get the combo box; every other column keeps the default
    // editor.
    if (name != "stn" && name != "aim") return QStyledItemDelegate::createEditor(parent, option, index);
    auto* box = new QComboBox(parent);
    // Editable, so a name not yet in the table can still be typed instead of picked.
    box->setEditable(true);
    box->addItems(items);
    return box;
  }

 private:
  TableModel* model_;
};

// row is a table row, not a view position. viewRows lists the table rows the view shows, in order;
// e.g. with viewRows {4, 7, 9}, row 7 selects view row 1. A row hidden by a filter is not in the
// list, and then nothing is selected.
void selectTableRow(TableView* v, std::size_t row) {
  const auto rows = v->table().viewRows();
  const auto at = std::find(rows.begin(), rows.end(), row);
  if (at == rows.end()) return;
  // The table's current row is set before the view selection, so both point at the same record.
  v->table().setCurrent(row);
  v->selectRow(static_cast<int>(at - rows.begin()));
}

// The spin box is created without a parent; the layout it is later added to takes ownership.
QDoubleSpinBox* doubleBox(double lo, double hi, int decimals) {
  auto* b = new QDoubleSpinBox;
  b->setRange(lo, hi);
  b->setDecimals(decimals);
  return b;
}

QSpinBox* intBox(int lo, int hi) {
  auto* b = new QSpinBox;
  b->setRange(lo, hi);
  return b;
}

}  // namespace

Tpmainform::Tpmainform(AppServices& app, QWidget* parent) : TnetAdjustForm(app, ProjectType::Plane, parent) {
  setWindowTitle("边角网平差");
  pages_ = new QTabWidget(this);
  pages_->setObjectName("pages");
  netPages_ = new QTabWidget;
  netPages_->setObjectName("netPages");
  netPages_->addTab(buildStationDataPage(), "测站数据");
  netPages_->addTab(buildObservationPage(), "观测数据");
  netPages_->addTab(buildApproxPage(), "近似坐标");
  netPages_->addTab(buildDistanceReductionPage(), "距离改化");
  netPages_->addTab(buildClosurePage(), "闭合差");
  netPages_->addTab(buildCpiiiPage(), "CPIII网");
  netPages_->addTab(buildDirectionReductionPage(), "方向改化");
  netPages_->addTab(buildGyroPage(), "陀螺方位");
  netPages_->setCurrentIndex(1);
  pages_->addTab(netPages_, "网形数据&D");
  adjustPage_ = buildAdjustPage();
  connectEllipsoidChoice();
  pages_->addTab(adjustPage_, "平差&J");
  pages_->addTab(buildPointPage(), "点位&P");
  pages_->addTab(buildDirectionPage(), "方向&D");
  pages_->addTab(buildSidesPage(), "测边&S");
  pages_->addTab(buildDrawingPage(), "图表&R");
  pages_->addTab(buildFreeNetworkPage(), "自由网变换");
  pages_->addTab(buildQualityPage(), "质量控制");

  // The window's own adjustment, reachable from every page.
  auto* adjust = new QPushButton("平差");
  adjust->setObjectName("BitBtn2");
  adjust->setToolTip("检查观测数据、计算近似坐标并平差，填写点位、方向与测边表");
  connect(adjust, &QPushButton::clicked, this, [this] { adjustNet(); });
  pages_->setCornerWidget(adjust, Qt::TopRightCorner);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(pages_);
  resize(1000, 660);

  loadPlaneOptions(app_.settings(), project_.options);
  optionsToControls(project_.options);
  const QSignalBlocker block(rein2_->document());
  if (project_.options.OpenWithExample) rein2_->setPlainText(toQt(exampleNetwork()).join('\n'));
}

Tpmainform::~Tpmainform() = default;

void Tpmainform::closeEvent(QCloseEvent* e) {
  TnetAdjustForm::closeEvent(e);
  if (!e->isAccepted()) return;
  // The window's settings are kept when it closes.
  savePlaneOptions(app_.settings(), optionsFromControls());
  app_.settings().flush();
}

// Every table view of the window goes through here: views_ is what reloadTables refreshes and what
// view() searches, so a view built any other way would never be reloaded.
TableView* Tpmainform::addTable(Table& t) {
  auto* v = new TableView(t);
  connect(v, &TableView::gotFocus, this, [this](TableView* view) {
    // focused_ tracks the last view that took focus, and the application is told of it as its
    // current table.
    focused_ = view;
    app_.registerCurrentTable(view);
  });
  // Any cell edit marks the window modified.
  connect(v->tableModel(), &TableModel::edited, this, [this] { setModified(true); });
  views_ << v;
  return v;
}

// Looks the view up by the table's address, not by contents. Callers in this file dereference the
// result directly, so each table they pass must already have been added through addTable.
TableView* Tpmainform::view(const Table& t) const {
  for (TableView* v : views_)
    if (&v->table() == &t) return v;
  return nullptr;
}

QPushButton* Tpmainform::button(const QString& caption, const QString& name) {
  auto* b = new QPushButton(caption);
  b->setObjectName(name);
  return b;
}

// A page showing only a wrapped label and, when table is given, that table's view taking all the
// spare height; without a table a stretch keeps the label at the top.
QWidget* Tpmainform::laterPage(const QString& text, Table* table) {
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  l->addWidget(label);
  if (table) {
    l->addWidget(addTable(*table), 1);
  } else {
    l->addStretch();
  }
  return page;
}

// ---------------------------------------------------------------------------------------------
// "观测数据"

QWidget* Tpmainform::buildObservationPage() {
  auto* page = new QWidget;
  // The page holds one horizontal splitter of three panes: the text editor with its tool rows, a
  // narrow column of transfer buttons, and the raw observation table with its filters.
  auto* split = new QSplitter(Qt::Horizontal);
  (new QVBoxLayout(page))->addWidget(split);

  auto* left = new QWidget;
  auto* ll = new QVBoxLayout(left);
  ll->setContentsMargins(0, 0, 0, 0);
  auto* tools = new QHBoxLayout;
  // Captures tools by reference, so each button is added to the first tool row in the order the
  // buttons are created.
  const auto toolButton = [&](const QString& name, QStyle::StandardPixmap icon, const QString& hint) {
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setIcon(style()->standardIcon(icon));
    b->setToolTip(hint);
    tools->addWidget(b);
    return b;
  };
  QToolButton* paste = toolButton("ToolButton1", QStyle::SP_FileDialogContentsView, "从剪贴板中拷贝数据");
  QToolButton* open = toolButton("ToolButton2", QStyle::SP_DialogOpenButton, "打开观测值文件");
  QToolButton* save = toolButton("ToolButton3", QStyle::SP_DialogSaveButton, "保存观测值文件");
  QPushButton* clear = button("清空", "Button23");
  autoInput_ = new QCheckBox("自动输入");
  autoInput_->setObjectName("CheckBox20");
  autoInput_->setToolTip("输入方向行并回车后，下一行自动写出该方向点的距离行");
  QPushButton* traverse = button("单导线转换", "Button30");
  traverse->setToolTip(
      "单导线输入格式：点名,前视距离(m),左角(dd.mmss,右角为负)［,距离误差(mm)］［,角度误差(\")］");
  QPushButton* lineCheck = button("数据行检查", "Button31");
  QPushButton* onePoint = button("一点一方向", "Button34");
  tools->addWidget(clear);
  tools->addWidget(autoInput_);
  tools->addStretch();
  ll->addLayout(tools);
  auto* tools2 = new QHBoxLayout;
  tools2->addWidget(traverse);
  tools2->addWidget(lineCheck);
  tools2->addWidget(onePoint);
  tools2->addStretch();
  lineLabel_ = new QLabel("行1");
  lineLabel_->setObjectName("lineLabel");
  tools2->addWidget(lineLabel_);
  ll->addLayout(tools2);
  rein2_ = new QPlainTextEdit;
  rein2_->setObjectName("rein2");
  rein2_->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The window filters rein2_'s events; eventFilter uses this for the "自动输入" Enter handling.
  rein2_->installEventFilter(this);
  ll->addWidget(rein2_);
  split->addWidget(left);

  auto* middle = new QWidget;
  auto* ml = new QVBoxLayout(middle);
  ml->setContentsMargins(0, 0, 0, 0);
  QPushButton* toTable = button("=>", "Button26");
  toTable->setToolTip("观测文本转换为观测数据表");
  QPushButton* toText = button("<=", "Button25");
  toText->setToolTip("观测数据表转换为观测文本");
  QPushButton* distances = button("导入距离", "Button16");
  distances->setToolTip("从剪贴板导入距离：测站,方向点,距离");
  // Caps the middle buttons so the middle pane stays narrow.
  for (QPushButton* b : {toTable, toText, distances}) b->setMaximumWidth(80);
  ml->addStretch();
  ml->addWidget(toTable);
  ml->addWidget(toText);
  ml->addSpacing(20);
  ml->addWidget(distances);
  ml->addStretch();
  split->addWidget(middle);

  auto* right = new QWidget;
  auto* rl = new QVBoxLayout(right);
  rl->setContentsMargins(0, 0, 0, 0);
  auto* filters = new QHBoxLayout;
  stationFilter_ = new QComboBox;
  stationFilter_->setObjectName("ComboBox2");
  targetFilter_ = new QComboBox;
  targetFilter_->setObjectName("ComboBox3");
  for (QComboBox* c : {stationFilter_, targetFilter_}) {
    c->addItem("全部");
    c->setMinimumContentsLength(8);
  }
  filters->addWidget(new QLabel("测站"));
  filters->addWidget(stationFilter_);
  filters->addWidget(new QLabel("方向点"));
  filters->addWidget(targetFilter_);
  filters->addStretch();
  rl->addLayout(filters);
  TableView* raw = addTable(project_.dm.ADO_Raw);
  raw->setObjectName("DBGridRaw");
  // The delegate is parented to the view, so it lives as long as the view; rebuildRawFilters finds
  // it again through itemDelegate().
  raw->setItemDelegate(new PickListDelegate(raw->tableModel(), raw));
  rl->addWidget(raw);
  split->addWidget(right);
  // The table has nine columns, the text lines are short: most of the room goes to the table.
  split->setStretchFactor(0, 1);
  // Index 1, the middle button column, gets no stretch factor, so resizing the window grows only
  // the editor and the table.
  split->setStretchFactor(2, 3);
  // Starting widths in pixels for the editor, the buttons and the table.
  split->setSizes({260, 90, 900});

  // Any text change marks the window modified; loads that must not do so block the document's
  // signals first.
  connect(rein2_->document(), &QTextDocument::contentsChanged, this, [this] { setModified(true); });
  connect(rein2_, &QPlainTextEdit::cursorPositionChanged, this,
          [this] { lineLabel_->setText(QString("行%1").arg(rein2_->textCursor().blockNumber() + 1)); });
  connect(paste, &QToolButton::clicked, this, [this] {
    const QString text = QApplication::clipboard()->text();
    // An empty clipboard adds nothing; otherwise the text is appended as new lines below the
    // existing ones.
    if (!text.isEmpty()) rein2_->appendPlainText(text);
  });
  connect(open, &QToolButton::clicked, this, [this] {
    const QString f = app_.askOpenFileName("打开平面边角网观测数据", qtFilter(kPlaneFileFilter));
    if (f.isEmpty()) return;
    // If the file cannot be read, readLinesOrReport returns nothing and the editor keeps its text.
    if (const auto lines = readLinesOrReport(app_, f)) rein2_->setPlainText(toQt(*lines).join('\n'));
  });
  connect(save, &QToolButton::clicked, this, [this] {
    const QString f = app_.askExportFileName("保存平面边角网观测数据", qtFilter(kPlaneFileFilter), "in2");
    if (f.isEmpty()) return;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file as it was.
    QSaveFile out(f);
    QString text = rein2_->toPlainText();
    // Ensures the saved file ends with a line break even when the last editor line has none.
    if (!text.endsWith('\n')) text += '\n';
    // Each step short-circuits the next: a failed open, a negative write count or a failed commit
    // all go to the red message with the file's error text.
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.commit()) {
      app_.showinfo({"观测数据保存失败：" + f + "：" + out.errorString()}, Qt::red, true);
      return;
    }
    app_.showinfo({"观测数据已保存到:" + f});
  });
  connect(clear, &QPushButton::clicked, rein2_, &QPlainTextEdit::clear);
  connect(traverse, &QPushButton::clicked, this, [this] {
    // The command edits a copy of the lines; setEditorLines writes it back only if something
    // changed, as one undoable step.
    TStringList text = editorLines();
    show(singleTraverse(text));
    setEditorLines(text);
  });
  connect(lineCheck, &QPushButton::clicked, this, [this] {
    TStringList text = editorLines();
    show(dataLineCheck(text));
    setEditorLines(text);
  });
  connect(onePoint, &QPushButton::clicked, this, [this] {
    TStringList text = editorLines();
    onePointOneDirection(text);
    setEditorLines(text);
    // Puts the cursor at the start of the rewritten text.
    rein2_->moveCursor(QTextCursor::Start);
  });
  connect(toTable, &QPushButton::clicked, this, &Tpmainform::textToTable);
  connect(toText, &QPushButton::clicked, this, &Tpmainform::tableToText);
  connect(distances, &QPushButton::clicked, this, [this] {
    // Distances are imported from the clipboard straight into the tables, not into the text, so
    // the views and the filter lists are rebuilt afterwards.
    show(importDistances(project_.dm, QApplication::clipboard()->text().toStdString()));
    reloadTables();
    rebuildRawFilters();
    setModified(true);
  });
  connect(stationFilter_, &QComboBox::textActivated, this, [this](const QString& name) {
    // Only one filter applies at a time: picking a station resets the target filter to its first
    // entry without emitting its signals, and the target handler below does the same in reverse.
    const QSignalBlocker block(targetFilter_);
    targetFilter_->setCurrentIndex(0);
    filterRawByStation(project_.dm.ADO_Raw, name.toStdString());
    // Only the raw table's model is reloaded, since the filter touches no other table.
    view(project_.dm.ADO_Raw)->tableModel()->reload();
  });
  connect(targetFilter_, &QComboBox::textActivated, this, [this](const QString& name) {
    const QSignalBlocker block(stationFilter_);
    stationFilter_->setCurrentIndex(0);
    filterRawByTarget(project_.dm.ADO_Raw, name.toStdString());
    view(project_.dm.ADO_Raw)->tableModel()->reload();
  });
  // Editing the raw table can add or rename stations and targets, so the filter lists and the pick
  // list follow each edit.
  connect(raw->tableModel(), &TableModel::edited, this, &Tpmainform::rebuildRawFilters);
  return page;
}

bool Tpmainform::eventFilter(QObject* watched, QEvent* e) {
  // Events the field pages handle are consumed here and go no further.
  if (fieldPagesEvent(watched, e)) return true;
  // "自动输入": Enter after a direction line starts the distance line to the same target.
  if (watched == rein2_ && e->type() == QEvent::KeyRelease && autoInput_->isChecked()) {
    // Acts on key release, when the Enter press has already split the line, so the cursor's block
    // is the new line below the one just typed.
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      QTextCursor c = rein2_->textCursor();
      const int line = c.blockNumber();
      TStringList text;
      // The whole document is copied line by line so autoDistanceLine can read the lines above the
      // cursor.
      for (QTextBlock b = rein2_->document()->begin(); b.isValid(); b = b.next())
        text.push_back(b.text().toStdString());
      // autoDistanceLine may rewrite text[line] and returns the column where typing should
      // continue; with no value the new line is left alone.
      if (const auto column = autoDistanceLine(text, line)) {
        c.movePosition(QTextCursor::StartOfBlock);
        // Selects the whole current line so insertText replaces it, as an undoable edit.
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        c.insertText(qs(text[static_cast<std::size_t>(line)]));
        c.movePosition(QTextCursor::StartOfBlock);
        // Places the cursor column characters into the rewritten line, e.g. column 5 leaves it
        // after the fifth character.
        c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, *column);
        rein2_->setTextCursor(c);
      }
    }
  }
  // The key event is always passed on as well, so the editor's own handling is not lost.
  return TnetAdjustForm::eventFilter(watched, e);
}

TStringList Tpmainform::editorLines() const { return fromQt(rein2_->toPlainText()); }

void Tpmainform::setEditorLines(const TStringList& lines) {
  // Unchanged text is not rewritten, which avoids an empty undo step and a contentsChanged that
  // would mark the window modified.
  if (lines == editorLines()) return;
  // Through a cursor, so the change can be undone.
  QTextCursor c(rein2_->document());
  // Replaces the whole document with the lines joined by line breaks.
  c.select(QTextCursor::Document);
  c.insertText(toQt(lines).join('\n'));
}

void Tpmainform::rebuildRawFilters() {
  const Table& raw = project_.dm.ADO_Raw;
  // Refills one filter box with its signals blocked and keeps the previous choice if it is still
  // listed; otherwise the first entry is chosen. For example, a station filter on "K3" stays on
  // "K3" only if stationFilterItems still returns it.
  const auto refill = [](QComboBox* box, const TStringList& items) {
    const QString was = box->currentText();
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(toQt(items));
    const int at = box->findText(was);
    box->setCurrentIndex(at < 0 ? 0 : at);
  };
  refill(stationFilter_, stationFilterItems(raw));
  refill(targetFilter_, targetFilterItems(raw));
  // The pick list goes to the raw view's delegate; if the delegate is not a PickListDelegate the
  // list is not updated.
  if (auto* d = dynamic_cast<PickListDelegate*>(view(raw)->itemDelegate())) d->items = toQt(rawPickList(raw));
}

void Tpmainform::textToTable() {
  // textToTable works on project_.in2, so the editor's current lines must be copied there first.
  syncToProject();
  bool ok = false;
  show(orvik::textToTable(project_.dm, project_.in2, &ok));
  {
    // The filters are set back to their first entry without signals so they do not show a choice
    // made against the previous table contents.
    const QSignalBlocker b1(stationFilter_), b2(targetFilter_);
    stationFilter_->setCurrentIndex(0);
    targetFilter_->setCurrentIndex(0);
  }
  reloadTables();
  rebuildRawFilters();
  // The edit formats are wide; the columns fit the numbers the table now holds.
  view(project_.dm.ADO_Raw)->resizeColumnsToContents();
  setModified(true);
}

void Tpmainform::tableToText() {
  syncToProject();
  // tableToText rewrites project_.in2 from the tables, and the editor then receives the new lines.
  show(orvik::tableToText(project_.dm, project_.in2));
  setEditorLines(project_.in2);
  {
    const QSignalBlocker b1(stationFilter_), b2(targetFilter_);
    stationFilter_->setCurrentIndex(0);
    targetFilter_->setCurrentIndex(0);
  }
  reloadTables();
}

// ---------------------------------------------------------------------------------------------
// "近似坐标"

QWidget* Tpmainform::buildApproxPage() {
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);
  auto* row = new QHBoxLayout;
  QPushButton* calc = button("计算近似坐标", "calcApproxButton");
  QPushButton* heights = button("导入高程", "importHeightsButton");
  heights->setToolTip("从剪贴板导入点名与高程：点名,高程");
  inputApprox_ = new QCheckBox("输入平面近似坐标");
  inputApprox_->setToolTip("平差时未能推算近似坐标的点，取本表中的坐标");
  row->addWidget(calc);
  row->addWidget(heights);
  row->addWidget(inputApprox_);
  row->addStretch();
  l->addLayout(row);
  TableView* grid = addTable(project_.dm.ADO_approxiatecoor);
  // The grid's actions, added below, form its context menu.
  grid->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* loadCoords = new QAction("载入平差坐标", grid);
  auto* loadH = new QAction("载入高程", grid);
  loadH->setToolTip("格式：序,点名,高程   或以空格间隔");
  loadH->setStatusTip(loadH->toolTip());
  grid->addAction(loadCoords);
  grid->addAction(loadH);
  l->addWidget(grid);

  connect(calc, &QPushButton::clicked, this, &Tpmainform::calcApproxCoords);
  connect(heights, &QPushButton::clicked, this, [this] {
    // Heights come from the clipboard text, parsed by importHeights; its messages are shown and
    // every view is reloaded.
    show(importHeights(project_.dm, QApplication::clipboard()->text().toStdString()));
    reloadTables();
    setModified(true);
  });
  connect(loadCoords, &QAction::triggered, this, [this] {
    // Copies coordinates from the adjusted results into this table.
    loadAdjustedCoords(project_.dm);
    reloadTables();
    setModified(true);
  });
  connect(loadH, &QAction::triggered, this, [this] {
    const QString f = app_.askOpenFileName("载入高程", qtFilter(kPlaneFileFilter));
    if (f.isEmpty()) return;
    // An unreadable file has already been reported by readLinesOrReport, so the handler just
    // stops.
    const auto lines = readLinesOrReport(app_, f);
    if (!lines) return;
    // The file name is passed along with the lines, for use in the messages.
    show(loadHeights(project_.dm, *lines, f.toStdString()));
    reloadTables();
    setModified(true);
  });
  return page;
}

void Tpmainform::calcApproxCoords() {
  syncToProject();
  // The options are passed in too, so the approximate-coordinate calculation follows the current
  // control values.
  show(calcApproxCoordsCommand(project_.dm, project_.in2, project_.options));
  // The scan writes the observation text back cleaned (no empty lines, upper case).
  setEditorLines(project_.in2);
  reloadTables();
  setModified(true);
}

// ---------------------------------------------------------------------------------------------
// "平差&J"

QWidget* Tpmainform::buildAdjustPage() {
  // The controls sit in two equal-width columns inside a widget that is wrapped in a scroll area
  // at the end, so a small window can still reach every group.
  auto* content = new QWidget;
  auto* columns = new QHBoxLayout(content);
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  columns->addLayout(left, 1);
  columns->addLayout(right, 1);

  // Iteration and weighting.
  auto* adjustBox = new QGroupBox("平差设置");
  auto* af = new QGridLayout(adjustBox);
  // In millimetres, as its label says; 0 is allowed.
  coordTolerance_ = intBox(0, 1000);
  coordTimes_ = intBox(1, 1000);
  matching_ = new QCheckBox("进行赫尔默特方差匹配迭代");
  matchTolerance_ = doubleBox(0.0001, 100, 4);
  matchTimes_ = intBox(1, 1000);
  backForth_ = new QCheckBox("往返距离观测先平差");
  af->addWidget(new QLabel("坐标迭代限值(mm): "), 0, 0);
  af->addWidget(coordTolerance_, 0, 1);
  af->addWidget(new QLabel("坐标迭代次数:"), 0, 2);
  af->addWidget(coordTimes_, 0, 3);
  af->addWidget(matching_, 1, 0, 1, 4);
  af->addWidget(new QLabel("边角方差之差限值(%)："), 2, 0);
  af->addWidget(matchTolerance_, 2, 1);
  af->addWidget(new QLabel("迭代次数:"), 2, 2);
  af->addWidget(matchTimes_, 2, 3);
  // radioGroup builds the group and returns it; the buttons' ids are what optionsFromControls
  // stores as methodOfErrorForDist.
  af->addWidget(radioGroup("距离误差计算方式", {"Ms=√[A*A+B*B*S*S]", "Ms=A+B*S"}, distErrorModel_, this, 2),
                3, 0, 1, 4);
  af->addWidget(backForth_, 4, 0, 1, 4);
  af->addWidget(radioGroup("精度评定使用", {"验前精度", "验后精度"}, postOrPast_, this, 2), 5, 0, 1, 4);
  left->addWidget(adjustBox);

  // Grade and traverse limits.
  auto* gradeBox = new QGroupBox("测角精度等级");
  auto* gf = new QGridLayout(gradeBox);
  grade_ = new QComboBox;
  grade_->setObjectName("gradeCombo");
  // The combo box indices follow the order of anglePrecisionGrades(), and that index is what is
  // stored in prePrecision.
  for (const AnglePrecisionGrade& g : anglePrecisionGrades()) grade_->addItem(QString::fromUtf8(g.text));
  grade_->setToolTip("选择等级后改写观测文本第一行的方向观测精度，并设置导线限差");
  distPrecision_ = intBox(1, 100000000);
  relativeClosure_ = intBox(1, 100000000);
  gf->addWidget(new QLabel("测角精度等级"), 0, 0);
  gf->addWidget(grade_, 0, 1);
  gf->addWidget(new QLabel("测距相对中误差1/"), 1, 0);
  gf->addWidget(distPrecision_, 1, 1);
  gf->addWidget(new QLabel("全长相对闭合差1/"), 2, 0);
  gf->addWidget(relativeClosure_, 2, 1);
  left->addWidget(gradeBox);
  // activated fires only for a choice made by the user, so optionsToControls setting the index
  // does not rewrite the text.
  connect(grade_, &QComboBox::activated, this, &Tpmainform::chooseGrade);

  // Robust estimation through the engine.
  auto* robustBox = new QGroupBox("稳健估计");
  auto* rf = new QGridLayout(robustBox);
  robust_ = new QCheckBox;
  robust_->setObjectName("CheckBox50");
  robust_->setToolTip("选中时进行稳健估计平差");
  blunderTimes_ = doubleBox(0.1, 100, 2);
  robustConvergence_ = doubleBox(0.0001, 100, 4);
  scheme_ = new QComboBox;
  scheme_->addItems({"等价方差-协方差", "丹麦法", "Huber函数", "IGG方案"});
  scheme_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  QPushButton* engine = button("稳健估计平差", "Button13");
  engine->setToolTip("按所选方案稳健估计平差，结果填入平差表格");
  rf->addWidget(robust_, 0, 0);
  rf->addWidget(new QLabel("粗差阀值"), 0, 1);
  rf->addWidget(blunderTimes_, 0, 2);
  rf->addWidget(new QLabel("方案"), 0, 3);
  rf->addWidget(scheme_, 0, 4);
  rf->addWidget(new QLabel("坐标收敛阀值(mm)"), 1, 1);
  rf->addWidget(robustConvergence_, 1, 2);
  rf->addWidget(engine, 1, 4);
  rf->setColumnStretch(4, 1);
  left->addWidget(robustBox);
  connect(engine, &QPushButton::clicked, this, &Tpmainform::robustAdjust);

  auto* flags = new QGridLayout;
  showProcess_ = new QCheckBox("显示处理过程");
  zeroDirection_ = new QCheckBox("零方向定向未知数条件式");
  switchToResult_ = new QCheckBox("平差完成后自动切换到此页");
  loadLast_ = new QCheckBox("启动程序时使用上次的设置。");
  openExample_ = new QCheckBox("启动时打开例子网数据");
  QPushButton* lastOptions = button("上次设置", "lastOptionsButton");
  flags->addWidget(showProcess_, 0, 0);
  flags->addWidget(zeroDirection_, 0, 1);
  flags->addWidget(switchToResult_, 1, 0);
  flags->addWidget(lastOptions, 1, 1, Qt::AlignLeft);
  flags->addWidget(loadLast_, 2, 0);
  flags->addWidget(openExample_, 2, 1);
  left->addLayout(flags);
  left->addStretch();
  connect(lastOptions, &QPushButton::clicked, this, [this] {
    // Starts from the current control values and reads the stored settings over them, then shows
    // the result; project_.options takes the result as well through optionsToControls.
    PlaneOptions o = optionsFromControls();
    loadPlaneOptions(app_.settings(), o);
    optionsToControls(o);
  });

  // Coordinate system.
  auto* sysBox = new QGroupBox("坐标系统");
  auto* sf = new QGridLayout(sysBox);
  outputCoordSys_ = new QCheckBox("输出");
  coordSysName_ = new QLineEdit;
  ellipseName_ = new QLineEdit;
  ellipseA_ = new QLineEdit;
  ellipseE_ = new QLineEdit;
  centerLongitude_ = new QLineEdit;
  constY_ = new QLineEdit;
  projectHeight_ = new QLineEdit;
  radius_ = doubleBox(1, 1e8, 1);
  sf->addWidget(outputCoordSys_, 0, 0);
  const std::pair<const char*, QWidget*> sysFields[] = {{"坐标系名称", coordSysName_},
                                                        {"基础椭球", ellipseName_},
                                                        {"长半轴(m)", ellipseA_},
                                                        {"扁率(分母)", ellipseE_},
                                                        {"中央子午线经度(d.ms)", centerLongitude_},
                                                        {"Y坐标加常数(km):", constY_},
                                                        {"投影面高程(m)", projectHeight_},
                                                        {"平均地球曲率半径(m):", radius_}};
  int at = 0;
  for (auto [caption, w] : sysFields) {
    // Two label-and-field pairs per grid row: entry at goes to row 1 + at/2, label column (at%2)*2
    // and field column one to the right. E.g. at = 5 lands on row 3, columns 2 and 3.
    sf->addWidget(new QLabel(caption), 1 + at / 2, (at % 2) * 2);
    sf->addWidget(w, 1 + at / 2, (at % 2) * 2 + 1);
    ++at;
  }
  right->addWidget(sysBox);

  // Survey organisation.
  auto* orgBox = new QGroupBox("测量组织");
  auto* of = new QGridLayout(orgBox);
  outputCompany_ = new QCheckBox("输出");
  surveyGroup_ = new QLineEdit;
  surveyTime_ = new QLineEdit;
  surveyors_ = new QLineEdit;
  of->addWidget(outputCompany_, 0, 0);
  of->addWidget(new QLabel("测量单位："), 1, 0);
  of->addWidget(surveyGroup_, 1, 1, 1, 3);
  of->addWidget(new QLabel("测量时间："), 2, 0);
  of->addWidget(surveyTime_, 2, 1);
  of->addWidget(new QLabel("测量人员："), 2, 2);
  of->addWidget(surveyors_, 2, 3);
  right->addWidget(orgBox);

  auto* nameRow = new QHBoxLayout;
  networkName_ = new QLineEdit;
  networkName_->setObjectName("networkName");
  sameFileName_ = new QCheckBox("同文件名");
  sameFileName_->setObjectName("sameFileName");
  nameRow->addWidget(new QLabel("测量网名称："));
  nameRow->addWidget(networkName_, 1);
  nameRow->addWidget(sameFileName_);
  right->addLayout(nameRow);

  auto* infoBox = new QGroupBox("控制网平差综合信息");
  auto* il = new QVBoxLayout(infoBox);
  netInfo_ = new QPlainTextEdit;
  netInfo_->setObjectName("netInfo");
  // Read-only; it shows the network summary text set by runAdjustment and openPrjFile.
  netInfo_->setReadOnly(true);
  netInfo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  il->addWidget(netInfo_);
  right->addWidget(infoBox, 1);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // setWidgetResizable lets the content widget grow with the scroll area and scroll only when the
  // window is smaller than it.
  scroll->setWidget(content);
  return scroll;
}

void Tpmainform::chooseGrade(int index) {
  // The grade is applied to a copy of the options and of the editor lines; a false return leaves
  // the controls and the text untouched.
  PlaneOptions o = optionsFromControls();
  TStringList text = editorLines();
  const TStringList before = text;
  if (!chooseAnglePrecisionGrade(o, index, text)) return;
  // The grade also sets the traverse limits, which are shown at once.
  distPrecision_->setValue(o.DistPrecision);
  relativeClosure_->setValue(o.DistRelativePrecision);
  // Nothing is written when the new text is empty or its first line is the same as before.
  if (text.empty() || (!before.empty() && text[0] == before[0])) return;
  // Only the precision line changes; the rest of the text keeps its undo steps.
  QTextCursor c(rein2_->document());
  // With an empty editor the cursor sits at the start and the line is simply inserted; otherwise
  // the first line is selected so the insert replaces it.
  if (!before.empty()) {
    c.movePosition(QTextCursor::Start);
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  }
  c.insertText(qs(text[0]));
}

PlaneOptions Tpmainform::optionsFromControls() const {
  // Starts from the stored options, so fields with no control on this window keep the values they
  // had.
  PlaneOptions o = project_.options;
  o.LoadLastOptions = loadLast_->isChecked();
  o.OpenWithExample = openExample_->isChecked();
  o.toleranceOfCoordIteration = coordTolerance_->value();
  o.timesOfCoordIteration = coordTimes_->value();
  o.matching = matching_->isChecked();
  o.toleranceOfMatchForDistAndAngle = matchTolerance_->value();
  o.timesOfMatching = matchTimes_->value();
  o.methodOfErrorForDist = distErrorModel_->checkedId();
  o.preAdjustDistOfBackForth = backForth_->isChecked();
  o.postOrPastError = postOrPast_->checkedId();
  o.prePrecision = grade_->currentIndex();
  o.DistPrecision = distPrecision_->value();
  o.DistRelativePrecision = relativeClosure_->value();
  o.outputcoordSysINfo = outputCoordSys_->isChecked();
  o.coordSysname = coordSysName_->text().toStdString();
  o.ellipseName = ellipseName_->text().toStdString();
  o.ellipseA = ellipseA_->text().toStdString();
  o.ellipseE = ellipseE_->text().toStdString();
  o.centerLongitude = centerLongitude_->text().toStdString();
  o.ConstY = constY_->text().toStdString();
  o.projectHeight = projectHeight_->text().toStdString();
  o.outputCompany = outputCompany_->isChecked();
  o.surveryGroup = surveyGroup_->text().toStdString();
  o.surveryTime = surveyTime_->text().toStdString();
  o.surveryors = surveyors_->text().toStdString();
  o.radiusOfEarth = radius_->value();
  o.autoFillMeasLine = autoFillSides_->isChecked();
  o.inputApproxCoords = inputApprox_->isChecked();
  o.zeroDirectionConditions = zeroDirection_->isChecked();
  o.showProcess = showProcess_->isChecked();
  o.switchToResultPage = switchToResult_->isChecked();
  o.capRelativePrecision = capPrecision_->isChecked();
  o.sameFileName = sameFileName_->isChecked();
  o.networkName = networkName_->text().toStdString();
  o.robust = robust_->isChecked();
  o.blunderTimes = blunderTimes_->value();
  o.blunderType = scheme_->currentIndex();
  o.robustConvergence = robustConvergence_->value();
  o.locateDirectionSide = locateSides_->isChecked();
  // The field and CPIII pages read their own controls into the same options object after this
  // page's controls.
  fieldOptionsFromControls(o);
  cpiiiOptionsFromControls(o);
  return o;
}

void Tpmainform::optionsToControls(const PlaneOptions& o) {
  // The options are stored before the controls are set, so project_.options and the controls agree
  // afterwards.
  project_.options = o;
  loadLast_->setChecked(o.LoadLastOptions);
  openExample_->setChecked(o.OpenWithExample);
  coordTolerance_->setValue(o.toleranceOfCoordIteration);
  coordTimes_->setValue(o.timesOfCoordIteration);
  matching_->setChecked(o.matching);
  matchTolerance_->setValue(o.toleranceOfMatchForDistAndAngle);
  matchTimes_->setValue(o.timesOfMatching);
  check(distErrorModel_, o.methodOfErrorForDist);
  backForth_->setChecked(o.preAdjustDistOfBackForth);
  check(postOrPast_, o.postOrPastError);
  // An index outside the combo box's range gives -1, which leaves no grade selected.
  grade_->setCurrentIndex(o.prePrecision >= 0 && o.prePrecision < grade_->count() ? o.prePrecision : -1);
  distPrecision_->setValue(o.DistPrecision);
  relativeClosure_->setValue(o.DistRelativePrecision);
  outputCoordSys_->setChecked(o.outputcoordSysINfo);
  coordSysName_->setText(qs(o.coordSysname));
  ellipseName_->setText(qs(o.ellipseName));
  ellipseA_->setText(qs(o.ellipseA));
  ellipseE_->setText(qs(o.ellipseE));
  centerLongitude_->setText(qs(o.centerLongitude));
  constY_->setText(qs(o.ConstY));
  projectHeight_->setText(qs(o.projectHeight));
  outputCompany_->setChecked(o.outputCompany);
  surveyGroup_->setText(qs(o.surveryGroup));
  surveyTime_->setText(qs(o.surveryTime));
  surveyors_->setText(qs(o.surveryors));
  radius_->setValue(o.radiusOfEarth);
  autoFillSides_->setChecked(o.autoFillMeasLine);
  inputApprox_->setChecked(o.inputApproxCoords);
  zeroDirection_->setChecked(o.zeroDirectionConditions);
  showProcess_->setChecked(o.showProcess);
  switchToResult_->setChecked(o.switchToResultPage);
  capPrecision_->setChecked(o.capRelativePrecision);
  sameFileName_->setChecked(o.sameFileName);
  networkName_->setText(qs(o.networkName));
  robust_->setChecked(o.robust);
  blunderTimes_->setValue(o.blunderTimes);
  scheme_->setCurrentIndex(o.blunderType);
  robustConvergence_->setValue(o.robustConvergence);
  locateSides_->setChecked(o.locateDirectionSide);
  fieldOptionsToControls(o);
  cpiiiOptionsToControls(o);
}

// ---------------------------------------------------------------------------------------------
// "点位&P", "方向&D", "测边&S"

QWidget* Tpmainform::buildPointPage() {
  auto* page = new QWidget;
  auto* l = new QHBoxLayout(page);
  TableView* grid = addTable(project_.dm.ADO_point);
  // The point table takes all extra width; the search and renaming column to its right only gets
  // its natural width.
  l->addWidget(grid, 1);

  auto* side = new QVBoxLayout;
  auto* findRow = new QHBoxLayout;
  findPoint_ = new QLineEdit;
  findPoint_->setObjectName("findPoint");
  findRow->addWidget(new QLabel("查询点"));
  findRow->addWidget(findPoint_);
  side->addLayout(findRow);
  QPushButton* order = button("按下列点序", "orderButton");
  onlyListed_ = new QCheckBox("仅下列点");
  auto* orderRow = new QHBoxLayout;
  orderRow->addWidget(order);
  orderRow->addWidget(onlyListed_);
  side->addLayout(orderRow);
  QPushButton* caption = button("新点名，旧点名", "pairsCaption");
  caption->setFlat(true);
  caption->setToolTip("点击从文本文件载入点名对照表");
  side->addWidget(caption, 0, Qt::AlignLeft);
  names_ = new QPlainTextEdit;
  names_->setObjectName("namesBox");
  names_->setMaximumWidth(220);
  side->addWidget(names_, 1);
  QPushButton* rename = button("替换", "renameButton");
  side->addWidget(rename);
  l->addLayout(side);

  connect(findPoint_, &QLineEdit::textEdited, this, [this, grid](const QString& text) {
    // Searches on every keystroke; when findPoint finds no point the selection stays where it was.
    if (const auto row = findPoint(project_.dm.ADO_point, text.toStdString())) selectTableRow(grid, *row);
  });
  connect(order, &QPushButton::clicked, this, [this] {
    // Reorders the point table after the names listed in names_, one per line; with onlyListed_
    // checked, the list limits which points are kept or shown.
    orderPoints(project_.dm.ADO_point, fromQt(names_->toPlainText()), onlyListed_->isChecked());
    reloadTables();
    setModified(true);
  });
  connect(rename, &QPushButton::clicked, this, [this] {
    // Each line of names_ is read as a new name and an old name, as the caption above the box
    // shows.
    show(renamePoints(project_.dm.ADO_point, fromQt(names_->toPlainText())));
    reloadTables();
    setModified(true);
  });
  connect(caption, &QPushButton::clicked, this, [this] {
    // The text file only fills the box; nothing is renamed until "替换" is clicked.
    const QString f = app_.askOpenFileName("选择点名对照文件", "文本文件 (*.txt);;所有文件 (*)");
    if (f.isEmpty()) return;
    if (const auto lines = readLinesOrReport(app_, f)) names_->setPlainText(toQt(*lines).join('\n'));
  });
  return page;
}

QWidget* Tpmainform::buildDirectionPage() {
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);
  locateSides_ = new QCheckBox("定位到方向边");
  locateSides_->setToolTip("点击方向表的一行时定位到距离方位表的同一边，反之亦然");
  l->addWidget(locateSides_);
  auto* split = new QSplitter(Qt::Vertical);
  TableView* directions = addTable(project_.dm.ADO_Direction);
  TableView* sides = addTable(project_.dm.ADO_distazim);
  split->addWidget(directions);
  split->addWidget(sides);
  l->addWidget(split, 1);
  // A click on either table selects the matching row of the other one when locateSides_ is
  // checked.
  connect(directions, &QTableView::clicked, this, [this, directions] { locateOther(directions); });
  connect(sides, &QTableView::clicked, this, [this, sides] { locateOther(sides); });
  return page;
}

void Tpmainform::locateOther(TableView* from) {
  // The checkbox switches linking off; a click with no selected row also does nothing.
  if (!locateSides_->isChecked()) return;
  const auto row = from->selectedRow();
  if (!row) return;
  TPDM& dm = project_.dm;
  const bool fromDirections = &from->table() == &dm.ADO_Direction;
  const Table& src = from->table();
  // The two tables name the ends of a side differently: the direction table uses "station" and
  // "aim", the distance-azimuth table "this" and "that". A direction row with station A and aim B
  // is matched to the side row with this A and that B, and the other way round.
  Table& dst = fromDirections ? dm.ADO_distazim : dm.ADO_Direction;
  const Value a(src.asString(*row, fromDirections ? "station" : "this"));
  const Value b(src.asString(*row, fromDirections ? "aim" : "that"));
  const auto hit = fromDirections ? dst.find("this", a, "that", b) : dst.find("station", a, "aim", b);
  // When no row has the same two ends, the other table's selection is left as it was.
  if (hit) selectTableRow(view(dst), *hit);
}

QWidget* Tpmainform::buildSidesPage() {
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);
  auto* row = new QHBoxLayout;
  capPrecision_ = new QCheckBox("精度超过1/100万按1/100万显示");
  autoFillSides_ = new QCheckBox("自动添加测边");
  autoFillSides_->setToolTip("平差完成后把所有测边载入本表并计算");
  row->addWidget(capPrecision_);
  row->addWidget(autoFillSides_);
  row->addStretch();
  l->addLayout(row);
  TableView* grid = addTable(project_.dm.ADO_DA);
  grid->setContextMenuPolicy(Qt::ActionsContextMenu);
  l->addWidget(grid, 1);

  // Wraps each context-menu command: controls and text are copied into project_ first, then every
  // view is reloaded and the window marked modified, so a command body only has to change
  // project_.dm.
  const auto addCommand = [&](const QString& caption, std::function<void()> run) {
    auto* a = new QAction(caption, grid);
    grid->addAction(a);
    connect(a, &QAction::triggered, this, [this, run = std::move(run)] {
      syncToProject();
      run();
      reloadTables();
      setModified(true);
    });
  };
  addCommand("载入方向边", [this] {
    syncToProject();
    // The observation text is scanned first when scanIfNeeded decides it is needed, so the sides
    // are loaded from tables that match the text.
    show(scanIfNeeded(project_.dm, project_.in2, project_.options));
    loadDirectionSides(project_.dm);
  });
  addCommand("载入距离边", [this] {
    syncToProject();
    show(scanIfNeeded(project_.dm, project_.in2, project_.options));
    loadDistanceSides(project_.dm);
  });
  addCommand("整理", [this] { tidySides(project_.dm); });
  addCommand("计算", [this] { show(computeSides(project_.dm, project_.options)); });
  addCommand("删除当前行", [this, grid] {
    // Deletes by the selected row's index in the side table; with nothing selected nothing
    // happens.
    if (const auto r = grid->selectedRow()) project_.dm.ADO_DA.deleteRow(*r);
  });
  return page;
}

// ---------------------------------------------------------------------------------------------
// Commands and project file

void Tpmainform::syncToProject() {
  // Every command that reads project_ calls this first; without it a command would see the options
  // and text from the last sync instead of what is on screen.
  project_.options = optionsFromControls();
  project_.in2 = editorLines();
}

void Tpmainform::reloadTables() {
  // Reloads every registered view, including those whose tables a command did not touch.
  for (TableView* v : views_) v->tableModel()->reload();
}

void Tpmainform::show(const MsgLines& lines) { showLines(app_, lines); }

bool Tpmainform::saveContent(const QString& fname) {
  syncToProject();
  MsgLines out;
  // Saving may change the project's options, so the network name field is refreshed from them
  // afterwards.
  const bool ok = project_.saveContent(fname.toStdString(), out);
  show(out);
  networkName_->setText(qs(project_.options.networkName));  // "同文件名" names the network after the file
  // The status shows project_.fileName when the project has one, otherwise the name that was asked
  // for.
  if (ok) putSavingStatus(project_.fileName.empty() ? fname : qs(project_.fileName), titlePrefix(), true);
  return ok;
}

bool Tpmainform::openPrjFile(const QString& fname) {
  // The current control values and text are copied into project_ before it reads the file.
  syncToProject();
  MsgLines out;
  const bool ok = project_.openPrjFile(fname.toStdString(), out);
  show(out);
  // Tables read before a failure keep what they got.
  reloadTables();
  // On failure the editor, network summary and filters keep their old contents; only the tables
  // were reloaded above.
  if (!ok) return false;
  {
    // The document's signals are blocked so loading a project does not mark it modified.
    const QSignalBlocker block(rein2_->document());
    rein2_->setPlainText(toQt(project_.in2).join('\n'));
  }
  netInfo_->setPlainText(qs(project_.netInfo));
  rebuildRawFilters();
  networkName_->setText(qs(project_.options.networkName));
  stationData_->showFolder(QFileInfo(fname).absolutePath());  // field files usually lie beside the project
  // Shows the "网形数据&D" page with its "观测数据" tab, index 1.
  pages_->setCurrentIndex(0);
  netPages_->setCurrentIndex(1);
  return true;
}

bool Tpmainform::openTxtFile(const QStringList& txt) {
  // Unlike openPrjFile, the document's signals are not blocked here, so the loaded text marks the
  // window modified.
  rein2_->setPlainText(txt.join('\n'));
  pages_->setCurrentIndex(0);
  netPages_->setCurrentIndex(1);
  return true;
}

bool Tpmainform::adjustNet() { return runAdjustment(false); }

bool Tpmainform::robustAdjust() { return runAdjustment(true); }

bool Tpmainform::runAdjustment(bool robust) {
  syncToProject();
  // prompter and progress are handed to adjustNetPath for the length of the run, for its questions
  // and its progress display.
  WindowPrompter prompter(app_);
  MsgLines out;
  std::string info;
  PlaneOptions options = project_.options;
  // Robust estimation is switched on only in this copy, so robust_ and project_.options keep what
  // the checkbox says.
  if (robust) options.robust = true;
  ProgressDialog progress(this, robust ? "稳健估计平差" : "平差");
  const bool ok = adjustNetPath(project_.dm, project_.in2, options, &prompter, out, info, &progress);
  show(out);
  // The adjustment can rewrite project_.in2, so the editor takes any changes back.
  setEditorLines(project_.in2);
  // An empty summary leaves the previous one in place, both in project_ and in the text box.
  if (!info.empty()) {
    project_.netInfo = info;
    netInfo_->setPlainText(qs(info));
  }
  // Tables and filters are refreshed whether or not the run succeeded, since a failed run may
  // already have changed them.
  reloadTables();
  rebuildRawFilters();
  if (ok) {
    // The name columns are as wide as the network's longest point name.
    for (Table* t :
         {&project_.dm.ADO_point, &project_.dm.ADO_Direction, &project_.dm.ADO_distazim, &project_.dm.ADO_DA})
      view(*t)->fitColumnsToFields();
  }
  setModified(true);
  // With "平差完成后自动切换到此页" checked, a successful run shows the adjustment page and its summary.
  if (ok && switchToResult_->isChecked()) pages_->setCurrentWidget(adjustPage_);
  return ok;
}

void Tpmainform::saveNetResult() {
  const QString f =
      app_.askExportFileName("保存网平差结果坐标与协方差数据", "控制网数据 (*.net);;所有文件 (*)", "net");
  if (f.isEmpty()) return;
  std::string error;
  // On failure the error text filled in by saveNetResult is shown in red.
  if (!orvik::saveNetResult(project_.dm, f.toStdString(), &error)) {
    app_.showinfo({"保存控制网数据失败：" + qs(error)}, Qt::red, true);
    return;
  }
  app_.showinfo({"网平差结果已保存到:" + f});
}

void Tpmainform::notYet(const QString& command) {
  // Reports in red that the named command is not available in this window.
  app_.showinfo({"平面边角网窗口的“" + command + "”命令尚未提供。"}, Qt::red);
}

// "测站数据": the conversion page; its "保存&W" is the window's save under a new name.
QWidget* Tpmainform::buildStationDataPage() {
  // The page's callback is the window's saveContentAs, so a save from the page goes through this
  // window.
  stationData_ = new StationDataPage(app_, [this] { saveContentAs(); });
  stationData_->setObjectName("stationData");
  return stationData_;
}

}  // namespace orvik::gui
