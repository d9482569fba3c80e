/*
 * Builds the road window's "计算" page, its "批量报表"/"CAD绘图" page and the "线路管理" file list, all tied
 * to one TroadForm and its RoadProject. Widgets get object names when they are built, and the
 * handlers find them again by name through box, button and tick, so the names in builders and
 * handlers must match. Each calculation handler reads text boxes, calls a core function on the
 * project, and reports through form_.show. Handlers that write to the ADO_Roadtl table then reload
 * the tables and mark the form modified. The output page turns its ticks, radio choices and size
 * boxes into option structs for the core writers, and keeps the screen-map sample fonts and
 * colours in the project options.
 */
#include "gui/road_pages.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "base/angles.h"
#include "base/text_helpers.h"
#include "graphics/dxf_export.h"
#include "gui/form_helpers.h"
#include "gui/options_form.h"
#include "gui/quabermap_form.h"
#include "gui/road_form.h"
#include "projects/road/road_commands.h"

namespace orvik::gui {

namespace {

// Every edit gets an object name so findChild can locate it later. The width is capped at 150, and
// a tooltip is set only when a hint is given.
QLineEdit* lineEdit(QWidget* owner, const char* name, const QString& text = {}, const QString& hint = {}) {
  auto* e = new QLineEdit(text, owner);
  e->setObjectName(name);
  e->setMaximumWidth(150);
  if (!hint.isEmpty()) e->setToolTip(hint);
  return e;
}

// A hint "short|long": the short part on the button, the long part in the status line; a hint
// with only the long part shows that as the tip too.
QPushButton* pushButton(QWidget* owner, const QString& text, const char* name, const QString& hint = {}) {
  auto* b = new QPushButton(text, owner);
  b->setObjectName(name);
  // Worked split: "|计算中桩或边桩坐标" gives an empty short part, so the long text becomes both tip and
  // status. "a|b" gives tip a and status b. A hint with no '|' makes parts.value(1, shortHint)
  // repeat the short part as the long one.
  const QStringList parts = hint.split('|');
  const QString shortHint = parts.value(0), longHint = parts.value(1, shortHint);
  b->setToolTip(shortHint.isEmpty() ? longHint : shortHint);
  b->setStatusTip(longHint);
  return b;
}

QCheckBox* checkBox(QWidget* owner, const QString& text, const char* name, bool on) {
  auto* c = new QCheckBox(text, owner);
  c->setObjectName(name);
  c->setChecked(on);
  return c;
}

// Empty when parseFloat rejects the text, which lets callers tell blank or non-numeric input apart
// from a typed 0.
std::optional<double> numberIn(const QLineEdit* e) { return parseFloat(e->text().toStdString()); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The detail page's picture

TraverseCompass::TraverseCompass(QWidget* parent) : QWidget(parent) { setMinimumSize(60, 60); }

// Both angles are azimuths in radians; update() only schedules a repaint with the new values.
void TraverseCompass::setDirections(double currentRad, std::optional<double> targetRad) {
  current_ = currentRad;
  target_ = targetRad;
  update();
}

void TraverseCompass::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c(width() / 2.0, height() / 2.0);
  constexpr double kLength = 20.0;
  // Azimuths from north clockwise: screen x = sin, screen y = −cos.
  auto along = [&](double a, double d) { return QPointF(c.x() + d * std::sin(a), c.y() - d * std::cos(a)); };
  p.setPen(QPen(Qt::black, 1));
  // The current direction is a full line through the centre, drawn from the opposite azimuth (a+π)
  // to a, 20 px each way. With current 0 it runs from (cx, cy+20) up to (cx, cy−20). The red
  // circle and ray appear only while a target exists.
  p.drawLine(along(current_ + kPi, kLength), along(current_, kLength));
  if (target_) {
    p.setPen(QPen(Qt::red, 1));
    p.drawEllipse(c, kLength, kLength);
    p.drawLine(c, along(*target_, kLength));
  }
}

// ---------------------------------------------------------------------------------------------
// "计算"

RoadCalcPage::RoadCalcPage(TroadForm& form) : form_(form) {
  // The tab order here must match the index passed to setCurrentIndex(detailPage) by the "拷贝到表格"
  // button.
  sub_ = new QTabWidget(this);
  sub_->setObjectName("calcPages");
  sub_->addTab(buildSinglePoint(), "单点查询");
  sub_->addTab(buildDetail(), "细部坐标");
  sub_->addTab(buildStakeOut(), "放样");
  // addTable is private to TroadForm and reachable through the friend declaration. Stretch factor
  // 1 on the splitter's second widget gives spare height to the table.
  table_ = form_.addTable(form_.project().dm.ADO_Roadtl);
  table_->setObjectName("calcTable");
  auto* split = new QSplitter(Qt::Vertical, this);
  split->addWidget(sub_);
  split->addWidget(table_);
  split->setStretchFactor(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(split);
}

// These helpers return nullptr for an unknown name, and every caller dereferences the result at
// once, so each name used must exist among this page's children.
QLineEdit* RoadCalcPage::box(const char* name) const { return findChild<QLineEdit*>(name); }
QPushButton* RoadCalcPage::button(const char* name) const { return findChild<QPushButton*>(name); }
QCheckBox* RoadCalcPage::tick(const char* name) const { return findChild<QCheckBox*>(name); }

QWidget* RoadCalcPage::buildSinglePoint() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  QLineEdit* chainage = lineEdit(page, "pointChainageEdit", "", "断链里程");
  QLineEdit* offset = lineEdit(page, "pointOffsetEdit", "0", "右侧为正，左侧为负");
  QLineEdit* angle = lineEdit(page, "pointAngleEdit", "0");
  auto* down = pushButton(page, "↓", "pointForwardButton", "|计算中桩或边桩坐标");
  auto* up = pushButton(page, "↑", "pointInverseButton", "|根据坐标反算里程和边距");
  grid->addWidget(new QLabel("里程"), 0, 0);
  grid->addWidget(chainage, 0, 1);
  grid->addWidget(new QLabel("偏距"), 0, 2);
  grid->addWidget(offset, 0, 3);
  grid->addWidget(new QLabel("与法向顺时针方向的夹角:"), 0, 4);
  grid->addWidget(angle, 0, 5);
  grid->addWidget(down, 1, 0);
  grid->addWidget(up, 1, 1, Qt::AlignLeft);
  // Results fill a 2×2 grid: k=0 X at row 2, columns 0–1; k=1 Y at row 2, columns 2–3; k=2 切向 at
  // row 3, columns 0–1; k=3 H at row 3, columns 2–3.
  const char* results[][2] = {
      {"X", "pointXEdit"}, {"Y", "pointYEdit"}, {"切向", "pointTangentEdit"}, {"H", "pointHeightEdit"}};
  for (int k = 0; k < 4; ++k) {
    grid->addWidget(new QLabel(results[k][0]), 2 + k / 2, (k % 2) * 2);
    grid->addWidget(lineEdit(page, results[k][1]), 2 + k / 2, (k % 2) * 2 + 1);
  }
  auto* copies = new QHBoxLayout;
  const char* targets[][3] = {{"作测站坐标", "toStationButton", "stationX"},
                              {"作后视坐标", "toBacksightButton", "backsightX"},
                              {"作前视坐标", "toForesightButton", "foresightX"}};
  for (const auto& t : targets) {
    auto* b = pushButton(page, t[0], t[1]);
    // Each X box name maps to its Y box, e.g. "stationX" → "stationY", which are the stake-out
    // page's edits. The lambda captures QStrings, and the UTF-8 bytes built at click time live
    // until copyTo returns.
    const QString x = t[2], y = QString(t[2]).replace('X', 'Y');
    connect(b, &QPushButton::clicked, this,
            [this, x, y] { copyTo(x.toUtf8().constData(), y.toUtf8().constData()); });
    copies->addWidget(b);
  }
  auto* toTable = pushButton(page, "拷贝到表格", "copyToDetailButton");
  // Setting the detail boxes fires their textChanged signals, so the traverse target is recomputed
  // from the copied point before the tab switches.
  connect(toTable, &QPushButton::clicked, this, [this] {
    box("detailXEdit")->setText(box("pointXEdit")->text());
    box("detailYEdit")->setText(box("pointYEdit")->text());
    box("detailAzimuthEdit")->setText(box("pointTangentEdit")->text());
    sub_->setCurrentIndex(detailPage);
  });
  copies->addWidget(toTable);
  copies->addStretch();
  grid->addLayout(copies, 4, 0, 1, 6);

  auto* cap = new QGroupBox("矩形承台角点坐标", page);
  auto* capGrid = new QGridLayout(cap);
  capGrid->addWidget(new QLabel("承台号"), 0, 0);
  capGrid->addWidget(lineEdit(cap, "capNameEdit", kPileCapDefaultName), 0, 1);
  capGrid->addWidget(new QLabel("承台纵向长度(m):"), 1, 0);
  capGrid->addWidget(lineEdit(cap, "capLengthEdit", "10"), 1, 1);
  capGrid->addWidget(new QLabel("承台横向宽度(m):"), 2, 0);
  capGrid->addWidget(lineEdit(cap, "capWidthEdit", "10"), 2, 1);
  auto* capButton = pushButton(cap, "作承台中心", "pileCapButton");
  capGrid->addWidget(capButton, 3, 0, 1, 2);
  // The cap group spans rows 0–4 in column 6; column 7 takes the stretch so the controls stay
  // packed to the left.
  grid->addWidget(cap, 0, 6, 5, 1);
  grid->setColumnStretch(7, 1);

  connect(down, &QPushButton::clicked, this, [this] { computeForward(); });
  connect(up, &QPushButton::clicked, this, [this] { computeInverse(); });
  connect(capButton, &QPushButton::clicked, this, [this] { addPileCap(); });
  // Enter moves from the chainage to the offset; in the offset or angle it computes.
  connect(chainage, &QLineEdit::returnPressed, offset, [offset] { offset->setFocus(); });
  connect(offset, &QLineEdit::returnPressed, this, [this] { computeForward(); });
  connect(angle, &QLineEdit::returnPressed, this, [this] { computeForward(); });
  return page;
}

// Layout: the current point is in columns 0–1, the turn angle, distance and name in 2–3, the
// computed target in 4–5, and the compass in 6.
QWidget* RoadCalcPage::buildDetail() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  currentName_ = new QLabel("当前点", page);
  currentName_->setObjectName("currentPointLabel");
  grid->addWidget(currentName_, 0, 0, 1, 2);
  grid->addWidget(new QLabel("X"), 1, 0);
  grid->addWidget(lineEdit(page, "detailXEdit"), 1, 1);
  grid->addWidget(new QLabel("Y"), 2, 0);
  grid->addWidget(lineEdit(page, "detailYEdit"), 2, 1);
  grid->addWidget(new QLabel("方位角(d.ms)"), 3, 0);
  grid->addWidget(lineEdit(page, "detailAzimuthEdit", "0"), 3, 1);
  grid->addWidget(new QLabel("前方顺转角度(d.ms)"), 1, 2);
  grid->addWidget(lineEdit(page, "detailTurnEdit", "90.0000"), 1, 3);
  grid->addWidget(new QLabel("前方距离"), 2, 2);
  grid->addWidget(lineEdit(page, "detailDistanceEdit", "0"), 2, 3);
  grid->addWidget(new QLabel("点名"), 3, 2);
  grid->addWidget(lineEdit(page, "detailNameEdit", "P1"), 3, 3);
  grid->addWidget(new QLabel("X"), 1, 4);
  grid->addWidget(lineEdit(page, "targetXEdit"), 1, 5);
  grid->addWidget(new QLabel("Y"), 2, 4);
  grid->addWidget(lineEdit(page, "targetYEdit"), 2, 5);
  grid->addWidget(new QLabel("方位角(d.ms)"), 3, 4);
  grid->addWidget(lineEdit(page, "targetAzimuthEdit"), 3, 5);
  compass_ = new TraverseCompass(page);
  grid->addWidget(compass_, 0, 6, 4, 1);
  auto* row = new QHBoxLayout;
  auto* takeTarget = pushButton(page, "↑", "takeTargetButton");
  auto* append = pushButton(page, "→", "appendTargetButton");
  row->addWidget(takeTarget);
  row->addWidget(checkBox(page, "自动增号", "autoNumberBox", true));
  row->addWidget(append);
  row->addWidget(checkBox(page, "图示", "showOnMapBox", false));
  row->addStretch();
  grid->addLayout(row, 4, 0, 1, 7);
  grid->setColumnStretch(7, 1);
  grid->setRowStretch(5, 1);
  // Each keystroke in any of the five inputs recomputes the target at once. The target boxes are
  // outputs and are not connected here.
  for (const char* name :
       {"detailXEdit", "detailYEdit", "detailAzimuthEdit", "detailTurnEdit", "detailDistanceEdit"})
    connect(page->findChild<QLineEdit*>(name), &QLineEdit::textChanged, this,
            [this] { recomputeTraverse(); });
  connect(takeTarget, &QPushButton::clicked, this, [this] { takeTargetAsCurrent(); });
  connect(append, &QPushButton::clicked, this, [this] { appendTarget(); });
  return page;
}

QWidget* RoadCalcPage::buildStakeOut() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  // These build edits named stationX/stationY, backsightX/backsightY and foresightX/foresightY.
  // The copy buttons, computeStakeOut and RoadOutputPage::cadOptions all look them up by those
  // names.
  const char* points[][2] = {{"测站", "station"}, {"后视", "backsight"}, {"前视", "foresight"}};
  for (int k = 0; k < 3; ++k) {
    grid->addWidget(new QLabel(points[k][0]), k, 0);
    grid->addWidget(new QLabel("X"), k, 1);
    grid->addWidget(lineEdit(page, (QString(points[k][1]) + "X").toUtf8().constData()), k, 2);
    grid->addWidget(new QLabel("Y"), k, 3);
    grid->addWidget(lineEdit(page, (QString(points[k][1]) + "Y").toUtf8().constData()), k, 4);
  }
  QCheckBox* useTable = checkBox(page, "使用用表格坐标", "useTableBox", false);
  // The row choice stays disabled until the table checkbox is ticked. computeStakeOut reads id 1
  // as all rows and any other id as the current row.
  QGroupBox* rows = radioGroup("", {"当前", "全部"}, stakeRows_, page, 2);
  rows->setObjectName("stakeOutRowsGroup");
  rows->setEnabled(false);
  connect(useTable, &QCheckBox::toggled, rows, &QWidget::setEnabled);
  auto* run = pushButton(page, "&F→", "stakeOutButton",
                         "计算放样角度与距离|放样资料计算后，表格中的e前视距离，H表示顺转角度(d.ms)");
  connect(run, &QPushButton::clicked, this, [this] { computeStakeOut(); });
  grid->addWidget(useTable, 0, 5);
  grid->addWidget(rows, 1, 5, 2, 1);
  grid->addWidget(run, 0, 6);
  grid->setColumnStretch(7, 1);
  grid->setRowStretch(3, 1);
  return page;
}

