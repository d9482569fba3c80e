/*
 * Builds the road centre-line window: a route list beside tabbed pages of table grids for the
 * alignment definitions, chains, stakes and grades, plus a calculation page and an output page.
 * Editing a table marks the window modified and clears the project's flags for results that are
 * now stale. Buttons and menu commands go through runCommand, which passes a named command and the
 * stake page's settings to the project code, shows the messages, reloads every grid and marks the
 * window modified. The screen map is a separate map window filled with command lines built from
 * the project, and later marks are appended to it. Road options are loaded from the settings on
 * construction and saved when the window closes.
 */
#include "gui/road_form.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "base/safe_save.h"
#include "base/text_helpers.h"
#include "gui/form_helpers.h"
#include "gui/quabermap_form.h"
#include "gui/road_pages.h"
#include "projects/road/road_drawing.h"
#include "projects/road/road_hints.h"

namespace orvik::gui {

namespace {

// The line edit is capped at 140 px wide; the hint becomes its tooltip when one is given.
QLineEdit* edit(const QString& text, const char* name, const QString& hint = {}) {
  auto* e = new QLineEdit(text);
  e->setObjectName(name);
  e->setMaximumWidth(140);
  if (!hint.isEmpty()) e->setToolTip(hint);
  return e;
}

QCheckBox* tick(const QString& text, const char* name, bool on) {
  auto* c = new QCheckBox(text);
  c->setObjectName(name);
  c->setChecked(on);
  return c;
}

// Empty or unparsable text yields the fallback. For example, "abc" in the step box gives 20.
double numberOf(const QLineEdit* e, double fallback) {
  bool ok = false;
  const double v = e->text().trimmed().toDouble(&ok);
  return ok ? v : fallback;
}

// The grade column as "坡度显示" says: the stored ratio (read at full precision) scaled and rounded.
class GradeDelegate : public QStyledItemDelegate {
 public:
  GradeDelegate(const RoadOptions& options, QObject* parent)
      : QStyledItemDelegate(parent), options_(options) {}

 protected:
  // Only the displayed text changes, and the stored ratio stays as it is. A value that does not
  // parse as a number is shown unchanged.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    bool ok = false;
    const double ratio = index.data(Qt::EditRole).toString().toDouble(&ok);
    if (!ok) return;
    // Scale and decimals come from gradeDisplay for the current slopeType, which is read on every
    // paint, so a change of display shows as soon as the grid repaints.
    const GradeDisplay d = gradeDisplay(options_.slopeType);
    option->text = QString::number(ratio * d.scale, 'f', d.decimals);
  }

 private:
  // A reference to the project's options, so the delegate always sees their current slopeType.
  const RoadOptions& options_;
};

}  // namespace

