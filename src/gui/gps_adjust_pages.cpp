// The GPS window's adjustment and result pages: the choice of the adjustment, the residual checks,
// the engine route with robust estimation, the coordinate pages with their conversions and
// distance tables, and the output page. Everything is computed by the core.
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/form_helpers.h"
#include "gui/gps_form.h"
#include "projects/gps/gps_adjust.h"
#include "projects/gps/gps_report.h"
#include "projects/gps/gps_results.h"

namespace orvik::gui {

namespace {

// Sets the tooltip on every call, even for an empty hint.
QPushButton* hintedButton(const QString& text, const char* name, const QString& hint) {
  QPushButton* b = namedButton(text, name);
  b->setToolTip(hint);
  return b;
}

QCheckBox* namedCheck(const QString& text, const char* name, bool on) {
  auto* c = new QCheckBox(text);
  c->setObjectName(name);
  c->setChecked(on);
  return c;
}

QLineEdit* namedEdit(const std::string& text, const char* name, int width = 60) {
  auto* e = new QLineEdit(qs(text));
  e->setObjectName(name);
  e->setMaximumWidth(width);
  return e;
}

}  // namespace

// Every control starts from project_.options. readAdjustControls copies them back before each
// action, so the core always sees what is on screen.
QWidget* TGPSmainForm::buildAdjustPage() {
  GpsOptions& o = project_.options;
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* top = new QHBoxLayout;
  top->addWidget(radioGroup("GPS网平差方式", {"&3维基线平差", "平面&2维基线平差"}, netMethod_, this));
  // netmethod 1 selects the 2-D adjustment (id 1). Any other value selects the 3-D adjustment (id
  // 0).
  check(netMethod_, o.netmethod == 1 ? 1 : 0);
  auto* switches = new QVBoxLayout;
  toGauss_ = namedCheck("转换到高斯平面&G", "toGausCoordinate", o.toGausCoordinate);
  estimate_ = namedCheck("计算缩放与旋转参数&R", "figureScaleResolutionParam", o.figureScaleResolutionParam);
  switches->addWidget(toGauss_);
  switches->addWidget(estimate_);
  top->addLayout(switches);
  auto* run = namedButton("处理", "adjustButton");
  connect(run, &QPushButton::clicked, this, &TGPSmainForm::adjustNet);
  top->addWidget(run);
  top->addStretch();
  layout->addLayout(top);

  auto* checks = new QGroupBox("基线向量改正数检查");
  auto* row = new QHBoxLayout(checks);
  blunderCheck_ = namedCheck("", "blunderCheck", o.blunderCheck);
  blunderCheck_->setToolTip("三维平差后自动检查粗差");
  row->addWidget(blunderCheck_);
  row->addWidget(new QLabel("按"));
  blunderTimes_ = namedEdit(o.maxBlunder, "maxBlunder", 40);
  row->addWidget(blunderTimes_);
  row->addWidget(new QLabel("倍中误差"));
  auto* blunder = namedButton("检查粗差", "blunderButton");
  connect(blunder, &QPushButton::clicked, this, &TGPSmainForm::checkBlunders);
  row->addWidget(blunder);
  auto* compare = hintedButton("比较无约束平差同名基线", "compareFreeButton",
                               "比较约束与无约束平差后同名基线向量改正数较差(限差为2倍中误差)");
  // Reloads the tables but does not mark the project as modified.
  connect(compare, &QPushButton::clicked, this, [this] {
    readAdjustControls();
    show(compareConstrainedWithFree(project_));
    reloadTables();
  });
  row->addWidget(compare);
  row->addStretch();
  layout->addWidget(checks);

  auto* robust = new QGroupBox("稳健估计");
  auto* grid = new QGridLayout(robust);
  steady_ = namedCheck("稳健估计", "steadyAdjust", o.steadyAdjust);
  grid->addWidget(steady_, 0, 0);
  grid->addWidget(new QLabel("粗差阀值"), 0, 1);
  robustK_ = namedEdit(o.blunderTime, "blunderTime");
  grid->addWidget(robustK_, 0, 2);
  grid->addWidget(new QLabel("坐标收敛阀值(mm)"), 0, 3);
  robustLimit_ = namedEdit(o.convergentValue, "convergentValue");
  grid->addWidget(robustLimit_, 0, 4);
  grid->addWidget(new QLabel("方案"), 1, 1);
  robustScheme_ = new QComboBox;
  robustScheme_->setObjectName("blunderMethod");
  robustScheme_->addItems({"等价方差-协方差", "丹麦法", "Huber函数", "IGG方案"});
  // Keeps a stored scheme inside the four listed choices. A stored 7, for example, shows as the
  // last scheme (index 3).
  robustScheme_->setCurrentIndex(std::clamp(o.blunderMethod, 0, 3));
  grid->addWidget(robustScheme_, 1, 2);
  auto* engine = namedButton("平差", "robustButton");
  // Passes the robust-estimation check box straight to the engine and only shows the messages. No
  // table is reloaded here.
  connect(engine, &QPushButton::clicked, this, [this] {
    readAdjustControls();
    show(runGpsEngineAdjustment(project_, steady_->isChecked()));
  });
  grid->addWidget(engine, 1, 4);
  grid->setColumnStretch(5, 1);
  layout->addWidget(robust);
  layout->addStretch();
  return page;
}

// Puts the geocentric table above the conversion and zone controls, and the geodetic table below
// them, in a vertical splitter.
QWidget* TGPSmainForm::buildGeocentricPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* split = new QSplitter(Qt::Vertical);
  split->addWidget(addTable(project_.dm.ADO_XYZ));
  auto* middle = new QWidget;
  auto* buttons = new QHBoxLayout(middle);
  auto* toBLH = hintedButton("→", "toGeodeticButton", "转换到大地经纬坐标");
  auto* toXYZ = hintedButton("←", "toGeocentricButton", "转换为WGS-84地心坐标");
  connect(toBLH, &QPushButton::clicked, this, [this] {
    geocentricToGeodetic(project_.dm, false);
    reloadTables();
    setModified(true);
  });
  connect(toXYZ, &QPushButton::clicked, this, [this] {
    geodeticToGeocentric(project_.dm);
    reloadTables();
    setModified(true);
  });
  buttons->addWidget(toBLH);
  buttons->addWidget(toXYZ);
  auto* zone = new QGroupBox("投影换带:转换到新投影带");
  auto* zl = new QHBoxLayout(zone);
  zl->addWidget(new QLabel("中央经线(dms)"));
  zoneMeridian_ = namedEdit(project_.options.centerlongtitude, "centerlongtitude", 90);
  zl->addWidget(zoneMeridian_);
  zl->addWidget(new QLabel("投影大地高(m)"));
  zoneHeight_ = namedEdit(project_.options.projectHeight, "projectHeight", 70);
  zl->addWidget(zoneHeight_);
  auto* change = namedButton("换带", "zoneButton");
  connect(change, &QPushButton::clicked, this, [this] {
    // The typed meridian and height are stored in the options before the zone change runs, so they
    // are kept whether or not the change succeeds.
    project_.options.centerlongtitude = zoneMeridian_->text().toStdString();
    project_.options.projectHeight = zoneHeight_->text().toStdString();
    show(
        changeProjectionZone(project_.dm, project_.options.centerlongtitude, project_.options.projectHeight));
    reloadTables();
    setModified(true);
  });
  zl->addWidget(change);
  buttons->addWidget(zone);
  buttons->addStretch();
  split->addWidget(middle);
  split->addWidget(addTable(project_.dm.ADO_BLH));
  layout->addWidget(split);
  return page;
}