void RoadCalcPage::copyTo(const char* xBox, const char* yBox) {
  box(xBox)->setText(box("pointXEdit")->text());
  box(yBox)->setText(box("pointYEdit")->text());
}

// The profile is built only when an alignment exists, and offset and angle are checked only when
// both exist, so a failing earlier step adds just its own message. The result boxes are cleared
// first, so a failed run never leaves an old point showing. Messages are shown in every case, and
// the function returns true only when a point was computed.
bool RoadCalcPage::computeForward() {
  RoadProject& p = form_.project();
  MsgLines out;
  const auto a = alignmentOf(p, out);
  const auto profile = a ? profileOf(p, out) : std::nullopt;
  for (const char* name : {"pointXEdit", "pointYEdit", "pointTangentEdit", "pointHeightEdit"})
    box(name)->clear();
  const auto offset = numberIn(box("pointOffsetEdit")), angle = numberIn(box("pointAngleEdit"));
  if (a && profile && (!offset || !angle)) addMsg(out, "偏距或夹角不是数值", MsgColor::Red);
  std::optional<SinglePoint> sp;
  if (a && profile && offset && angle) {
    std::string why;
    // An empty profile is passed as nullptr, so the result may carry no height and the H box then
    // stays empty.
    sp = singlePointForward(p.dm, *a, profile->empty() ? nullptr : &*profile,
                            box("pointChainageEdit")->text().trimmed().toStdString(), *offset, *angle,
                            p.options.ignoreDKPrix, &why);
    if (!sp) addMsg(out, why, MsgColor::Red);
  }
  form_.show(out);
  if (!sp) return false;
  box("pointXEdit")->setText(qs(fmtFixed(sp->point.x, 4)));
  box("pointYEdit")->setText(qs(fmtFixed(sp->point.y, 4)));
  // The tangent is written through radToDms, and addPileCap reads it back with dmsToRad, so the
  // two conversions must stay inverse.
  box("pointTangentEdit")->setText(qs(fmtFixed(radToDms(sp->point.b), 6)));
  if (sp->height) box("pointHeightEdit")->setText(qs(fmtFixed(*sp->height, 4)));
  return true;
}