TroadForm::TroadForm(AppServices& app, QWidget* parent) : TQuaberForm(app, ProjectType::Road, parent) {
  // Options are loaded before the pages are built, because the chain, stake and grade pages read
  // them for their initial states.
  loadRoadOptions(app_.settings(), project_.options);

  pages_ = new QTabWidget(this);
  pages_->setObjectName("pages");
  TroadDM& dm = project_.dm;
  pages_->addTab(tablePage({&dm.ado_RoadJD, &dm.ado_roadcal}, convertButtonRow()), "交点法");
  pages_->addTab(tablePage({&dm.ADO_hwjd}, convertButtonRow()), "公路交点法");
  pages_->addTab(tablePage({&dm.ado_elm}, convertButtonRow()), "积木法");
  pages_->addTab(buildChainPage(), "断链");
  pages_->addTab(buildStakePage(), "逐桩坐标");
  pages_->addTab(buildGradePage(), "纵坡");
  calc_ = new RoadCalcPage(*this);
  pages_->addTab(calc_, "计算");
  output_ = new RoadOutputPage(*this);
  pages_->addTab(output_, "图表");

  hint_ = new QLabel;
  hint_->setObjectName("gridHint");
  routes_ = new RoadRouteList(*this);
  routes_->setFolder(qs(project_.rdpath()));
  auto* split = new QSplitter(Qt::Horizontal);
  split->addWidget(routes_);
  split->addWidget(pages_);
  split->setStretchFactor(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(split, 1);
  layout->addWidget(hint_);
  // Fits a laptop's frame (1366 × 768 less menus, toolbar and message pane).
  resize(980, 520);
  // Opens on the page that matches the project's centre-line definition.
  showPageOfProject();
}

void TroadForm::closeEvent(QCloseEvent* e) {
  TQuaberForm::closeEvent(e);
  // Options are written back only when the close was accepted.
  if (!e->isAccepted()) return;
  // The default chain name is taken from its box first, so the last typed name is kept.
  project_.options.defaultDK = defaultChain_->text().trimmed().toStdString();
  saveRoadOptions(app_.settings(), project_.options);
  app_.settings().flush();
}

TableView* TroadForm::addTable(Table& t) {
  auto* v = new TableView(t);
  v->setObjectName(QString::fromStdString(t.name()));
  connect(v, &TableView::gotFocus, this, [this](TableView* view) { app_.registerCurrentTable(view); });
  connect(v->tableModel(), &TableModel::edited, this, [this, &t] {
    setModified(true);
    // The intersection-point results follow their table only after the next conversion.
    TroadDM& dm = project_.dm;
    // Editing the intersection-point table clears workCalculated.
    if (&t == &dm.ado_RoadJD) dm.workCalculated = false;
    // An element table made from the edited input table is out of date: the next query converts
    // again instead of answering from the old line.
    if ((&t == &dm.ado_RoadJD && dm.CenterLineDefType == CenterLineDef::intersectionPoints) ||
        (&t == &dm.ADO_hwjd && dm.CenterLineDefType == CenterLineDef::highway))
      dm.elemented = false;
    // Recomputes the project's query state after the flags above have changed.
    project_.refreshQueryState();
  });
  // The hint of the clicked column, on the grid and under it.
  connect(v->selectionModel(), &QItemSelectionModel::currentChanged, this, [this, v](const QModelIndex& i) {
    // A column without a field gives -1; such columns and invalid indexes leave the hint
    // unchanged.
    const int field = i.isValid() ? v->tableModel()->fieldOfColumn(i.column()) : -1;
    if (field < 0) return;
    const Table& table = v->table();
    const QString hint =
        qs(roadGridHint(table, table.fieldAt(field).name, static_cast<std::size_t>(std::max(i.row(), 0))));
    v->setToolTip(hint);
    hint_->setText(hint);
  });
  views_ << v;
  return v;
}

// Linear search over the grids added by addTable; returns nullptr for a table that has no grid.
TableView* TroadForm::view(const Table& t) const {
  for (TableView* v : views_)
    if (&v->table() == &t) return v;
  return nullptr;
}

// Each table gets its own grid, stacked in a vertical splitter; the optional controls go below
// them.
QWidget* TroadForm::tablePage(std::initializer_list<Table*> tables, QLayout* controls) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* split = new QSplitter(Qt::Vertical);
  for (Table* t : tables) split->addWidget(addTable(*t));
  layout->addWidget(split, 1);
  if (controls) layout->addLayout(controls);
  return page;
}

// A new row is made per call, since a layout can sit on only one page.
QLayout* TroadForm::convertButtonRow() {
  auto* row = new QHBoxLayout;
  auto* convert = namedButton("转换", "convertButton", "交点法转换到元素法定义");
  connect(convert, &QPushButton::clicked, this, &TroadForm::convertAlignment);
  auto* map = namedButton("屏幕图示", "screenMapButton");
  connect(map, &QPushButton::clicked, this, [this] { drawScreenMap(); });
  row->addWidget(convert);
  row->addWidget(map);
  row->addStretch();
  return row;
}

