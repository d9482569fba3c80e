// The plane window's page "CPIII网": the tolerance check of an adjusted CPIII network and the
// comparison of neighbouring free stations. The core computes; the page keeps the tolerances in
// the window's options and shows ADO_Cp3.
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

#include "gui/form_helpers.h"
#include "gui/plane_form.h"
#include "gui/table_view.h"
#include "projects/plane/cpiii_checks.h"

namespace orvik::gui {

namespace {

// Runs `action` when the mouse enters the watched widget.
class HoverAction : public QObject {
 public:
  // The filter object is owned by parent and deleted with it.
  HoverAction(QObject* parent, std::function<void()> action) : QObject(parent), action_(std::move(action)) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    // Fires on entering and on every mouse move, so action must be cheap when there is nothing to
    // do. The event is passed on and never consumed.
    if (e->type() == QEvent::Enter || e->type() == QEvent::MouseMove) action_();
    return QObject::eventFilter(watched, e);
  }

 private:
  std::function<void()> action_;
};

// Spin box for a tolerance: 0.01 to high, with two decimals. Qt clamps values set outside that
// range.
QDoubleSpinBox* limitBox(const char* name, double high) {
  auto* b = new QDoubleSpinBox;
  b->setObjectName(name);
  b->setRange(0.01, high);
  b->setDecimals(2);
  return b;
}

const QString kDirectionCaption = QStringLiteral("方向改正数(\")");

}  // namespace

QWidget* Tpmainform::buildCpiiiPage() {
  auto* page = new QWidget;
  page->setObjectName("cpiiiPage");
  auto* l = new QHBoxLayout(page);
  // The grid shows ADO_Cp3 and takes the free space (stretch 1) beside the two fixed-width panels.
  TableView* grid = addTable(project_.dm.ADO_Cp3);
  grid->setObjectName("cpiiiGrid");
  l->addWidget(grid, 1);

  // The controls are kept in cpiii_ so that the option transfers below and the slots can reach
  // them after this function returns.
  CpiiiControls& c = cpiii_;
  c.pointError = limitBox("cpiiiPointError", 1000);
  c.relativeError = limitBox("cpiiiRelativeError", 1000);
  // Direction limits allow up to 3600, the others up to 1000.
  c.direction = limitBox("cpiiiDirectionLimit", 3600);
  c.distance = limitBox("cpiiiDistanceLimit", 1000);
  c.knownDirection = limitBox("cpiiiKnownDirectionLimit", 3600);
  c.knownDistance = limitBox("cpiiiKnownDistanceLimit", 1000);
  c.freeDirection = limitBox("cpiiiFreeDirectionLimit", 3600);
  c.freeDistance = limitBox("cpiiiFreeDistanceLimit", 1000);
  c.prefix = new QLineEdit;
  c.prefix->setObjectName("cpiiiKnownPrefix");
  c.stationLimit = limitBox("cpiiiStationLimit", 1000);

  // Builds a group of two rows, direction correction and then distance correction; it is used
  // three times below.
  auto corrections = [](const QString& title, QDoubleSpinBox* direction, QDoubleSpinBox* distance) {
    auto* g = new QGroupBox(title);
    auto* gl = new QGridLayout(g);
    gl->setVerticalSpacing(2);
    gl->addWidget(new QLabel(kDirectionCaption), 0, 0);
    gl->addWidget(direction, 0, 1);
    gl->addWidget(new QLabel("距离改正数(mm)"), 1, 0);
    gl->addWidget(distance, 1, 1);
    return g;
  };
  auto* limits = new QGroupBox("CPIII网内业限差检查参数");
  auto* ll = new QVBoxLayout(limits);
  ll->setSpacing(4);
  auto* constrained = new QGroupBox("约束平差");
  auto* cl = new QGridLayout(constrained);
  cl->setVerticalSpacing(2);
  cl->addWidget(new QLabel("点位精度(mm)"), 0, 0);
  cl->addWidget(c.pointError, 0, 1);
  cl->addWidget(new QLabel("相邻点间相对精度(mm)"), 1, 0);
  cl->addWidget(c.relativeError, 1, 1);
  cl->addWidget(corrections("与CPIII联测边", c.direction, c.distance), 2, 0, 1, 2);
  cl->addWidget(corrections("与CPI、CPII联测边", c.knownDirection, c.knownDistance), 3, 0, 1, 2);
  ll->addWidget(constrained);
  ll->addWidget(corrections("最小约束平差", c.freeDirection, c.freeDistance));
  auto* names = new QGroupBox("点名定义");
  auto* nl = new QHBoxLayout(names);
  nl->addWidget(new QLabel("已知控制点前缀"));
  nl->addWidget(c.prefix, 1);
  ll->addWidget(names);
  QPushButton* check = button("检查", "cpiiiCheck");
  ll->addWidget(check);
  ll->addStretch(1);

  auto* stations = new QGroupBox("比较相邻测站");
  auto* sl = new QVBoxLayout(stations);
  QPushButton* reset = button("重置测站", "resetStations");
  c.stations = new QListWidget;
  c.stations->setObjectName("cpiiiStations");
  c.stations->setToolTip("双击测站，依次填入两个测站框");
  c.first = new QLineEdit;
  c.first->setObjectName("stationA");
  c.second = new QLineEdit;
  c.second->setObjectName("stationB");
  QPushButton* compare = button("比较相邻测站", "compareStations");
  // Its state is read each time compare is clicked.
  auto* all = new QCheckBox("全部相邻测站");
  all->setObjectName("allStations");
  sl->addWidget(reset);
  sl->addWidget(c.stations, 1);
  sl->addWidget(c.first);
  sl->addWidget(c.second);
  auto* limitRow = new QHBoxLayout;
  limitRow->addWidget(new QLabel("限差(mm):"));
  limitRow->addWidget(c.stationLimit, 1);
  sl->addLayout(limitRow);
  sl->addWidget(all);
  sl->addWidget(compare);

  // The tolerances and the stations side by side, so that both fit a laptop screen.
  limits->setMaximumWidth(330);
  stations->setMaximumWidth(200);
  l->addWidget(limits);
  l->addWidget(stations);
  // Loads the saved tolerances only once the boxes exist. Both transfers do nothing while
  // pointError is null, so a call before the boxes are created would leave them at their defaults.
  cpiiiOptionsToControls(project_.options);

  // The options are taken at click time through optionsFromControls, and the resulting messages
  // are shown.
  connect(check, &QPushButton::clicked, this,
          [this] { show(checkCpiiiTolerances(project_.dm, optionsFromControls())); });
  // Reset replaces the list with the stations that cpiiiStations finds in ADO_Raw.
  connect(reset, &QPushButton::clicked, this, [this] {
    cpiii_.stations->clear();
    cpiii_.stations->addItems(toQt(cpiiiStations(project_.dm.ADO_Raw)));
  });
  // Without mouse tracking, the viewport gets MouseMove only while a button is held.
  c.stations->viewport()->setMouseTracking(true);
  c.stations->viewport()->installEventFilter(new HoverAction(c.stations, [this] {
    // The list is filled from the scan only while it is empty, so a list filled by reset or by an
    // earlier hover is not scanned again.
    if (cpiii_.stations->count() > 0) return;
    MsgLines out;
    const TStringList points = scannedPointNames(project_.dm, editorLines(), optionsFromControls(), out);
    // Scan messages are shown only when there are any; the names found are appended either way.
    if (!out.empty()) show(out);
    cpiii_.stations->addItems(toQt(points));
  }));
  connect(c.stations, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    // pair decides which box the double-clicked name goes to, and both boxes are refreshed from
    // it.
    cpiii_.pair.pick(item->text().toStdString());
    cpiii_.first->setText(qs(cpiii_.pair.first));
    cpiii_.second->setText(qs(cpiii_.pair.second));
    // The box filled last is shown right-aligned.
    cpiii_.first->setAlignment(cpiii_.pair.secondFilledLast ? Qt::AlignLeft : Qt::AlignRight);
    cpiii_.second->setAlignment(cpiii_.pair.secondFilledLast ? Qt::AlignRight : Qt::AlignLeft);
  });
  connect(compare, &QPushButton::clicked, this, [this, all, grid] {
    TStringList list;
    // Every station in the list is passed in list order, along with the check box, the two trimmed
    // names and the limit.
    for (int i = 0; i < cpiii_.stations->count(); ++i)
      list.push_back(cpiii_.stations->item(i)->text().toStdString());
    show(compareNeighbourStations(
        project_.dm, list, all->isChecked(), cpiii_.first->text().trimmed().toStdString(),
        cpiii_.second->text().trimmed().toStdString(), cpiii_.stationLimit->value()));
    // The grid is reloaded so that it shows the table as the comparison left it.
    grid->tableModel()->reload();
  });
  return page;
}

