/*
 * Estimates the error at a tunnel breakthrough across four tabs: the position on a centerline, an
 * outside estimate from an adjusted control-network file, the inside traverse design, and an XML
 * report tree. Most steps first call readBoxes to copy every box into the shared settings s_. They
 * then call a core function with s_, road_ and net_, and write results back through text(), which
 * formats each value by its BreakthroughBox kind. The working order is: load the centerline,
 * locate the breakthrough point, load the network and pick portal points, estimate the outside
 * error, split Mq into Mo and Mi, simulate and compute the traverse, estimate precision, and
 * report. The form has no project file of its own.
 */
#include "gui/tunnel_breakthrough_form.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/angles.h"
#include "gui/form_helpers.h"

namespace orvik::gui {

namespace {

QLabel* label(const QString& text) { return new QLabel(text); }

// One grid row each: the caption, then its widget.
void addRows(QGridLayout* g, std::initializer_list<std::pair<QString, QWidget*>> rows, int first = 0) {
  // One grid row per pair, starting at row first: caption in column 0, widget in column 1.
  int r = first;
  for (const auto& [caption, w] : rows) {
    g->addWidget(label(caption), r, 0);
    g->addWidget(w, r++, 1);
  }
}

// Empty or unparsable text gives nullopt. The overload below turns that into its fallback, so
// "abc" with fallback 8.0 reads as 8.0.
std::optional<double> numberIn(const QLineEdit* e) { return parseFloat(e->text().toStdString()); }
double numberIn(const QLineEdit* e, double fallback) { return numberIn(e).value_or(fallback); }
QString text(BreakthroughBox b, double v) { return qs(boxText(b, v)); }
// No value gives an empty string, which clears the box it is written to.
QString text(BreakthroughBox b, const std::optional<double>& v) { return v ? text(b, *v) : QString(); }

}  // namespace

TTTEform::TTTEform(AppServices& app, QWidget* parent)
    : TQuaberForm(app, ProjectType::TunnelBreakthrough, parent) {
  setObjectName("TTTEform");
  setWindowTitle("隧道测量贯通误差预计");
  auto* layout = new QVBoxLayout(this);
  pages_ = new QTabWidget;
  pages_->setObjectName("pages");
  // Each input page scrolls inside a frameless, resizable area. The report page is added as is,
  // since its tree scrolls by itself.
  const auto scrolled = [](QWidget* page) {
    auto* area = new QScrollArea;
    area->setWidget(page);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    return area;
  };
  pages_->addTab(scrolled(buildPositionPage()), "隧道位置");
  pages_->addTab(scrolled(buildOutsidePage()), "洞外估算");
  pages_->addTab(scrolled(buildInsidePage()), "洞内设计");
  pages_->addTab(buildReportPage(), "报告");
  layout->addWidget(pages_);
  status_ = new QLabel;
  status_->setObjectName("statusLabel");
  layout->addWidget(status_);
  resize(1000, 640);
  // Shows the sight distance for the starting width 8, clearance 0.2 and radius 1000 before any
  // edit.
  updateSightDistance();
}

QLineEdit* TTTEform::box(const QString& name, const QString& value, const QString& hint) {
  auto* e = new QLineEdit(value);
  e->setObjectName(name);
  e->setMinimumWidth(90);
  e->setMaximumWidth(160);
  if (!hint.isEmpty()) e->setToolTip(hint);
  return e;
}

QWidget* TTTEform::buildPositionPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);

  auto* road = new QHBoxLayout;
  auto* choose = namedButton("选择中线数据", "roadButton");
  roadLabel_ = new QLabel("没有载入数据");
  roadLabel_->setObjectName("roadLabel");
  road->addWidget(choose);
  road->addWidget(roadLabel_, 1);
  v->addLayout(road);
  connect(choose, &QPushButton::clicked, this, [this] {
    // A cancelled dialog gives an empty name, and nothing is loaded.
    const QString f =
        app_.askOpenFileName("选择中线项目文件(*.rd)用于隧道误差估算:", "线路中线项目 (*.rd *.RD)");
    if (!f.isEmpty()) loadRoad(f);
  });

  auto* where = new QGroupBox("隧道位置");
  auto* g = new QGridLayout(where);
  entranceK_ = box("entranceChainage");
  exitK_ = box("exitChainage");
  breakthroughK_ = box("breakthroughChainage");
  addRows(g, {{"进口里程", entranceK_}, {"出口里程", exitK_}, {"贯通点里程", breakthroughK_}});
  auto* query = namedButton("查询", "locateButton", "自动查询贯通点坐标和贯通面方位");
  g->addWidget(query, 2, 2);
  connect(query, &QPushButton::clicked, this, [this] { locate(); });
  gx_ = box("breakthroughX");
  gy_ = box("breakthroughY");
  planeAzimuth_ = box("planeAzimuth");
  g->addWidget(label("贯通点坐标："), 3, 0);
  g->addWidget(label("X"), 3, 1, Qt::AlignRight);
  g->addWidget(gx_, 3, 2);
  g->addWidget(label("Y"), 3, 3, Qt::AlignRight);
  g->addWidget(gy_, 3, 4);
  g->addWidget(label("贯通面方位(dd.mmss)："), 4, 0);
  g->addWidget(planeAzimuth_, 4, 1);
  entranceLength_ = box("entranceLength");
  exitLength_ = box("exitLength");
  totalLength_ = box("totalLength");
  g->addWidget(label("进口"), 5, 0);
  g->addWidget(label("到贯通面长度"), 5, 1, Qt::AlignRight);
  g->addWidget(entranceLength_, 5, 2);
  g->addWidget(label("出口"), 6, 0);
  g->addWidget(label("到贯通面长度"), 6, 1, Qt::AlignRight);
  g->addWidget(exitLength_, 6, 2);
  g->addWidget(label("贯通总长度"), 7, 1, Qt::AlignRight);
  g->addWidget(totalLength_, 7, 2);
  v->addWidget(where);

  auto* structure = new QGroupBox("隧道结构");
  auto* s = new QGridLayout(structure);
  width_ = box("tunnelWidth", "8");
  clearance_ = box("wallClearance", "0.2");
  radius_ = box("curveRadius", "1000");
  sight_ = new QLabel;
  sight_->setObjectName("sightLabel");
  addRows(s, {{"隧道宽度", width_},
              {"测量视线侧离隧道壁最小", clearance_},
              {"曲线半径", radius_},
              {"洞内曲线最大通视距离(m):", sight_}});
  // Editing any of the three boxes recomputes the sight distance at once.
  for (QLineEdit* e : {width_, clearance_, radius_})
    connect(e, &QLineEdit::textChanged, this, [this] { updateSightDistance(); });
  v->addWidget(structure);
  v->addStretch();
  return page;
}