QWidget* TroadForm::buildChainPage() {
  auto* controls = new QHBoxLayout;
  auto* stack = namedButton("断链推算", "chainButton", "纵坡、积木法中线断链转换为连续里程里程转换");
  connect(stack, &QPushButton::clicked, this, [this] { runCommand("chain"); });
  ignoreNames_ = tick("忽略断后链名", "ignoreNamesBox", project_.options.ignoreDKPrix);
  connect(ignoreNames_, &QCheckBox::toggled, this, [this](bool on) { project_.options.ignoreDKPrix = on; });
  innerChainage_ = edit("", "innerChainageEdit", "连续里程");
  outerChainage_ = edit("", "outerChainageEdit", "断链里程");
  // "断链里程": the stationing of the continuous chainage; "连续里程": the other way.
  auto* toOuter = namedButton("断链里程", "toOuterButton");
  connect(toOuter, &QPushButton::clicked, this,
          [this] { outerChainage_->setText(qs(project_.dm.chainageOuter(numberOf(innerChainage_, 0.0)))); });
  auto* toInner = namedButton("连续里程", "toInnerButton");
  connect(toInner, &QPushButton::clicked, this, [this] {
    const double k =
        project_.dm.chainageIner(outerChainage_->text().toStdString(), ignoreNames_->isChecked());
    // The continuous chainage is shown with four decimals.
    innerChainage_->setText(QString::number(k, 'f', 4));
  });
  for (QWidget* w :
       std::initializer_list<QWidget*>{stack, ignoreNames_, innerChainage_, toOuter, outerChainage_, toInner})
    controls->addWidget(w);
  controls->addStretch();
  QWidget* page = tablePage({&project_.dm.ADO_CHNdef}, controls);
  // Double-clicking the chain grid runs the same chain command as the button.
  connect(view(project_.dm.ADO_CHNdef), &QTableView::doubleClicked, this, [this] { runCommand("chain"); });
  return page;
}

QWidget* TroadForm::buildStakePage() {
  auto* grid = new QGridLayout;
  from_ = edit("", "fromEdit");
  to_ = edit("", "toEdit");
  step_ = edit("20", "stepEdit");
  offset_ = edit("0", "offsetEdit");
  offsetLabel_ = new QLabel("偏距(m):");
  centre_ = tick("中桩坐标", "centreBox", true);
  side_ = tick("边桩坐标", "sideBox", false);
  bothSides_ = tick("两侧", "bothSidesBox", false);
  heights_ = tick("中桩高程H", "heightsBox", false);
  azimuths_ = tick("切线方位(dms)", "azimuthsBox", true);
  dropZeros_ = tick("里程不保留小数点后的零", "dropZerosBox", false);
  // The offset is asked only for side stakes; heights and azimuths share the H column.
  const auto showOffset = [this](bool on) {
    offsetLabel_->setVisible(on);
    offset_->setVisible(on);
    bothSides_->setVisible(on);
  };
  showOffset(false);
  connect(side_, &QCheckBox::toggled, this, showOffset);
  // Heights and azimuths are kept opposite. Ticking one unticks the other, whose toggled signal
  // then sets the first to the state it already has; that emits nothing, so the pair settles.
  connect(heights_, &QCheckBox::toggled, this, [this](bool on) { azimuths_->setChecked(!on); });
  connect(azimuths_, &QCheckBox::toggled, this, [this](bool on) { heights_->setChecked(!on); });
  grid->addWidget(new QLabel("从里程："), 0, 0);
  grid->addWidget(from_, 0, 1);
  grid->addWidget(new QLabel("到里程："), 0, 2);
  grid->addWidget(to_, 0, 3);
  grid->addWidget(new QLabel("间距(m):"), 0, 4);
  grid->addWidget(step_, 0, 5);
  grid->addWidget(offsetLabel_, 0, 6);
  grid->addWidget(offset_, 0, 7);
  grid->addWidget(centre_, 1, 0);
  grid->addWidget(side_, 1, 1);
  grid->addWidget(bothSides_, 1, 2);
  grid->addWidget(heights_, 1, 3);
  grid->addWidget(azimuths_, 1, 4);
  grid->addWidget(dropZeros_, 1, 5, 1, 3);
  auto* add = namedButton("添加计算", "addStakesButton");
  auto* coordinates = namedButton("计算坐标", "coordinatesButton");
  auto* inverse = namedButton("反算", "inverseButton", "根据坐标反算里程和偏距");
  auto* recompute = namedButton("重新计算", "recomputeButton");
  auto* map = namedButton("屏幕图示", "stakeMapButton");
  connect(add, &QPushButton::clicked, this, [this] { runCommand("stakes"); });
  connect(coordinates, &QPushButton::clicked, this, [this] { runCommand("coordinates"); });
  connect(recompute, &QPushButton::clicked, this, [this] { runCommand("coordinates"); });
  connect(inverse, &QPushButton::clicked, this, [this] { runCommand("inverse"); });
  connect(map, &QPushButton::clicked, this, [this] { drawScreenMap(); });
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {add, coordinates, recompute, inverse, map}) buttons->addWidget(b);
  buttons->addStretch();
  grid->addLayout(buttons, 2, 0, 1, 8);
  // radioGroup fills bareChainage_. withDefaultChainName adds the chain name only while id 0 is
  // checked.
  QGroupBox* bare = radioGroup("当里程值不带链名时", {"附加默认的链名：", "不附加"}, bareChainage_, this, 3);
  defaultChain_ = edit(qs(project_.options.defaultDK), "defaultChainEdit");
  defaultChain_->setMaximumWidth(60);
  // The default chain box sits in the group's grid, next to the first option, at column 2.
  static_cast<QGridLayout*>(bare->layout())->addWidget(defaultChain_, 0, 2);
  grid->addWidget(bare, 0, 8, 3, 1);
  // Leaving a chainage box puts the default chain name before a bare number; Enter goes on.
  for (QLineEdit* box : {from_, to_})
    connect(box, &QLineEdit::editingFinished, this,
            [this, box] { box->setText(withDefaultChainName(box->text())); });
  // Enter moves on through from, to and step; editingFinished has already completed the chain
  // name.
  connect(from_, &QLineEdit::returnPressed, this, [this] { to_->setFocus(); });
  connect(to_, &QLineEdit::returnPressed, this, [this] { step_->setFocus(); });
  QWidget* page = tablePage({&project_.dm.ADO_Roadtl}, grid);
  connect(view(project_.dm.ADO_Roadtl), &QTableView::doubleClicked, this,
          [this] { runCommand("coordinates"); });
  return page;
}