// Needs an alignment and both coordinates. Even when the point lies outside the route, the
// chainage and offset boxes are still filled from the result, and only the return value and the
// red message mark the failure.
bool RoadCalcPage::computeInverse() {
  RoadProject& p = form_.project();
  MsgLines out;
  const auto a = alignmentOf(p, out);
  const auto x = numberIn(box("pointXEdit")), y = numberIn(box("pointYEdit"));
  if (a && (!x || !y)) addMsg(out, "请输入坐标X、Y", MsgColor::Red);
  if (!a || !x || !y) {
    form_.show(out);
    return false;
  }
  const SinglePointInverse r = singlePointInverse(p.dm, *a, {*x, *y});
  if (!r.found) addMsg(out, "点不在线路范围内", MsgColor::Red);
  form_.show(out);
  box("pointChainageEdit")->setText(qs(r.chainageText));
  box("pointOffsetEdit")->setText(qs(fmtFixed(r.offset, 4)));
  return r.found;
}

// The forward calculation is rerun first, so the cap centre matches the current chainage, offset
// and angle rather than stale boxes, and any failure there stops here.
bool RoadCalcPage::addPileCap() {
  if (!computeForward()) return false;
  RoadProject& p = form_.project();
  const auto length = numberIn(box("capLengthEdit")), width = numberIn(box("capWidthEdit"));
  // Non-numeric, zero or negative sizes are rejected; for example a width of "0" or "-5" stops
  // here.
  if (!length || !width || *length <= 0.0 || *width <= 0.0) {
    form_.show({{"承台的长度和宽度必须大于0", MsgColor::Red}});
    return false;
  }
  SinglePoint centre;
  // The centre is read back from the boxes just filled, i.e. the values as displayed (4 decimals
  // for X and Y). The value_or(0.0) fallbacks only apply if a box is unreadable.
  centre.point = {numberIn(box("pointXEdit")).value_or(0.0), numberIn(box("pointYEdit")).value_or(0.0),
                  dmsToRad(numberIn(box("pointTangentEdit")).value_or(0.0))};
  pileCapAtPoint(p.dm, centre, numberIn(box("pointAngleEdit")).value_or(0.0), *length, *width,
                 box("capNameEdit")->text().trimmed().toStdString());
  form_.reloadTables();
  form_.setModified(true);
  return true;
}