QWidget* TTTEform::buildOutsidePage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  auto* net = new QHBoxLayout;
  auto* get = namedButton("获取&Q", "networkButton", "导入“保存平差数据”文件");
  netLabel_ = new QLabel;
  netLabel_->setObjectName("networkLabel");
  net->addWidget(get);
  net->addWidget(netLabel_, 1);
  v->addLayout(net);
  connect(get, &QPushButton::clicked, this, [this] {
    const QString f =
        app_.askOpenFileName("选择控制网平差结果数据", "控制网平差结果数据 (*.dat *.DAT);;所有文件 (*)");
    if (!f.isEmpty()) loadNetwork(f);
  });

  auto* sides = new QHBoxLayout;
  // Builds one portal group. Its object names start with "entrance" or "exit", and a change in
  // either combo recomputes that side only.
  const auto side = [&](SideBoxes& b, bool entrance) {
    const QString prefix = entrance ? "进口" : "出口";
    auto* group = new QGroupBox(prefix);
    auto* g = new QGridLayout(group);
    const QString key = entrance ? "entrance" : "exit";
    b.point = new QComboBox;
    b.point->setObjectName(key + "Point");
    b.backsight = new QComboBox;
    b.backsight->setObjectName(key + "Backsight");
    const QString hint = "自动查询，近似估算可以修改";
    b.distance = box(key + "Distance", {}, hint);
    b.azimuth = box(key + "Azimuth", {}, hint);
    b.backsightLength = box(key + "BacksightLength", {}, hint);
    b.azimuthError = box(key + "AzimuthError", {}, hint);
    b.adopted = box(key + "Adopted", "1.0");
    addRows(g, {{prefix + "进洞点：", b.point},
                {prefix + "后视：", b.backsight},
                {"到贯通点距离(m):", b.distance},
                {"后视方位(d.ms):", b.azimuth},
                {"后视长度(m):", b.backsightLength},
                {"方位误差(″)", b.azimuthError},
                {"取用值(“)：", b.adopted}});
    for (QComboBox* c : {b.point, b.backsight})
      connect(c, &QComboBox::currentIndexChanged, this, [this, entrance] { portalChanged(entrance); });
    sides->addWidget(group);
  };
  side(entrance_, true);
  side(exit_, false);
  v->addLayout(sides);

  auto* estimate = new QGroupBox("洞外误差估算");
  auto* e = new QGridLayout(estimate);
  e->addWidget(
      radioGroup("估算方法", {"近似：按坐标、方位误差", "严密：按贯通路线点的坐标协方差"}, method_, this), 0,
      0, 3, 1);
  method_->button(0)->setObjectName("approximateMethod");
  method_->button(1)->setObjectName("rigorousMethod");
  m0_ = box("coordinateError", "20");
  e->addWidget(label("洞外测量坐标误差取值(mm)"), 0, 1);
  e->addWidget(m0_, 0, 2);
  lateral_ = box("lateralMy");
  longitudinal_ = box("longitudinalMx");
  e->addWidget(label("横向My"), 1, 1);
  e->addWidget(lateral_, 1, 2);
  e->addWidget(label("纵向Mx"), 2, 1);
  e->addWidget(longitudinal_, 2, 2);
  auto* run = namedButton("计算", "outerButton");
  e->addWidget(run, 0, 3, Qt::AlignLeft);
  e->setColumnStretch(4, 1);
  connect(run, &QPushButton::clicked, this, [this] { estimateOuter(); });
  // A click's button id becomes the OuterMethod: button 0 is the approximate method, button 1 the
  // rigorous one.
  connect(method_, &QButtonGroup::idClicked, this, [this](int id) { setMethod(OuterMethod(id)); });
  check(method_, 0);
  // Called directly so the longitudinal box starts disabled, since the idClicked handler runs only
  // on a click.
  setMethod(OuterMethod::approximate);
  v->addWidget(estimate);
  v->addStretch();
  return page;
}