QWidget* TroadForm::buildGradePage() {
  auto* controls = new QHBoxLayout;
  auto* heights = namedButton("计算高程", "profileButton");
  connect(heights, &QPushButton::clicked, this, [this] { runCommand("heights"); });
  controls->addWidget(heights);
  QButtonGroup* display = nullptr;
  QGroupBox* box = radioGroup("坡度显示", {"实数", "百分数", "千分数"}, display, this, 3);
  box->setObjectName("gradeDisplayGroup");
  check(display, project_.options.slopeType);
  setGradeDisplay(project_.dm, project_.options.slopeType);
  connect(display, &QButtonGroup::idClicked, this, [this](int id) {
    project_.options.slopeType = id;
    setGradeDisplay(project_.dm, id);
    reloadTables();
  });
  controls->addWidget(box);
  controls->addStretch();
  QWidget* page = tablePage({&project_.dm.ADO_i}, controls);
  TableView* grades = view(project_.dm.ADO_i);
  // The grade delegate goes only on the column whose field is named "i".
  for (int c = 0; c < grades->tableModel()->columnCount(); ++c)
    if (project_.dm.ADO_i.fieldAt(grades->tableModel()->fieldOfColumn(c)).name == "i")
      grades->setItemDelegateForColumn(c, new GradeDelegate(project_.options, grades));
  return page;
}

StakeRequest TroadForm::stakeRequest() const {
  StakeRequest r;
  r.fromText = from_->text().trimmed().toStdString();
  r.toText = to_->text().trimmed().toStdString();
  // A chainage without a chain name is read on the default chain.
  for (std::string* text : {&r.fromText, &r.toText}) *text = withDefaultChainName(qs(*text)).toStdString();
  StakeOptions& o = r.options;
  // These fallbacks match the boxes' initial texts, 20 and 0.
  o.step = numberOf(step_, 20.0);
  o.offset = numberOf(offset_, 0.0);
  o.centre = centre_->isChecked();
  o.side = side_->isChecked();
  // Both sides apply only when side stakes are ticked, even if the both-sides box is still
  // checked.
  o.bothSides = o.side && bothSides_->isChecked();
  o.heights = heights_->isChecked();
  o.dropTrailingZeros = dropZeros_->isChecked();
  return r;
}