// Builds either the Gauss page or the plane page. The flag chooses the coordinate table, the pairs
// table and which radio-group member this page fills.
QWidget* TGPSmainForm::distancePage(bool gauss) {
  TGPSDM& dm = project_.dm;
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* split = new QSplitter(Qt::Vertical);
  split->addWidget(addTable(gauss ? dm.ado_gxy : dm.ADO_cxy));
  auto* middle = new QWidget;
  auto* row = new QHBoxLayout(middle);
  if (gauss) {
    auto* toXY = hintedButton("┗>", "toGaussButton", "转换到高斯坐标");
    auto* toBL = hintedButton("<┛", "fromGaussButton", "转换为大地经纬坐标");
    connect(toXY, &QPushButton::clicked, this, [this] {
      geodeticToGauss(project_.dm, false);
      reloadTables();
      setModified(true);
    });
    connect(toBL, &QPushButton::clicked, this, [this] {
      gaussToGeodetic(project_.dm);
      reloadTables();
      setModified(true);
    });
    row->addWidget(toXY);
    row->addWidget(toBL);
  }
  // A reference to the member pointer, so radioGroup stores the new group in gaussErrorKind_ or
  // planeErrorKind_.
  QButtonGroup*& kind = gauss ? gaussErrorKind_ : planeErrorKind_;
  row->addWidget(radioGroup("", {"距离方位误差", "点位相对误差"}, kind, this, 2));
  check(kind, (gauss ? project_.options.gaussRelativeErrors : project_.options.planeRelativeErrors) ? 1 : 0);
  // Stores the chosen error kind in the options before recomputing. Choosing a kind recomputes
  // with precision, while the arrow button recomputes without it.
  auto recompute = [this, gauss](bool withPrecision) {
    bool& relative = gauss ? project_.options.gaussRelativeErrors : project_.options.planeRelativeErrors;
    relative = (gauss ? gaussErrorKind_ : planeErrorKind_)->checkedId() == 1;
    pairDistancesAzimuths(project_.dm, gauss, withPrecision, relative);
    reloadTables();
  };
  connect(kind, &QButtonGroup::idClicked, this, [recompute] { recompute(true); });
  auto* compute = namedButton("→", gauss ? "gaussPairsButton" : "planePairsButton");
  connect(compute, &QPushButton::clicked, this, [recompute] { recompute(false); });
  row->addWidget(compute);
  auto* showFixed = namedCheck("显示起算点", gauss ? "gaussShowFixed" : "planeShowFixed", false);
  Table* pairs = gauss ? &dm.ADO_gDA : &dm.ADO_cDA;
  auto applyFilter = [this, pairs, showFixed] {
    // When unticked, only pairs with a positive derr stay visible. A missing derr counts as 0, so
    // such a row is hidden too.
    if (showFixed->isChecked())
      pairs->clearFilter();
    else
      pairs->setFilter([](const Table& t, std::size_t r) { return t.asFloat(r, "derr").value_or(0) > 0; });
    reloadTables();
  };
  connect(showFixed, &QCheckBox::toggled, this, applyFilter);
  row->addWidget(showFixed);
  row->addStretch();
  split->addWidget(middle);
  split->addWidget(addTable(*pairs));
  split->addWidget(addTable(dm.ADO_angle));
  layout->addWidget(split);
  return page;
}