QWidget* TTTEform::buildInsidePage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  auto* top = new QHBoxLayout;

  auto* allocation = new QGroupBox("横向贯通误差分配(mm)");
  auto* a = new QGridLayout(allocation);
  total_ = box("totalMq", "65");
  outerUsed_ = box("outerMo");
  inner_ = box("innerMi", {}, "根据需要可以修改");
  addRows(a, {{"总误差Mq", total_}, {"洞外使用值Mo", outerUsed_}, {"洞内剩余值Mi", inner_}});
  auto* take = namedButton("取", "takeButton", "取用洞外估算结果");
  a->addWidget(take, 1, 2);
  auto* calc = namedButton("算", "remainderButton", "从总贯通误差中扣除洞外误差");
  a->addWidget(calc, 2, 2);
  connect(take, &QPushButton::clicked, this, [this] { takeOuterEstimate(); });
  connect(calc, &QPushButton::clicked, this, [this] { computeInnerRemainder(); });
  // textEdited fires only on typing, not on setText, so takeOuterEstimate calls the remainder
  // itself.
  connect(outerUsed_, &QLineEdit::textEdited, this, [this] { computeInnerRemainder(); });
  top->addWidget(allocation);

  auto* lengths = new QGroupBox("导线边长度");
  auto* l = new QGridLayout(lengths);
  straight_ = box("straightSide", "400");
  curve_ = box("curveSide", "300");
  addRows(l, {{"直线段", straight_}, {"曲线段", curve_}});
  l->addWidget(label("最长距离<600m"), 2, 0, 1, 2);
  auto* sim = namedButton("模拟导线", "simulateButton", "模拟洞内导线数据（从进口测点～贯通面～出口测点）");
  l->addWidget(sim, 0, 2);
  connect(sim, &QPushButton::clicked, this, [this] { simulate(); });
  top->addWidget(lengths);

  auto* design = new QGroupBox("精度设计");
  auto* d = new QGridLayout(design);
  denominator_ = box("distanceDenominator", "20000");
  single_ = box("singlePrecision");
  double_ = box("doublePrecision");
  adopted_ = box("adoptedPrecision");
  addRows(d, {{"采用测距精度(1/K):", denominator_},
              {"测角精度(″)", single_},
              {"采用双导线的精度(″)", double_},
              {"采用精度值(″)", adopted_}});
  auto* est = namedButton("估算", "precisionButton", "洞内测量精度设计");
  d->addWidget(est, 0, 2);
  connect(est, &QPushButton::clicked, this, [this] { estimatePrecision(); });
  top->addWidget(design);
  v->addLayout(top);

  auto* group = new QGroupBox("洞内导线");
  auto* t = new QVBoxLayout(group);
  // Six columns, matching the six cells showTraverse writes per row.
  traverse_ = new QTableWidget(0, 6);
  traverse_->setObjectName("ADO_GT");
  traverse_->verticalHeader()->hide();
  traverse_->setMinimumHeight(220);
  t->addWidget(traverse_);
  auto* row = new QHBoxLayout;
  row->addWidget(
      radioGroup("计算内容", {"计算到贯通面投影、距离", "计算导线(左)角度、距离"}, computation_, this, 2));
  computation_->button(0)->setObjectName("projectionComputation");
  computation_->button(1)->setObjectName("angleComputation");
  check(computation_, 0);
  auto* compute =
      namedButton("计算", "factorsButton", "表格计算（洞内导线影响参数或洞内单导线点间的距离角度）");
  row->addWidget(compute);
  connect(compute, &QPushButton::clicked, this, [this] { computeFactors(); });
  // Switching the mode only relabels the table and reformats its cells; nothing is recomputed
  // until "计算".
  connect(computation_, &QButtonGroup::idClicked, this, [this](int id) {
    s_.computation = TraverseComputation(id);
    showTraverse();
  });
  auto* factors = new QGroupBox("导线影响参数");
  auto* f = new QGridLayout(factors);
  sumRx_ = box("sumRx");
  sumDy_ = box("sumDy");
  f->addWidget(label("∑Rx"), 0, 0);
  f->addWidget(sumRx_, 0, 1);
  f->addWidget(label("∑dy"), 0, 2);
  f->addWidget(sumDy_, 0, 3);
  row->addWidget(factors);
  t->addLayout(row);
  v->addWidget(group, 1);
  // Sets the column captions on the empty table at start-up.
  showTraverse();
  return page;
}