bool TroadForm::runCommand(const std::string& command) {
  bool ok = false;
  // Every command string goes to runRoadCommand together with the stake page's current request,
  // whatever the command is; ok reports its success.
  const MsgLines lines = runRoadCommand(project_, command, stakeRequest(), &ok);
  // After stakes are added, the caption of the H column follows the heights tick.
  if (command == "stakes") setStakeHeightCaption(project_.dm, heights_->isChecked());
  show(lines);
  reloadTables();
  // The window is marked modified whatever ok is.
  setModified(true);
  return ok;
}

void TroadForm::convertAlignment() {
  const int page = pages_->currentIndex();
  // Any page other than the two intersection pages counts as the elements definition.
  project_.page = page == intersectionPage ? CenterLineDef::intersectionPoints
                  : page == highwayPage    ? CenterLineDef::highway
                                           : CenterLineDef::elements;
  runCommand("convert");
}

TquabermapFrm* TroadForm::drawScreenMap() {
  // Converted from the page the project opened on, whatever page is shown now.
  if (!project_.dm.elemented) runCommand("convert");
  project_.refreshQueryState();
  // With no line elements even after converting, no map window is made.
  if (!project_.roadCanQuery) {
    app_.showinfo({"线路没有线元，请先输入中线并转换"}, Qt::red, true);
    return nullptr;
  }
  // The items ticked under "屏幕图示", in the colours and fonts of their samples.
  const TStringList lines = roadScreenMapLines(project_.dm, output_->mapItems(), project_.options.mapSamples);
  auto* map = new TquabermapFrm(app_);
  // openTxtFile marks the new map window as modified.
  map->openTxtFile(toQt(lines));
  map->setWindowTitle("中线图：" + QFileInfo(savingName).fileName());
  app_.showProjectWindow(map);
  // The fit comes after the window is shown, so the view uses the size the window actually has.
  map->canvas()->fitAll();
  // The window is remembered so that markOnScreenMap adds to it instead of opening another.
  roadmap_ = map;
  return map;
}

void TroadForm::markOnScreenMap(coor_2 p, const QString& name) {
  // With no map yet, one is drawn first; if that fails, nothing is marked.
  if (!roadmap_ && !drawScreenMap()) return;
  // Added to the map as it is, the view staying where the user put it.
  TStringList& lines = roadmap_->map().drawCmdTxts;
  // Drawn as the detail points are: in their sample's colour and font.
  const RoadMapSample& sample = project_.options.mapSamples[std::size_t(RoadMapItem::detailPoints)];
  const std::string at = fmtFixed(p.x, 4) + "," + fmtFixed(p.y, 4), colour = std::to_string(sample.colour);
  // Two command lines follow: a point "P,x,y,,,colour" and a text "T,x,y,name,height,colour,font",
  // with coordinates to four decimals, for example "P,100.0000,200.0000,,,255".
  lines.push_back("P," + at + ",,," + colour);
  lines.push_back("T," + at + "," + name.toStdString() + "," +
                  fmtFloatShort(roadMapTextHeight(project_.dm, sample.size)) + "," + colour + "," +
                  sample.font);
  // refresh applies the new lines, and update repaints without refitting the view.
  roadmap_->map().refresh();
  roadmap_->canvas()->update();
}

void TroadForm::openRoute(const QString& path) {
  // A new route opens only when chkSave lets the current one go.
  if (!chkSave()) return;
  initialForm(path);
}

QString TroadForm::withDefaultChainName(const QString& text) const {
  const QString t = text.trimmed();
  // Text that already contains K or k is returned trimmed, as is empty text. For example, with
  // "AK" in the default box, " 1200.5 " becomes "AK1200.5".
  if (t.isEmpty() || t.contains('K', Qt::CaseInsensitive) || !bareChainage_ ||
      bareChainage_->checkedId() != 0)
    return t;
  return defaultChain_->text().trimmed() + t;
}