QWidget* TGPSmainForm::buildOutputPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* form = new QFormLayout;
  networkName_ = namedEdit(project_.options.networkName, "networkName", 300);
  form->addRow("控制网名", networkName_);
  layout->addLayout(form);
  layout->addWidget(radioGroup("输出到", {"Ms Word", "Ms Excel"}, outputTo_, this, 2));
  // Output always starts on id 1, the second choice, whatever was chosen before.
  check(outputTo_, 1);
  auto* boxes = new QGridLayout;
  int i = 0;
  for (const GpsReportSection& s : gpsReportSections()) {
    auto* c = new QCheckBox(s.caption);
    c->setObjectName(QString("report%1").arg(i));
    c->setChecked(s.on);
    reportSections_ << c;
    // Section boxes fill three columns: the box with i = 4 lands in row 1, column 1. Their object
    // names run report0, report1, and so on.
    boxes->addWidget(c, i / 3, i % 3);
    ++i;
  }
  layout->addLayout(boxes);
  auto* out = namedButton("输出", "reportButton");
  connect(out, &QPushButton::clicked, this, &TGPSmainForm::OutReport);
  auto* save = namedButton("保存控制网数据", "netResultButton");
  connect(save, &QPushButton::clicked, this, &TGPSmainForm::saveNetResult);
  auto* row = new QHBoxLayout;
  row->addWidget(out);
  row->addWidget(save);
  row->addStretch();
  layout->addLayout(row);
  layout->addStretch();
  return page;
}