QWidget* TTTEform::buildReportPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  auto* row = new QHBoxLayout;
  row->addWidget(label("隧道名称"));
  tunnelName_ = box("tunnelName");
  tunnelName_->setMaximumWidth(300);
  row->addWidget(tunnelName_);
  auto* report = namedButton("报告", "reportButton");
  auto* save = namedButton("保存XML结果", "saveXmlButton");
  row->addWidget(report);
  row->addWidget(save);
  row->addStretch();
  v->addLayout(row);
  tree_ = new QTreeWidget;
  tree_->setObjectName("reportTree");
  tree_->setHeaderLabels({"元素", "值"});
  tree_->setColumnWidth(0, 360);
  v->addWidget(tree_, 1);
  connect(report, &QPushButton::clicked, this, [this] {
    const QString f = app_.askExportFileName("选择一个文件名", "XML文件 (*.xml)", "xml");
    // A cancelled dialog still builds and shows the tree; only the save is skipped.
    buildReport(f);
  });
  connect(save, &QPushButton::clicked, this, [this] {
    const QString f = app_.askExportFileName("选择一个文件名", "XML文件 (*.xml)", "xml");
    if (!f.isEmpty()) saveTree(f);
  });
  return page;
}

// ---------------------------------------------------------------------------------------------

void TTTEform::message(const QString& text, bool red) {
  // The flag picks red or black and is also passed to showinfo as its third argument.
  status_->setText(text);
  app_.showinfo({text}, red ? Qt::red : Qt::black, red);
}