void Tpmainform::cpiiiOptionsFromControls(PlaneOptions& o) const {
  const CpiiiControls& c = cpiii_;
  // Before the page is built there are no boxes, and o is then left unchanged.
  if (!c.pointError) return;
  o.cpiiiPointError = c.pointError->value();
  o.cpiiiRelativeError = c.relativeError->value();
  o.cpiiiDirectionLimit = c.direction->value();
  o.cpiiiDistanceLimit = c.distance->value();
  o.cpiiiKnownDirectionLimit = c.knownDirection->value();
  o.cpiiiKnownDistanceLimit = c.knownDistance->value();
  o.cpiiiFreeDirectionLimit = c.freeDirection->value();
  o.cpiiiFreeDistanceLimit = c.freeDistance->value();
  // The prefix is stored trimmed of blanks at both ends.
  o.cpiiiKnownPrefix = c.prefix->text().trimmed().toStdString();
  o.cpiiiStationLimit = c.stationLimit->value();
}

void Tpmainform::cpiiiOptionsToControls(const PlaneOptions& o) {
  CpiiiControls& c = cpiii_;
  // Same guard as above; values outside a box's range are clamped by setValue.
  if (!c.pointError) return;
  c.pointError->setValue(o.cpiiiPointError);
  c.relativeError->setValue(o.cpiiiRelativeError);
  c.direction->setValue(o.cpiiiDirectionLimit);
  c.distance->setValue(o.cpiiiDistanceLimit);
  c.knownDirection->setValue(o.cpiiiKnownDirectionLimit);
  c.knownDistance->setValue(o.cpiiiKnownDistanceLimit);
  c.freeDirection->setValue(o.cpiiiFreeDirectionLimit);
  c.freeDistance->setValue(o.cpiiiFreeDistanceLimit);
  c.prefix->setText(qs(o.cpiiiKnownPrefix));
  c.stationLimit->setValue(o.cpiiiStationLimit);
}

}  // namespace orvik::gui