// The raw texts go to detailTraverse unparsed. The current azimuth is parsed separately for the
// compass and falls back to 0 when unreadable.
void RoadCalcPage::recomputeTraverse() {
  auto text = [this](const char* name) { return box(name)->text().toStdString(); };
  const auto step = detailTraverse(text("detailXEdit"), text("detailYEdit"), text("detailAzimuthEdit"),
                                   text("detailTurnEdit"), text("detailDistanceEdit"));
  const double current = dmsToRad(parseFloat(text("detailAzimuthEdit")).value_or(0.0));
  if (!step) {
    // kTraverseError in the X box is the failure marker that takeTargetAsCurrent checks;
    // appendTarget rejects it because it does not parse as a number.
    box("targetXEdit")->setText(kTraverseError);
    box("targetYEdit")->clear();
    box("targetAzimuthEdit")->clear();
    compass_->setDirections(current, std::nullopt);
    return;
  }
  box("targetXEdit")->setText(qs(fmtFixed(step->target.x, 4)));
  box("targetYEdit")->setText(qs(fmtFixed(step->target.y, 4)));
  box("targetAzimuthEdit")->setText(qs(fmtFixed(step->azimuthDms, 6)));
  // The target azimuth is kept in d.ms in the box and converted to radians only for the compass.
  compass_->setDirections(current, dmsToRad(step->azimuthDms));
}