bool TTTEform::loadRoad(const QString& fname) {
  MsgLines out;
  const bool ok = road_.loadRoadProject(fname.toStdString(), out);
  // The messages from loading are shown only on failure.
  if (!ok) showLines(app_, out);
  // A failed load clears the recorded centerline file name.
  s_.roadFile = ok ? fname.toStdString() : std::string();
  roadLabel_->setText(ok ? "中线数据：" + QFileInfo(fname).fileName() : "没有载入数据");
  return ok;
}

bool TTTEform::loadNetwork(const QString& fname) {
  std::string error;
  auto net = ControlNetworkFile::open(fname.toStdString(), &error);
  // A failed open keeps the previous network and its point lists.
  if (!net) {
    // The point lists stay as they were.
    netLabel_->setText(kNetworkReadFailed);
    message(qs(error));
    return false;
  }
  net_ = std::move(net);
  s_.networkFile = fname.toStdString();
  netLabel_->setText("网形数据：" + QFileInfo(fname).fileName());
  // The leading empty entry lets a combo hold no point. An empty choice leaves side.point empty,
  // so portalChanged stops early.
  QStringList names{""};
  for (const std::string& n : net_->names()) names << qs(n);
  for (SideBoxes* b : {&entrance_, &exit_})
    for (QComboBox* c : {b->point, b->backsight}) {
      // Quiet while refilling, so clearing the list does not run portalChanged on a half-built
      // list.
      const QSignalBlocker quiet(c);
      c->clear();
      c->addItems(names);
    }
  return true;
}

void TTTEform::readBoxes() {
  // Pulls every box into s_. Unparsable numbers fall back to the same defaults as the boxes'
  // initial texts, or stay empty where the setting is optional.
  s_.entranceChainage = entranceK_->text().trimmed().toStdString();
  s_.exitChainage = exitK_->text().trimmed().toStdString();
  s_.breakthroughChainage = breakthroughK_->text().trimmed().toStdString();
  if (s_.position) {
    // G and α as the user left them.
    s_.position->point = {numberIn(gx_, s_.position->point.x), numberIn(gy_, s_.position->point.y)};
    if (const auto a = numberIn(planeAzimuth_)) s_.position->planeAzimuth = dmsToRad(*a);
  }
  s_.tunnelWidth = numberIn(width_, 8.0);
  s_.wallClearance = numberIn(clearance_, 0.2);
  s_.curveRadius = numberIn(radius_, 1000.0);
  for (auto [side, b] : {std::pair{&s_.entrance, &entrance_}, std::pair{&s_.exit, &exit_}}) {
    side->point = b->point->currentText().toStdString();
    side->backsight = b->backsight->currentText().toStdString();
    side->distanceToBreakthrough = numberIn(b->distance, 0.0);
    // The d.ms azimuth becomes radians. An empty box counts as 0.
    side->azimuthToBreakthrough = dmsToRad(numberIn(b->azimuth, 0.0));
    side->backsightLength = numberIn(b->backsightLength, 0.0);
    side->azimuthErrorSec = numberIn(b->azimuthError, 0.0);
    side->adoptedAzimuthErrorSec = numberIn(b->adopted, 1.0);
  }
  // checkedId is -1 when no button is checked; clamping makes that the first method.
  s_.method = OuterMethod(std::max(0, method_->checkedId()));
  s_.coordinateErrorMm = numberIn(m0_, 20.0);
  s_.totalMm = numberIn(total_, 65.0);
  s_.outerUsedMm = numberIn(outerUsed_);
  s_.innerMm = numberIn(inner_);
  s_.sides = {numberIn(straight_, 400.0), numberIn(curve_, 300.0)};
  s_.computation = TraverseComputation(std::max(0, computation_->checkedId()));
  s_.distanceDenominator = numberIn(denominator_, 20000.0);
  s_.adoptedPrecisionSec = numberIn(adopted_);
  s_.tunnelName = tunnelName_->text().toStdString();
  // Done last, so the traverse names and coordinates the user edited also reach s_.
  readTraverse();
}

