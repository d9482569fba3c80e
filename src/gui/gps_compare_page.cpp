// The GPS window's page "&F复测比较": the comparison with an earlier survey of the same points.
// The core computes; the page routes the buttons and shows the two tables.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "gui/form_helpers.h"
#include "gui/gps_form.h"
#include "projects/common/resurvey_comparison.h"
#include "projects/gps/gps_compare.h"
#include "shell/table_exchange.h"

namespace orvik::gui {

namespace {

// Calls apply with every column of the grid that shows one of the fields.
template <class Apply>
void forColumnsOf(TableView* grid, std::initializer_list<const char*> fields, Apply apply) {
  // For each field name, fieldIndex gives its index in the table and every view column mapped to
  // that index gets apply, so a field shown in several columns is handled in all of them.
  for (const char* field : fields) {
    const int f = grid->table().fieldIndex(field);
    for (int c = 0; c < grid->tableModel()->columnCount(); ++c)
      if (grid->tableModel()->fieldOfColumn(c) == f) apply(c);
  }
}

// hidden false shows the same columns again; the toggles on this page use it both ways.
void hideColumnsOf(TableView* grid, std::initializer_list<const char*> fields, bool hidden) {
  forColumnsOf(grid, fields, [grid, hidden](int c) { grid->setColumnHidden(c, hidden); });
}

// Point-name columns as wide as a usual name, so the coordinates fit beside them.
void narrowNameColumns(TableView* grid, std::initializer_list<const char*> fields) {
  forColumnsOf(grid, fields, [grid](int c) { grid->setColumnWidth(c, 80); });
}

// The state defaults to unchecked when no third argument is given.
QCheckBox* namedCheck(const QString& text, const char* name, bool on = false) {
  auto* box = new QCheckBox(text);
  box->setObjectName(name);
  box->setChecked(on);
  return box;
}

// Moves `to` to the first row whose field equals the name in the current row of `from`.
void followRow(TableView* from, const char* fromField, TableView* to, const char* toField) {
  // Nothing happens without a current row in from or a match in to; only the first match is
  // chosen, e.g. "P3" in the name column selects the first pair row whose this is "P3".
  const std::optional<std::size_t> r = from->selectedRow();
  if (!r) return;
  const std::string name = from->table().asString(*r, fromField);
  const Table& t = to->table();
  for (std::size_t i = 0; i < t.rowCount(); ++i)
    if (t.asString(i, toField) == name) {
      to->selectRow(int(i));
      return;
    }
}

}  // namespace

// The controls are locals, not members: the lambdas capture their pointers and read them only when
// a button fires, and every command works on project_.dm and then reloads just the two compare
// tables.
QWidget* TGPSmainForm::buildComparePage() {
  TGPSDM& dm = project_.dm;
  auto* page = new QWidget;
  auto* layout = new QHBoxLayout(page);
  auto* split = new QSplitter(Qt::Horizontal);
  TableView* points = addTable(dm.ADO_compare);
  points->setObjectName("compareGrid");
  TableView* pairs = addTable(dm.ADO_compDA);
  pairs->setObjectName("pairGrid");
  split->addWidget(points);
  split->addWidget(pairs);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  layout->addWidget(split, 1);

  auto* side = new QVBoxLayout;
  QPushButton* copy = namedButton("&Y拷贝坐标", "copyToCompare");
  copy->setToolTip("三维平差拷贝高斯坐标，二维平差拷贝独立坐标");
  QPushButton* load = namedButton("载入原测坐标", "loadEarlier");
  auto* row1 = new QHBoxLayout;
  row1->addWidget(copy);
  row1->addWidget(load);
  side->addLayout(row1);

  auto* coords = new QGroupBox("坐标比较");
  auto* cg = new QGridLayout(coords);
  // Coordinate limit in millimetres, 15 by default; textToFloat reads it at each comparison
  // without a range check.
  auto* limit = new QLineEdit("15");
  limit->setObjectName("coordinateLimit");
  limit->setMaximumWidth(60);
  QCheckBox* coordWords = namedCheck("显示坐标分量“超限”(mm)", "coordinateWords");
  cg->addWidget(coordWords, 0, 0, 1, 2);
  cg->addWidget(limit, 0, 2);
  QCheckBox* transformFirst = namedCheck("先变换", "transformFirst");
  QPushButton* compare = namedButton("&P比较", "compareCoordinates");
  compare->setToolTip("比较坐标");
  cg->addWidget(compare, 1, 0);
  cg->addWidget(transformFirst, 1, 1);
  QPushButton* similarity = namedButton("比较", "similarityCompare");
  similarity->setToolTip("可含大旋转角的平差计算参数比较");
  QPushButton* clean = namedButton("清理点", "cleanPoints");
  clean->setToolTip("删除没有坐标值的点");
  cg->addWidget(similarity, 2, 0);
  cg->addWidget(clean, 2, 1);
  QCheckBox* splitBox = namedCheck("较差分解到纵横向", "splitDifferences");
  cg->addWidget(splitBox, 3, 0, 1, 3);
  side->addWidget(coords);

  auto* chords = new QGroupBox("距离、方位比较");
  auto* dg = new QGridLayout(chords);
  auto* method = new QComboBox;
  method->setObjectName("chordMethod");
  method->addItems({"弦长较差", "坐标增量弦长较差"});
  method->setToolTip("ds=s1-s2 或 ds=√(dΔX×dΔX＋dΔY×dΔY)");
  dg->addWidget(new QLabel("弦长比较方式"), 0, 0);
  dg->addWidget(method, 0, 1);
  auto* limitK = new QComboBox;
  limitK->setObjectName("relativeLimit");
  // Editable, so a typed denominator is accepted; the text, 80000 by default, goes through
  // textToFloat into relativeLimitK.
  limitK->setEditable(true);
  limitK->addItems({"250000", "200000", "130000", "100000", "80000", "50000"});
  limitK->setCurrentText("80000");
  dg->addWidget(new QLabel("弦长精度较差限差(1/)"), 1, 0);
  dg->addWidget(limitK, 1, 1);
  QCheckBox* pairWords = namedCheck("显示“合限”", "pairWords");
  // The only box on the page that starts checked.
  QCheckBox* million = namedCheck("精度超过1/100万按1/100万显示", "capAtMillion", true);
  QCheckBox* tenThousands = namedCheck("以10000为单位", "tenThousands");
  QCheckBox* linked = namedCheck("关联显示", "linkedDisplay");
  dg->addWidget(pairWords, 2, 0);
  dg->addWidget(tenThousands, 2, 1);
  dg->addWidget(million, 3, 0, 1, 2);
  QPushButton* comparePairs = namedButton("&R比较", "comparePairs");
  comparePairs->setToolTip("比较距离、方位较差");
  QPushButton* importPairs = namedButton("导入点对", "importPairs");
  importPairs->setToolTip("从系统剪贴板中导入点对（起点 终点或起点,终点）");
  QPushButton* consecutive = namedButton("连续点对", "consecutivePairs");
  consecutive->setToolTip("根据复测坐标表组成连续点对");
  dg->addWidget(comparePairs, 4, 0);
  dg->addWidget(linked, 4, 1);
  dg->addWidget(importPairs, 5, 0);
  dg->addWidget(consecutive, 5, 1);
  side->addWidget(chords);

  auto* order = new QGroupBox("按点序");
  auto* og = new QGridLayout(order);
  auto* names = new QPlainTextEdit;
  names->setObjectName("orderNames");
  QPushButton* reorder = namedButton("左侧表格按下列点序", "reorderPoints");
  QCheckBox* onlyListed = namedCheck("仅下列点", "onlyListed");
  og->addWidget(reorder, 0, 0);
  og->addWidget(onlyListed, 0, 1);
  og->addWidget(names, 1, 0, 1, 2);
  side->addWidget(order, 1);

  auto* sideBox = new QWidget;
  sideBox->setLayout(side);
  sideBox->setMaximumWidth(330);
  layout->addWidget(sideBox);

  narrowNameColumns(points, {"name"});
  narrowNameColumns(pairs, {"this", "that"});
  // The pf columns show only while transformFirst is on and T, N only while the split box is on,
  // so both start hidden to match the boxes' unchecked state.
  hideColumnsOf(points, {"pf"}, true);
  hideColumnsOf(points, {"T", "N"}, true);
  // Reloads only the two tables on this page, then marks the project modified even when the
  // command changed nothing.
  auto refresh = [this, points, pairs] {
    points->tableModel()->reload();
    pairs->tableModel()->reload();
    setModified(true);
  };
  // Captures the widget pointers by value and reads them at call time, so every command sees the
  // controls as they are when clicked.
  auto settings = [=] {
    CompareSettings s;
    s.coordinateLimitMm = textToFloat(limit->text().toStdString());
    s.coordinateWords = coordWords->isChecked();
    s.transformFirst = transformFirst->isChecked();
    s.splitAlongAcross = splitBox->isChecked();
    s.chordMethod = method->currentIndex();
    s.relativeLimitK = textToFloat(limitK->currentText().toStdString());
    s.pairWords = pairWords->isChecked();
    s.capAtMillion = million->isChecked();
    return s;
  };
  // After a pair comparison the new values are in plain units: the box goes off without scaling.
  auto plainUnits = [tenThousands] {
    // The blocker stops the toggled handler from calling scaleRelativePrecision on freshly
    // computed values; without it, clearing the box would convert values that were never scaled.
    const QSignalBlocker quiet(tenThousands);
    tenThousands->setChecked(false);
  };

  connect(transformFirst, &QCheckBox::toggled, this,
          [points](bool on) { hideColumnsOf(points, {"pf"}, !on); });
  connect(copy, &QPushButton::clicked, this, [this, refresh] {
    // The flag is true when netmethod is 0; the copy button's tooltip ties the two cases to
    // copying Gauss or independent coordinates.
    copyCoors2Compare(project_.dm, project_.options.netmethod == 0);
    refresh();
  });
  connect(load, &QPushButton::clicked, this, [this, refresh] {
    // Parses the clipboard text with the default import format split at commas into ADO_compare;
    // on failure the error is shown in red, and the refresh still runs.
    const TextImportResult r = orvik::textToTable(project_.dm.ADO_compare, splitBy(kDefaultImportFormat, ","),
                                                  QGuiApplication::clipboard()->text().toStdString(), true);
    if (!r.ok) show({MsgLine{r.error, MsgColor::Red}});
    refresh();
  });
  connect(compare, &QPushButton::clicked, this, [this, settings, refresh] {
    show(compareCoordinates(project_.dm, settings()));
    refresh();
  });
  connect(similarity, &QPushButton::clicked, this, [this, refresh] {
    show(freeNet(project_.dm.ADO_compare));
    refresh();
  });
  connect(clean, &QPushButton::clicked, this, [this, refresh] {
    cleanComparePoints(project_.dm.ADO_compare);
    refresh();
  });
  connect(splitBox, &QCheckBox::toggled, this, [this, points, refresh](bool on) {
    // Turning the split on shows prj2zh's messages; turning it off only hides the T and N columns
    // again, without recomputing.
    if (on) show(prj2zh(project_.dm.ADO_compare));
    hideColumnsOf(points, {"T", "N"}, !on);
    refresh();
  });
  connect(comparePairs, &QPushButton::clicked, this, [this, settings, refresh, plainUnits] {
    const CompareSettings s = settings();
    // Passes only the chord method, the million cap, the relative limit and the pair-words switch;
    // the coordinate settings play no part here.
    show(compDA(project_.dm, s.chordMethod, s.capAtMillion, s.relativeLimitK, s.pairWords));
    plainUnits();
    refresh();
  });
  connect(importPairs, &QPushButton::clicked, this, [this, refresh, plainUnits] {
    show(importPairsAndCompare(project_.dm, QGuiApplication::clipboard()->text().toStdString()));
    plainUnits();
    refresh();
  });
  connect(consecutive, &QPushButton::clicked, this, [this, settings, refresh, plainUnits] {
    // Builds consecutive pairs from the compare table first, then runs the same pair comparison as
    // the compare button.
    connectivepnts(project_.dm);
    const CompareSettings s = settings();
    show(compDA(project_.dm, s.chordMethod, s.capAtMillion, s.relativeLimitK, s.pairWords));
    plainUnits();
    refresh();
  });
  connect(reorder, &QPushButton::clicked, this, [this, names, onlyListed, refresh] {
    // The text box's content, converted with fromQt, goes to reorderByNames together with the
    // only-listed switch.
    reorderByNames(project_.dm.ADO_compare, fromQt(names->toPlainText()), onlyListed->isChecked());
    refresh();
  });
  connect(tenThousands, &QCheckBox::toggled, this, [this, refresh](bool on) {
    // Passes the box's new state to scaleRelativePrecision on the pair table; the pair commands
    // clear the box with signals blocked, so this handler does not run for them.
    scaleRelativePrecision(project_.dm.ADO_compDA, on);
    refresh();
  });
  connect(points->selectionModel(), &QItemSelectionModel::currentChanged, this, [points, pairs, linked] {
    // Only the table that has focus follows: the row that followRow selects in the other table
    // fires that table's currentChanged too, but that table lacks focus, so the selection does not
    // bounce back.
    if (linked->isChecked() && points->hasFocus()) followRow(points, "name", pairs, "this");
  });
  connect(pairs->selectionModel(), &QItemSelectionModel::currentChanged, this, [points, pairs, linked] {
    if (linked->isChecked() && pairs->hasFocus()) followRow(pairs, "this", points, "name");
  });
  return page;
}

}  // namespace orvik::gui