void RoadCalcPage::takeTargetAsCurrent() {
  if (box("targetXEdit")->text() == kTraverseError) return;
  // All three target values are read before anything is written. The first setText below fires
  // recomputeTraverse, which overwrites the target boxes with the next leg computed from the same
  // turn and distance.
  const QString x = box("targetXEdit")->text(), y = box("targetYEdit")->text(),
                az = box("targetAzimuthEdit")->text();
  box("detailXEdit")->setText(x);
  box("detailYEdit")->setText(y);
  box("detailAzimuthEdit")->setText(az);
  // With auto-numbering on, the label takes the name of the point just reached and the name edit
  // moves on to nextPointName of it.
  if (tick("autoNumberBox")->isChecked()) {
    QLineEdit* name = box("detailNameEdit");
    currentName_->setText(name->text());
    name->setText(qs(nextPointName(name->text().toStdString())));
  }
}

void RoadCalcPage::appendTarget() {
  const auto x = numberIn(box("targetXEdit")), y = numberIn(box("targetYEdit"));
  if (!x || !y) {
    form_.show({{kTraverseError, MsgColor::Red}});
    return;
  }
  Table& t = form_.project().dm.ADO_Roadtl;
  // append returns the index of the new row. The point name goes into the "chainage" column, and
  // only X and Y are set.
  const std::size_t r = t.append();
  const std::string name = box("detailNameEdit")->text().trimmed().toStdString();
  t.setValue(r, "chainage", name);
  t.setValue(r, "X", *x);
  t.setValue(r, "Y", *y);
  form_.reloadTables();
  form_.setModified(true);
  // The mark is drawn after the reload, with the same name stored in the table.
  if (tick("showOnMapBox")->isChecked()) form_.markOnScreenMap({*x, *y}, qs(name));
}