bool TTTEform::locate() {
  readBoxes();
  MsgLines out;
  // Uses the three chainage strings. On failure the messages are shown and s_.position stays as it
  // was.
  const auto p =
      locateBreakthrough(road_, s_.entranceChainage, s_.exitChainage, s_.breakthroughChainage, out);
  if (!p) {
    showLines(app_, out);
    return false;
  }
  s_.position = p;
  showPosition();
  // Both portals are refilled, since their distance and azimuth to the breakthrough point depend
  // on the new position.
  portalChanged(true);
  portalChanged(false);
  return true;
}

void TTTEform::showPosition() {
  // Requires s_.position; it is called only after a successful locate.
  const TunnelPosition& p = *s_.position;
  gx_->setText(text(BreakthroughBox::coordinate, p.point.x));
  gy_->setText(text(BreakthroughBox::coordinate, p.point.y));
  planeAzimuth_->setText(text(BreakthroughBox::planeAzimuth, p.planeAzimuth));
  entranceLength_->setText(text(BreakthroughBox::tunnelLength, p.entranceLength));
  exitLength_->setText(text(BreakthroughBox::tunnelLength, p.exitLength));
  totalLength_->setText(text(BreakthroughBox::tunnelLength, p.totalLength));
}

void TTTEform::updateSightDistance() {
  // Unparsable boxes count as 0 here, so the label follows partial typing.
  s_.sightDistance =
      maxSightOnCurve(numberIn(width_, 0.0), numberIn(clearance_, 0.0), numberIn(radius_, 0.0));
  sight_->setText(text(BreakthroughBox::sightDistance, s_.sightDistance));
}

void TTTEform::portalChanged(bool entrance) {
  // Does nothing before a network is loaded or while the side has no point chosen.
  if (!net_) return;
  readBoxes();
  PortalSide& side = entrance ? s_.entrance : s_.exit;
  if (side.point.empty()) return;
  std::string error;
  // The position may be absent. showPortal then fills distance and azimuth only with a position,
  // and the backsight boxes only when a backsight is chosen.
  if (!fillPortal(side, *net_, s_.position, &error)) {
    message(qs(error));
    return;
  }
  showPortal(entrance);
}

void TTTEform::showPortal(bool entrance) {
  const PortalSide& side = entrance ? s_.entrance : s_.exit;
  const SideBoxes& b = entrance ? entrance_ : exit_;
  if (s_.position) {
    b.distance->setText(text(BreakthroughBox::portalDistance, side.distanceToBreakthrough));
    b.azimuth->setText(text(BreakthroughBox::portalAzimuth, side.azimuthToBreakthrough));
  }
  if (!side.backsight.empty()) {
    b.backsightLength->setText(text(BreakthroughBox::backsightLength, side.backsightLength));
    b.azimuthError->setText(text(BreakthroughBox::azimuthError, side.azimuthErrorSec));
  }
}

void TTTEform::setMethod(OuterMethod m) {
  s_.method = m;
  // Mx is editable only for the rigorous method. Choosing the approximate method also clears it.
  longitudinal_->setEnabled(m == OuterMethod::rigorous);
  if (m == OuterMethod::approximate) longitudinal_->clear();
}

bool TTTEform::estimateOuter() {
  readBoxes();
  std::string error;
  // Without a network, nullptr is passed and the core decides whether it can estimate.
  if (!estimateOuterError(s_, net_ ? &*net_ : nullptr, &error)) {
    message(qs(error));
    return false;
  }
  const BreakthroughBox b =
      s_.method == OuterMethod::rigorous ? BreakthroughBox::rigorousError : BreakthroughBox::approximateError;
  lateral_->setText(text(b, s_.lateralMm));
  longitudinal_->setText(text(b, s_.longitudinalMm));
  return true;
}