bool TroadForm::handleCommand(const QString& command) {
  // The comma expression runs the command and yields true, so known commands return true whatever
  // the outcome.
  if (command == "重新计算积木中线") return runCommand("recalc"), true;
  if (command == "断链推算") return runCommand("chain"), true;
  if (command == "计算坐标") return runCommand("coordinates"), true;
  if (command == "绘图") return drawScreenMap(), true;
  if (command == "CAD绘图" || command == "导出图形") return output_->writeDrawing(), true;
  const bool plane = command == "保存线路平面数据", grades = command == "保存线路纵坡数据";
  if (plane || grades) {
    const QString title = plane ? "保存线路平面(元素法定义)数据" : "保存线路纵坡数据";
    const QString f = plane ? app_.askExportFileName(title, "线路平面数据 (*.elm)", "elm")
                            : app_.askExportFileName(title, "线路纵坡数据 (*.i)", "i");
    // A cancelled file dialog still counts as a handled command.
    if (f.isEmpty()) return true;
    MsgLines out;
    if (plane)
      saveElem(project_, f.toStdString(), out);
    else
      saveSlope(project_, f.toStdString(), out);
    show(out);
    reloadTables();
    return true;
  }
  if (command == "积木法定义→文本") {
    const TStringList text = elem2Txt(project_.dm);
    if (text.empty()) return true;
    const QString f = app_.askExportFileName("积木法定义→文本", "文本文件 (*.txt)", "txt");
    if (f.isEmpty()) return true;
    std::string bytes;
    // Each line ends with CRLF.
    for (const std::string& l : text) bytes += l + "\r\n";
    std::string error;
    // The file is written through writeFileAtomic; a failure is shown in red with the reason.
    if (!writeFileAtomic(f.toStdString(), bytes, &error))
      app_.showinfo({f + ": " + qs(error)}, Qt::red, true);
    return true;
  }
  // Unknown commands return false.
  return false;
}

void TroadForm::reloadTables() {
  // Every grid made by addTable rereads its table.
  for (TableView* v : views_) v->tableModel()->reload();
}

void TroadForm::show(const MsgLines& lines) { showLines(app_, lines); }

void TroadForm::showPageOfProject() {
  const CenterLineDef p = project_.page;
  pages_->setCurrentIndex(p == CenterLineDef::highway    ? highwayPage
                          : p == CenterLineDef::elements ? elementPage
                                                         : intersectionPage);
}

QString TroadForm::storedFileName(const QString& chosen) const {
  const QFileInfo f(chosen);
  // A chosen name always ends in .rd. For example, "/data/route.v2.txt" becomes
  // "/data/route.v2.rd", while "route.RD" is kept as it is.
  return f.suffix().compare("rd", Qt::CaseInsensitive) == 0 ? chosen
                                                            : f.path() + "/" + f.completeBaseName() + ".rd";
}

bool TroadForm::saveContent(const QString& fname) {
  MsgLines out;
  const bool ok = project_.saveContent(fname.toStdString(), out);
  show(out);
  // Saved, the window is titled after its use: "中线计算".
  if (ok) putSavingStatus(qs(project_.fileName), "中线计算", true);
  return ok;
}

bool TroadForm::openPrjFile(const QString& fname) {
  MsgLines out;
  const bool ok = project_.openPrjFile(fname.toStdString(), out);
  show(out);
  if (!ok) {
    // The project's own messages are shown first, then the general failure in red.
    app_.showinfo({kRoadOpenFailed}, Qt::red, true);
    return false;
  }
  // The grade display is reapplied for the loaded options before the grids reload.
  setGradeDisplay(project_.dm, project_.options.slopeType);
  reloadTables();
  showPageOfProject();
  routes_->setFolder(qs(project_.rdpath()));
  return true;
}

// Lines handed over by other windows are not taken here; the result is always false.
bool TroadForm::openTxtFile(const QStringList&) { return false; }

}  // namespace orvik::gui