void RoadCalcPage::computeStakeOut() {
  auto point = [this](const char* name) -> std::optional<coor_2> {
    const auto x = numberIn(box((QString(name) + "X").toUtf8().constData())),
               y = numberIn(box((QString(name) + "Y").toUtf8().constData()));
    if (!x || !y) return std::nullopt;
    return coor_2{*x, *y};
  };
  // The foresight is optional and passed on as an empty optional when incomplete; the station and
  // backsight are required.
  const auto station = point("station"), backsight = point("backsight"), foresight = point("foresight");
  if (!station || !backsight) {
    form_.show({{"请输入测站和后视坐标", MsgColor::Red}});
    return;
  }
  // Without the table option the core gets newRow and row 0. With it, current is the selected row,
  // or rowCount (one past the last row) when nothing is selected; for example, 5 rows with none
  // selected gives 5.
  StakeOutRows rows = StakeOutRows::newRow;
  std::size_t current = 0;
  if (tick("useTableBox")->isChecked()) {
    rows = stakeRows_->checkedId() == 1 ? StakeOutRows::allRows : StakeOutRows::currentRow;
    current = table_->selectedRow().value_or(form_.project().dm.ADO_Roadtl.rowCount());
  }
  // The stake-out results are written into the table, hence the reload and the modified mark after
  // showing the core's messages.
  form_.show(stakeOutTable(form_.project().dm, *station, *backsight, rows, foresight, current));
  form_.reloadTables();
  form_.setModified(true);
}

// ---------------------------------------------------------------------------------------------
// "批量报表" and "CAD绘图"

RoadOutputPage::RoadOutputPage(TroadForm& form) : form_(form) {
  auto* layout = new QHBoxLayout(this);
  auto* report = new QGroupBox("批量报表", this);
  auto* reportLayout = new QVBoxLayout(report);
  // There is one box per report table, all ticked, named report0, report1, …; reportChoice reads
  // them back by the same index.
  for (int k = 0; k < kRoadReportTableCount; ++k) {
    const char* caption = roadReportCaption(static_cast<RoadReportTable>(k));
    reportBoxes_[k] = checkBox(report, caption, ("report" + std::to_string(k)).c_str(), true);
    reportLayout->addWidget(reportBoxes_[k]);
  }
  QGroupBox* target = radioGroup("输出到", {"Ms Word", "Ms Excel"}, target_, this, 2);
  target->setObjectName("reportTargetGroup");
  reportLayout->addWidget(target);
  auto* write = pushButton(report, "输出", "reportButton");
  connect(write, &QPushButton::clicked, this, [this] { writeReport(); });
  reportLayout->addWidget(write);
  reportLayout->addStretch();
  layout->addWidget(report, 0, Qt::AlignTop);

  auto* map = new QGroupBox("屏幕图示", this);
  auto* mapLayout = new QGridLayout(map);
  for (std::size_t item = 0; item < kRoadMapItemCount; ++item) {
    const char* caption = kRoadMapItemCaptions[item];
    auto* c = checkBox(map, caption, ("mapBox" + std::to_string(item)).c_str(), true);
    // Boxes are keyed by caption; screenMapItem looks them up that way and treats an unknown
    // caption as off.
    mapBoxes_[caption] = c;
    mapLayout->addWidget(c, int(item), 0);
    // The sample beside it: its colour is the item's colour on the map, its font the names' font.
    auto* sample = pushButton(map, "Aa字样", ("mapSample" + std::to_string(item)).c_str());
    sample->setFlat(true);
    sample->setCursor(Qt::PointingHandCursor);
    sample->setToolTip("单击选择字体和颜色");
    mapSamples_[item] = sample;
    connect(sample, &QPushButton::clicked, this, [this, item] { chooseMapSample(item); });
    mapLayout->addWidget(sample, int(item), 1);
  }
  showMapSamples();
  auto* draw = pushButton(map, "屏幕图示", "outputMapButton");
  connect(draw, &QPushButton::clicked, this, [this] { form_.drawScreenMap(); });
  mapLayout->addWidget(draw, int(kRoadMapItemCount), 0, 1, 2);
  layout->addWidget(map, 0, Qt::AlignTop);

  auto* cad = new QGroupBox("CAD绘图", this);
  auto* grid = new QGridLayout(cad);
  // A default RoadCadOptions supplies the initial ticks and sizes. cadOptions starts from the same
  // defaults and falls back to them for unreadable sizes.
  const RoadCadOptions d;
  auto sizeBox = [&](const QString& key, double value) {
    auto* e = lineEdit(cad, ("cad" + key).toUtf8().constData(), qs(fmtFloatShort(value)));
    e->setMaximumWidth(60);
    cadSizes_[key] = e;
    return e;
  };
  // row ends at 7 after the seven boxes, which puts the CAD button below them.
  int row = 0;
  for (const auto& [caption, on] :
       std::initializer_list<std::pair<const char*, bool>>{{"中线", d.centreLine},
                                                           {"里程注记", d.chainageLabels},
                                                           {"曲控点", d.controlPoints},
                                                           {"交点", d.intersectionPoints},
                                                           {"细部点", d.detailPoints},
                                                           {"切线", d.tangents},
                                                           {"平滑处理", d.smooth}}) {
    auto* c = checkBox(cad, caption, ("cadBox" + std::to_string(row)).c_str(), on);
    cadBoxes_[caption] = c;
    grid->addWidget(c, row, 0);
    ++row;
  }
  QGroupBox* side = radioGroup("", {"右侧", "左侧"}, labelSide_, this, 2);
  grid->addWidget(side, 1, 1, 1, 4);
  // Size boxes are keyed by caption plus "D" (diameter) or "H" (text height), e.g. "交点D".
  // cadOptions fetches them with at(), which throws on a missing key, so the keys must match.
  const struct {
    const char* key;
    int row;
    double diameter, height;
  } sizes[] = {{"曲控点", 2, d.controlDiameter, d.controlTextHeight},
               {"交点", 3, d.intersectionDiameter, d.intersectionTextHeight},
               {"细部点", 4, d.detailDiameter, d.detailTextHeight}};
  for (const auto& s : sizes) {
    grid->addWidget(new QLabel("圆直径"), s.row, 1);
    grid->addWidget(sizeBox(QString(s.key) + "D", s.diameter), s.row, 2);
    grid->addWidget(new QLabel("字高"), s.row, 3);
    grid->addWidget(sizeBox(QString(s.key) + "H", s.height), s.row, 4);
  }
  auto* drawCad = pushButton(cad, "CAD绘图", "cadButton");
  connect(drawCad, &QPushButton::clicked, this, [this] { writeDrawing(); });
  grid->addWidget(drawCad, row, 0, 1, 2);
  layout->addWidget(cad, 0, Qt::AlignTop);
  layout->addStretch();
}