void TTTEform::takeOuterEstimate() {
  // Only a parseable My is taken. Otherwise Mo and Mi stay as they are.
  if (const auto my = numberIn(lateral_)) {
    outerUsed_->setText(text(BreakthroughBox::allocation, *my));
    computeInnerRemainder();
  }
}

void TTTEform::computeInnerRemainder() {
  const auto mo = numberIn(outerUsed_);
  const auto mi = mo ? innerRemainder(numberIn(total_, 65.0), *mo) : std::nullopt;
  // Mo beyond Mq leaves no real Mi: the box stays empty.
  inner_->setText(text(BreakthroughBox::allocation, mi));
  // Kept in s_ at once, so an empty Mi also clears the stored remainder.
  s_.innerMm = mi;
}

bool TTTEform::simulate() {
  readBoxes();
  // Without a position, locate is tried first, and its failure stops the simulation.
  if (!s_.position && !locate()) return false;
  const auto portal = [&](const PortalSide& side) {
    // A portal name missing from the network gives default coordinates.
    const auto i = net_ && !side.point.empty() ? net_->find(side.point) : std::nullopt;
    return i ? net_->coordinates(*i) : coor_2{};
  };
  // Both portal points must come from a loaded network.
  if (!net_ || s_.entrance.point.empty() || s_.exit.point.empty()) {
    message("模拟导线需要控制网中的进口进洞点和出口进洞点");
    return false;
  }
  MsgLines out;
  const auto rows = simulateTraverse(road_, *s_.position, s_.sides, s_.entrance.point, portal(s_.entrance),
                                     s_.exit.point, portal(s_.exit), out);
  if (!rows) {
    showLines(app_, out);
    return false;
  }
  // The simulated rows replace the whole traverse, discarding earlier edits.
  s_.traverse = *rows;
  showTraverse();
  return true;
}

void TTTEform::showTraverse() {
  // The last two captions and cells depend on the computation mode.
  const auto [l, d] = traverseColumnCaptions(s_.computation);
  traverse_->setHorizontalHeaderLabels({"序", "点名", "X", "Y", qs(l), qs(d)});
  traverse_->setRowCount(int(s_.traverse.size()));
  for (int r = 0; r < int(s_.traverse.size()); ++r) {
    const TraverseRow& row = s_.traverse[std::size_t(r)];
    const auto [lc, dc] = traverseCells(row, s_.computation);
    const QString cells[] = {QString::number(row.num), qs(row.name), qs(fmtFixed(row.x, 4)),
                             qs(fmtFixed(row.y, 4)),   qs(lc),       qs(dc)};
    // setItem replaces each previous item, so refilling does not stack cells.
    for (int c = 0; c < 6; ++c) traverse_->setItem(r, c, new QTableWidgetItem(cells[c]));
  }
  traverse_->resizeColumnsToContents();
}

void TTTEform::readTraverse() {
  // Names and coordinates as the user may have edited them.
  for (int r = 0; r < traverse_->rowCount() && r < int(s_.traverse.size()); ++r) {
    TraverseRow& row = s_.traverse[std::size_t(r)];
    const auto cell = [&](int c) {
      return traverse_->item(r, c) ? traverse_->item(r, c)->text() : QString();
    };
    row.name = cell(1).trimmed().toStdString();
    if (const auto x = parseFloat(cell(2).toStdString())) row.x = *x;
    if (const auto y = parseFloat(cell(3).toStdString())) row.y = *y;
  }
}

void TTTEform::computeFactors() {
  readBoxes();
  // Needs a position and a simulated traverse.
  if (!s_.position || s_.traverse.empty()) {
    message("请先模拟导线");
    return;
  }
  const TraverseSums sums =
      traverseFactors(s_.traverse, s_.computation, s_.position->point, s_.position->planeAzimuth);
  // Only the projection mode produces ∑Rx and ∑dy. The angle mode just refreshes the table with
  // its angles and distances.
  if (s_.computation == TraverseComputation::projection) {
    s_.sums = sums;
    sumRx_->setText(text(BreakthroughBox::traverseSum, sums.sumRx2));
    sumDy_->setText(text(BreakthroughBox::traverseSum, sums.sumDy2));
  }
  showTraverse();
}