// Reads controls from every page, including the output page and both distance pages, so all pages
// must have been built before any action calls this.
void TGPSmainForm::readAdjustControls() {
  GpsOptions& o = project_.options;
  o.netmethod = netMethod_->checkedId() == 1 ? 1 : 0;
  o.toGausCoordinate = toGauss_->isChecked();
  o.figureScaleResolutionParam = estimate_->isChecked();
  o.blunderCheck = blunderCheck_->isChecked();
  o.maxBlunder = blunderTimes_->text().toStdString();
  o.blunderTime = robustK_->text().toStdString();
  o.convergentValue = robustLimit_->text().toStdString();
  o.blunderMethod = robustScheme_->currentIndex();
  o.steadyAdjust = steady_->isChecked();
  o.networkName = networkName_->text().toStdString();
  o.gaussRelativeErrors = gaussErrorKind_->checkedId() == 1;
  o.planeRelativeErrors = planeErrorKind_->checkedId() == 1;
}

bool TGPSmainForm::adjustNet() {
  readAdjustControls();
  bool ok = false;
  // The core reports success through ok, and that result is also what adjustNet returns.
  show(adjustGpsNetwork(project_, &ok));
  // A network without a geocentric fixed point switched the Gauss conversion off.
  toGauss_->setChecked(project_.options.toGausCoordinate);
  reloadTables();
  setModified(true);
  return ok;
}

void TGPSmainForm::checkBlunders() {
  readAdjustControls();
  const GpsOptions& o = project_.options;
  // The fixed and scale errors come from the stored options rather than from controls on this
  // page. Only maxBlunder has just been read from the screen.
  show(checkVectorBlunders(project_.dm, textToFloat(o.fixedError), textToFloat(o.scaleError),
                           textToFloat(o.maxBlunder)));
  reloadTables();
}

void TGPSmainForm::OutReport() {
  readAdjustControls();
  // The extension follows the output choice: xlsx for id 1 and docx otherwise. A cancelled dialog
  // ends the call.
  const QString f = app_.askSaveFileName(outputTo_->checkedId() == 1 ? "xlsx" : "docx", "输出报告");
  if (f.isEmpty()) return;
  // The network name is filled from the project file name only when it is empty and the option to
  // use the project name is set.
  if (project_.options.networkName.empty() && project_.options.sameProjectName)
    project_.options.networkName = GpsProject::networkNameOf(project_.fileName);
  std::vector<std::string> ticked;
  for (QCheckBox* c : reportSections_)
    if (c->isChecked()) ticked.push_back(c->text().toStdString());
  // Sections are passed by their caption text. With none ticked, nothing is written and no message
  // is shown.
  if (ticked.empty()) return;
  bool ok = false;
  show(writeGpsReport(project_, f.toStdString(), ticked, &ok));
  // The written file is opened only after the core reports success.
  if (ok) app_.openWrittenFile(f);
}

void TGPSmainForm::saveNetResult() {
  readAdjustControls();
  const QString f = app_.askSaveFileName("dat", qs(netResultTitle(project_)));
  if (f.isEmpty()) return;
  std::string error;
  // Only a failure is reported, as one red line. A successful save shows nothing.
  if (!saveGpsNetResult(project_, f.toStdString(), &error)) {
    MsgLines out;
    addMsg(out, error, MsgColor::Red);
    show(out);
  }
}

}  // namespace orvik::gui