RoadReportChoice RoadOutputPage::reportChoice() const {
  RoadReportChoice c{};
  for (int k = 0; k < kRoadReportTableCount; ++k) c[std::size_t(k)] = reportBoxes_[k]->isChecked();
  return c;
}

bool RoadOutputPage::screenMapItem(const QString& item) const {
  const auto it = mapBoxes_.find(item);
  return it != mapBoxes_.end() && it->second->isChecked();
}

// Entries follow the order of kRoadMapItemCaptions, one per screen-map item.
std::array<bool, kRoadMapItemCount> RoadOutputPage::mapItems() const {
  std::array<bool, kRoadMapItemCount> on{};
  for (std::size_t k = 0; k < kRoadMapItemCount; ++k) on[k] = screenMapItem(kRoadMapItemCaptions[k]);
  return on;
}

void RoadOutputPage::showMapSamples() {
  // Colours are stored as BGR integers and converted with fromBgr for the style sheet.
  const RoadMapSamples& samples = form_.project().options.mapSamples;
  for (std::size_t k = 0; k < kRoadMapItemCount; ++k) {
    QFont f(qs(samples[k].font));
    // Shown within a readable range; the size chosen is kept as it is.
    f.setPointSize(std::clamp(samples[k].size, 8, 16));
    mapSamples_[k]->setFont(f);
    mapSamples_[k]->setStyleSheet(QString("color:%1;").arg(fromBgr(int(samples[k].colour)).name()));
  }
}

// Passing a font or colour skips that dialog; ok starts true when a font is given. Cancelling
// either dialog leaves the stored sample unchanged and returns false.
bool RoadOutputPage::chooseMapSample(std::size_t item, const QFont* font, const QColor* colour) {
  RoadMapSample& s = form_.project().options.mapSamples[item];
  const QString title = kRoadMapItemCaptions[item];
  bool ok = font != nullptr;
  const QFont f = font ? *font : QFontDialog::getFont(&ok, QFont(qs(s.font), s.size), this, title);
  if (!ok) return false;
  const QColor c = colour ? *colour : QColorDialog::getColor(fromBgr(int(s.colour)), this, title);
  if (!c.isValid()) return false;
  s.font = f.family().toStdString();
  // pointSize() is -1 for pixel-sized fonts, so the stored size is kept then. Any other size is
  // clamped to 1–200.
  if (f.pointSize() > 0) s.size = std::clamp(f.pointSize(), 1, 200);
  s.colour = toBgr(c);
  showMapSamples();
  return true;
}

// Id 1 is "Ms Excel"; any other id, including none checked, means Word.
bool RoadOutputPage::reportToExcel() const { return target_->checkedId() == 1; }