bool TTTEform::estimatePrecision() {
  readBoxes();
  // The sums come from the boxes, so hand-edited values count. Empty boxes count as 0.
  TraverseSums sums{numberIn(sumRx_, 0.0), numberIn(sumDy_, 0.0)};
  std::string error;
  const auto p =
      s_.innerMm ? requiredAnglePrecision(*s_.innerMm, s_.distanceDenominator, sums, &error) : std::nullopt;
  if (!p) {
    message(s_.innerMm ? qs(error) : QString("请先算出洞内剩余值Mi"));
    return false;
  }
  s_.sums = sums;
  s_.precision = p;
  single_->setText(text(BreakthroughBox::anglePrecision, p->singleSec));
  double_->setText(text(BreakthroughBox::anglePrecision, p->doubleSec));
  // Filled only when empty, so an adopted value the user typed survives a re-estimate.
  if (adopted_->text().trimmed().isEmpty())
    adopted_->setText(text(BreakthroughBox::anglePrecision, p->singleSec));
  return true;
}

// ---------------------------------------------------------------------------------------------

namespace {
// Each node becomes one editable item: column 0 holds the name followed by k="v" for each
// attribute, column 1 holds the text. Children nest recursively.
void addItems(QTreeWidgetItem* parent, const XmlNode& n) {
  auto* item = new QTreeWidgetItem(parent);
  QString name = qs(n.name);
  for (const auto& [k, v] : n.attributes) name += " " + qs(k) + "=\"" + qs(v) + "\"";
  item->setText(0, name);
  item->setText(1, qs(n.text));
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  for (const XmlNode& c : n.children) addItems(item, c);
}
}  // namespace

bool TTTEform::buildReport(const QString& fname) {
  readBoxes();
  const XmlNode root = breakthroughReport(s_, net_ ? &*net_ : nullptr);
  tree_->clear();
  addItems(tree_->invisibleRootItem(), root);
  tree_->expandAll();
  pages_->setCurrentIndex(reportPage);
  return fname.isEmpty() || saveTree(fname);
}

XmlNode TTTEform::treeToNode(const QTreeWidgetItem* item) const {
  XmlNode n;
  // "name k="v" …" as the tree shows it.
  const QString head = item->text(0).trimmed();
  const int space = head.indexOf(' ');
  n.name = (space < 0 ? head : head.left(space)).toStdString();
  QString rest = space < 0 ? QString() : head.mid(space + 1);
  while (!rest.trimmed().isEmpty()) {
    const int eq = rest.indexOf("=\"");
    const int close = eq < 0 ? -1 : rest.indexOf('"', eq + 2);
    // An attribute without its closing quote ends the parse, and the rest of the caption is
    // dropped.
    if (close < 0) break;
    n.attributes.emplace_back(rest.left(eq).trimmed().toStdString(),
                              rest.mid(eq + 2, close - eq - 2).toStdString());
    rest = rest.mid(close + 1);
  }
  n.text = item->text(1).toStdString();
  for (int i = 0; i < item->childCount(); ++i) n.children.push_back(treeToNode(item->child(i)));
  return n;
}

bool TTTEform::saveTree(const QString& fname) {
  // Only the first top-level item is written, as the report root.
  if (tree_->topLevelItemCount() == 0) {
    message("请先生成报告");
    return false;
  }
  std::string error;
  if (!saveXmlReport(fname.toStdString(), treeToNode(tree_->topLevelItem(0)), &error)) {
    message(fname + ": " + qs(error));
    return false;
  }
  message("报告: " + fname, false);
  return true;
}

void TTTEform::initialForm(const QString&) {
  // The base setup runs with no file name, then the window title is set again.
  TQuaberForm::initialForm(QString());
  setWindowTitle("隧道测量贯通误差预计");
}

// The form has no file format, so save and both opens report failure.
bool TTTEform::saveContent(const QString&) { return false; }
bool TTTEform::openPrjFile(const QString&) { return false; }
bool TTTEform::openTxtFile(const QStringList&) { return false; }

}  // namespace orvik::gui