RoadCadOptions RoadOutputPage::cadOptions() const {
  RoadCadOptions o;
  auto on = [this](const char* c) { return cadBoxes_.at(c)->isChecked(); };
  auto size = [this](const QString& key, double fallback) {
    const auto v = numberIn(cadSizes_.at(key));
    // A blank, non-numeric or non-positive size keeps the default; for example "abc" or "0" gives
    // the default diameter.
    return v && *v > 0.0 ? *v : fallback;
  };
  o.centreLine = on("中线");
  o.chainageLabels = on("里程注记");
  // Only id 1 ("左侧") puts labels on the left; no selection (-1) counts as right.
  o.labelsOnRight = labelSide_->checkedId() != 1;
  o.controlPoints = on("曲控点");
  o.intersectionPoints = on("交点");
  o.detailPoints = on("细部点");
  o.tangents = on("切线");
  o.smooth = on("平滑处理");
  o.controlDiameter = size("曲控点D", o.controlDiameter);
  o.controlTextHeight = size("曲控点H", o.controlTextHeight);
  o.intersectionDiameter = size("交点D", o.intersectionDiameter);
  o.intersectionTextHeight = size("交点H", o.intersectionTextHeight);
  o.detailDiameter = size("细部点D", o.detailDiameter);
  o.detailTextHeight = size("细部点H", o.detailTextHeight);
  // The stake-out page's station and backsight, when typed, are the drawing's control points.
  if (RoadCalcPage* calc = form_.calc())
    for (const auto& [name, box] : {std::pair{"测站", "station"}, std::pair{"后视", "backsight"}}) {
      const auto x = numberIn(calc->box((std::string(box) + "X").c_str())),
                 y = numberIn(calc->box((std::string(box) + "Y").c_str()));
      // Only points with both coordinates readable are added, so a half-typed station or backsight
      // is skipped.
      if (x && y) o.surveyPoints.push_back({name, {*x, *y}});
    }
  return o;
}

// A non-empty path skips the file dialog, and an empty answer from the dialog cancels. The filter
// and extension follow the Word/Excel choice.
bool RoadOutputPage::writeReport(const QString& chosen) {
  const bool excel = reportToExcel();
  QString path = chosen;
  if (path.isEmpty())
    path = form_.app().askExportFileName("批量报表", excel ? "Excel 工作簿 (*.xlsx)" : "Word 文档 (*.docx)",
                                         excel ? "xlsx" : "docx");
  if (path.isEmpty()) return false;
  std::string error;
  // The project's slope type is passed to the writer, and any error text it returns is shown in
  // red.
  if (!writeRoadReport(form_.project().dm, reportChoice(), path.toStdString(),
                       form_.project().options.slopeType, &error)) {
    form_.show({{error, MsgColor::Red}});
    return false;
  }
  form_.show({{"报表已输出到 " + path.toStdString(), MsgColor::Normal}});
  return true;
}

bool RoadOutputPage::writeDrawing(const QString& chosen) {
  QString path = chosen;
  if (path.isEmpty()) path = form_.app().askExportFileName("CAD绘图", "DXF图形交换文件 (*.dxf)", "dxf");
  if (path.isEmpty()) return false;
  bool ok = false;
  // writeRoadDrawing sets ok, and its messages are shown whether or not the write succeeded.
  form_.show(writeRoadDrawing(form_.project(), path.toStdString(), &ok, cadOptions()));
  return ok;
}

// ---------------------------------------------------------------------------------------------
// "线路管理"

RoadRouteList::RoadRouteList(TroadForm& form) : QGroupBox("线路管理"), form_(form) {
  setObjectName("routeList");
  list_ = new QListWidget(this);
  list_->setObjectName("routeFiles");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(list_);
  // Opened after the click is handled: opening lists the folder again, which deletes the item.
  connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    // The path is built while the item still exists; only the path string is captured for the
    // deferred call.
    const QString path = QDir(folder_).filePath(item->text());
    QTimer::singleShot(0, this, [this, path] { form_.openRoute(path); });
  });
  setMaximumWidth(180);
}

// The folder is also passed to the project before listing. An empty folder just clears the list;
// otherwise only *.rd files are listed, sorted by name.
void RoadRouteList::setFolder(const QString& folder) {
  folder_ = folder;
  form_.project().setRdpath(folder.toStdString());
  list_->clear();
  if (folder.isEmpty()) return;
  list_->addItems(QDir(folder).entryList({"*.rd"}, QDir::Files, QDir::Name));
}

// Cancelling the folder dialog returns an empty string and keeps the current folder and list.
void RoadRouteList::mouseDoubleClickEvent(QMouseEvent* e) {
  const QString folder = QFileDialog::getExistingDirectory(this, "请选择线路项目的路径", folder_);
  if (!folder.isEmpty()) setFolder(folder);
  e->accept();
}

}  // namespace orvik::gui
