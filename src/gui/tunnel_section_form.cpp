/*
 * The tunnel-section window: five tabs for settings, browsing survey files, editing one surveyed
 * section, analysing it against a design profile, and editing that design profile, with
 * SectionCanvas drawing section layers and tracking the nearest surveyed vertex. Data usually
 * flows from a TXT file into the browse text, through decompose into analysed sections, pictures
 * and icons, then through the survey table into the analysed table, where compare and showAnalysis
 * compute over/under values and draw them. Each analysis reads project_, so applyToProject runs
 * first to copy the option boxes into it. The option widgets are restored from the settings store
 * when the window opens and written back when it closes.
 */
#include "gui/tunnel_section_form.h"

#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QDragMoveEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QUrl>
#include <QVBoxLayout>
#include <optional>

#include "base/text_helpers.h"
#include "graphics/dxf_export.h"
#include "graphics/screen_map.h"
#include "gui/form_helpers.h"
#include "projects/road/road_commands.h"
#include "shell/temp_files.h"
#include "shell/xlsx_export.h"

namespace orvik::gui {

namespace {

// The settings key shared by loadOptions and saveOptions. Every value name read in one must be
// written under the same name in the other, or the option stops persisting.
constexpr const char* kOptionsKey = "\\Software\\tessan\\orvik\\TP\\options";

// Creates a line edit with an object name so it can be found by name. The width only caps the
// maximum size.
QLineEdit* edit(const QString& text, const char* name, int width = 90) {
  auto* e = new QLineEdit(text);
  e->setObjectName(name);
  e->setMaximumWidth(width);
  return e;
}

// Creates a named check box. The tooltip is set only when a hint is given.
QCheckBox* tick(const QString& text, const char* name, bool on, const QString& hint = {}) {
  auto* c = new QCheckBox(text);
  c->setObjectName(name);
  c->setChecked(on);
  if (!hint.isEmpty()) c->setToolTip(hint);
  return c;
}

// Creates a named combo box holding the given texts. If the current text is not among the items,
// the first item added stays current.
QComboBox* choice(const char* name, std::initializer_list<const char*> items, const char* current) {
  auto* c = new QComboBox;
  c->setObjectName(name);
  for (const char* i : items) c->addItem(i);
  c->setCurrentText(current);
  return c;
}

double numberOf(const QLineEdit* e, double fallback) {
  bool ok = false;
  const double v = e->text().trimmed().toDouble(&ok);
  return ok ? v : fallback;
}

// Unpacks a packed integer colour with red in the lowest byte, green in the next and blue in the
// third. For example 0x0000FF is pure red and 0xFF0000 is pure blue; any bits above the third byte
// are ignored.
QColor screenColourOf(long long rgb) {
  return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                static_cast<int>((rgb >> 16) & 0xFF));
}

// Maps the line-type names offered in the combo boxes to Qt pen styles. "实线" and any unknown text
// both fall through to a solid line.
Qt::PenStyle penOf(const std::string& lineType) {
  if (lineType == "虚线") return Qt::DashLine;
  if (lineType == "点线") return Qt::DotLine;
  if (lineType == "点划线") return Qt::DashDotLine;
  if (lineType == "双点划线") return Qt::DashDotDotLine;
  return Qt::SolidLine;
}

// The view that fits the three layers of a section into a rectangle; nothing for an empty drawing.
std::optional<MapView> sectionView(const SectionLayers& l, QSize size) {
  // All three layers are copied into one drawing only to measure their common extent, so every
  // layer is fitted by the same view.
  TDrawing all;
  for (const TDrawing* d : {&l.design, &l.survey, &l.values})
    all.items.insert(all.items.end(), d->items.begin(), d->items.end());
  const WorldBox box = fullExtent(all);
  // An empty extent means there is nothing to fit. Callers then paint only the white background
  // and skip tracking.
  if (box.empty) return std::nullopt;
  MapView view(size.width(), size.height());
  // paintSection, paintEvent and trackAt each call this with the same size. They therefore get the
  // same view, so the tracking marker and the nearest-vertex search line up with the painted
  // vertices.
  view.fit(box, 0.06);
  return view;
}

// The vertices of the surveyed line.
const coor2s* surveyedVertices(const SectionLayers& l) {
  // Only the first polyline in the survey layer counts as the surveyed line. The result is null
  // when that layer holds no polyline, and any later polylines are never tracked.
  for (const DrawPrimitive& item : l.survey.items)
    if (item.kind == PrimitiveKind::Polyline) return &item.pts;
  return nullptr;
}

// Paints the three layers of a section fitted into a rectangle.
void paintSection(QPainter& p, const SectionLayers& l, QSize size, const SectionDrawOptions& o) {
  // The white fill comes first, so an image from picture() has a white background even when the
  // layers are empty and nothing else gets painted.
  p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  const std::optional<MapView> fitted = sectionView(l, size);
  if (!fitted) return;
  const MapView& view = *fitted;
  p.setRenderHint(QPainter::Antialiasing);
  // Converts a world coordinate to a widget point through the fitted view.
  auto at = [&](coor_2 w) {
    const ScreenPoint s = view.toScreen(w);
    return QPointF(s.u, s.v);
  };
  auto paint = [&](const TDrawing& d, Qt::PenStyle style) {
    for (const DrawPrimitive& item : d.items) {
      // Each item keeps its own colour at a fixed 1.2 px width; only the line style comes from the
      // layer.
      p.setPen(QPen(screenColourOf(item.colour), 1.2, style));
      if (item.kind == PrimitiveKind::Line) {
        // A Line item draws between its first two points.
        p.drawLine(at(item.pts[0]), at(item.pts[1]));
      } else if (item.kind == PrimitiveKind::Polyline || item.kind == PrimitiveKind::Arc) {
        QPolygonF poly;
        // Arcs are flattened into a polyline by arcPolyline. Polylines keep their own points and
        // also get a small circle at each vertex, so the surveyed points stay visible.
        for (const coor_2& q : item.kind == PrimitiveKind::Arc ? arcPolyline(item) : item.pts) poly << at(q);
        p.drawPolyline(poly);
        if (item.kind == PrimitiveKind::Polyline)
          for (const QPointF& q : poly) p.drawEllipse(q, 1.5, 1.5);
      } else if (item.kind == PrimitiveKind::Text) {
        QFont f = p.font();
        // The text size in pixels is the item's height times the view scale, clamped to 7..14. For
        // example a height of 0.3 at scale 20 gives 6, which is raised to 7.
        f.setPixelSize(std::clamp(static_cast<int>(item.height * view.scale()), 7, 14));
        p.setFont(f);
        // The text starts 2 px right of and 2 px above its anchor point.
        p.drawText(at(item.pts[0]) + QPointF(2, -2), QString::fromStdString(item.text));
      }
    }
  };
  // The layers are painted design first, then survey, then the values on top. The values layer is
  // always solid, whatever line types are chosen.
  paint(l.design, penOf(o.designLinetype));
  paint(l.survey, penOf(o.surveyLinetype));
  paint(l.values, Qt::SolidLine);
}

}  // namespace

// The canvas expands with its layout but never shrinks below 200×160.
SectionCanvas::SectionCanvas(QWidget* parent) : QWidget(parent) {
  setMinimumSize(200, 160);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Replaces the layers and drawing options, then schedules a repaint.
void SectionCanvas::setLayers(SectionLayers layers, SectionDrawOptions looks) {
  layers_ = std::move(layers);
  looks_ = std::move(looks);
  update();
}

// Renders the same painting code into an offscreen image of the requested size, so the layers are
// refitted to that size instead of the widget's.
QImage SectionCanvas::picture(int width, int height) const {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  paintSection(p, layers_, image.size(), looks_);
  return image;
}

// The tracking marker is drawn only when tracking is on, a vertex is tracked, a surveyed line and
// a view exist, and the index is still inside the current line. The last check matters after
// setLayers has replaced the line with a shorter one.
void SectionCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintSection(p, layers_, size(), looks_);
  const coor2s* points = surveyedVertices(layers_);
  const auto view = sectionView(layers_, size());
  if (!tracking_ || tracked_ < 0 || !points || !view || tracked_ >= static_cast<int>(points->size())) return;
  const ScreenPoint at = view->toScreen((*points)[static_cast<std::size_t>(tracked_)]);
  p.setPen(QPen(Qt::blue, 2.0));
  p.drawEllipse(QPointF(at.u, at.v), 5.0, 5.0);
}

// Mouse tracking makes move events arrive without a button held. Resetting tracked_ to -1 clears
// the marker and lets the next move emit a fresh index.
void SectionCanvas::setTracking(bool on) {
  tracking_ = on;
  setMouseTracking(on);
  tracked_ = -1;
  update();
}

// Finds the surveyed vertex nearest the mouse, measured in screen pixels. The -1 starting distance
// lets the first vertex win, and ties keep the lower index. For example, with vertices at screen
// (10,10) and (20,10) and the mouse at (16,10), the distances are 6 and 4, so index 1 is chosen.
void SectionCanvas::trackAt(QPointF at) {
  const coor2s* points = surveyedVertices(layers_);
  const auto view = sectionView(layers_, size());
  if (!tracking_ || !points || points->empty() || !view) return;
  int best = 0;
  double bestDistance = -1.0;
  for (std::size_t i = 0; i < points->size(); ++i) {
    const ScreenPoint s = view->toScreen((*points)[i]);
    const double d = std::hypot(s.u - at.x(), s.v - at.y());
    if (bestDistance < 0.0 || d < bestDistance) best = static_cast<int>(i), bestDistance = d;
  }
  // The signal is emitted only when the nearest vertex changes, so listeners update once per
  // vertex rather than on every mouse move.
  if (best == tracked_) return;
  tracked_ = best;
  update();
  emit pointTracked(best);
}

void SectionCanvas::mouseMoveEvent(QMouseEvent* e) { trackAt(e->position()); }

// The form connects this signal to compare on the analysis canvas and to drawDesign on the design
// canvas.
void SectionCanvas::mouseDoubleClickEvent(QMouseEvent*) { emit doubleClicked(); }

// The tabs are added in a fixed order. The page constants passed to setCurrentIndex elsewhere must
// follow this order.
TtpMainForm::TtpMainForm(AppServices& app, QWidget* parent)
    : TQuaberForm(app, ProjectType::TunnelSection, parent) {
  setObjectName("Ttpmainform");
  pages_ = new QTabWidget(this);
  pages_->setObjectName("pages");
  pages_->addTab(buildSettingsPage(), "设置");
  pages_->addTab(buildBrowsePage(), "浏览");
  pages_->addTab(buildEditPage(), "断面编辑");
  pages_->addTab(buildAnalysisPage(), "分析");
  pages_->addTab(buildDesignPage(), "设计断面");
  // The "跟踪最近实测断面点" box switches the analysis canvas's tracking directly.
  connect(track_, &QCheckBox::toggled, analysisCanvas_, &SectionCanvas::setTracking);
  hint_ = new QLabel;
  hint_->setObjectName("gridHint");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(pages_, 1);
  layout->addWidget(hint_);
  // Options are loaded only after every page exists, because loadOptions fills their widgets and
  // applyToProject reads boxes from several pages, the design page's useDirectly_ and defaultPath_
  // among them.
  loadOptions();
  resize(980, 540);
}

// The base class can refuse the close. Options are saved only when the event ends up accepted.
void TtpMainForm::closeEvent(QCloseEvent* e) {
  TQuaberForm::closeEvent(e);
  if (!e->isAccepted()) return;
  saveOptions();
}

namespace {

// The first ".DES" file a drag carries, or nothing.
QString droppedDesignFile(const QMimeData* data) {
  // A null mime payload gives an empty result, and non-local URLs or files without a ".des" suffix
  // (in any case) are skipped.
  if (!data) return {};
  for (const QUrl& url : data->urls())
    if (url.isLocalFile() && url.toLocalFile().endsWith(".des", Qt::CaseInsensitive))
      return url.toLocalFile();
  return {};
}

}  // namespace

// This filter does three jobs: a double-click on the survey-date box fills in today's date, the
// space key in the design profile's type column steps to the next kind, and drags onto the two
// design tables' viewports accept ".DES" files.
bool TtpMainForm::eventFilter(QObject* watched, QEvent* e) {
  // The date double-click is not consumed; the event still falls through to the checks below and
  // the base filter.
  if (watched == surveyDate_ && e->type() == QEvent::MouseButtonDblClick)
    surveyDate_->setText(QDate::currentDate().toString("yyyy-MM-dd"));
  // The views are looked up on every event and checked for null before use.
  TableView* profile = view(project_.designProfile);
  TableView* library = view(project_.library);
  if (profile && watched == profile && e->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space) {
    const QModelIndex at = profile->currentIndex();
    // Only the column whose field is "type" reacts to the space key; any other column gets the key
    // as usual.
    if (at.isValid() &&
        profile->tableModel()->fieldOfColumn(at.column()) == project_.designProfile.fieldIndex("type")) {
      const int row = at.row(), column = at.column();
      // nextDesignKindText takes the cell's current text and returns the kind that follows it. The
      // new text is written through the model like a user edit.
      profile->model()->setData(at, QString(nextDesignKindText(at.data().toString().toStdString())),
                                Qt::EditRole);
      // The edit redraws and may reload the grid: the cell stays current for the next key.
      profile->setCurrentIndex(profile->model()->index(row, column));
      // Returning true consumes the space key, so the table does not also act on it.
      return true;
    }
  }
  for (TableView* v : {profile, library}) {
    if (!v || watched != v->viewport()) continue;
    // Drags are accepted only when they carry a ".des" file. Returning false otherwise leaves the
    // event to its normal handling.
    if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
      auto* d = static_cast<QDragMoveEvent*>(e);
      if (droppedDesignFile(d->mimeData()).isEmpty()) return false;
      d->acceptProposedAction();
      return true;
    }
    if (e->type() == QEvent::Drop) {
      auto* d = static_cast<QDropEvent*>(e);
      const QString file = droppedDesignFile(d->mimeData());
      if (file.isEmpty()) return false;
      d->acceptProposedAction();
      // Which view received the drop decides the action: the library view adds a row, and the
      // profile view loads the file.
      dropDesignFile(file, v == library);
      return true;
    }
  }
  return TQuaberForm::eventFilter(watched, e);
}

// Only values present in the settings store replace a widget's value; a missing name keeps the
// default set when the page was built.
void TtpMainForm::loadOptions() {
  SettingsStore& s = app_.settings();
  auto b = [&](const char* name, QCheckBox* box) {
    if (const auto v = s.readBool(kOptionsKey, name)) box->setChecked(*v);
  };
  auto t = [&](const char* name, QLineEdit* e) {
    if (const auto v = s.readString(kOptionsKey, name)) e->setText(qs(*v));
  };
  auto c = [&](const char* name, QComboBox* e) {
    if (const auto v = s.readString(kOptionsKey, name)) e->setCurrentText(qs(*v));
  };
  b("firstLastPointToNearestLine", firstLast_);
  b("autoClockWise", clockwise_);
  b("drawBorderline", border_);
  b("markCqArea", markAreas_);
  b("justRefresh", liveUpdate_);
  b("drawLegen", legend_);
  t("despath", defaultPath_);
  t("imgSize", imgSize_);
  t("rowSpace", rowSpace_);
  t("columnSpace", columnSpace_);
  t("eachOnes", perLine_);
  t("outputTitle", title_);
  t("SurveyGroup", surveyGroup_);
  t("Surveyors", surveyors_);
  t("SurveyDate", surveyDate_);
  t("titleFontsize", titleHeight_);
  t("cqFontsize", valueHeight_);
  t("chainageFontsize", chainageHeight_);
  t("cqAreaFontsize", areaHeight_);
  t("cqSurveyGroupFontsize", groupHeight_);
  t("cqSurveyorFontsize", surveyorsHeight_);
  t("cqSurveyDateFontsize", dateHeight_);
  t("borderWidth", borderWidth_);
  t("borderHeight", borderHeight_);
  t("borderLeftBand", borderLeft_);
  t("borderTopBand", borderTop_);
  // The stored names "groupType" and "seperate" hold the row-arrangement and independent-section
  // ticks.
  b("groupType", byRows_);
  b("seperate", independent_);
  c("designLinetype", designLine_);
  c("surveyLinetype", surveyLine_);
  c("designLinetypeCAD", designLineCad_);
  c("surveyLinetypeCAD", surveyLineCad_);
  c("designLineColor", designColour_);
  c("surveyLineColor", surveyColour_);
  // The restored ticks and path are pushed into the project, since the toggled handlers may not
  // fire while loading.
  applyToProject();
}

// The key is created before any write, and flush() at the end commits every value.
void TtpMainForm::saveOptions() {
  SettingsStore& s = app_.settings();
  s.createKey(kOptionsKey);
  for (const auto& [name, box] : {std::pair{"firstLastPointToNearestLine", firstLast_},
                                  {"autoClockWise", clockwise_},
                                  {"drawBorderline", border_},
                                  {"markCqArea", markAreas_},
                                  {"justRefresh", liveUpdate_},
                                  {"drawLegen", legend_},
                                  {"groupType", byRows_},
                                  {"seperate", independent_}})
    s.writeBool(kOptionsKey, name, box->isChecked());
  // Every box loadOptions reads is written back.
  for (const auto& [name, e] : {std::pair{"despath", defaultPath_},
                                {"imgSize", imgSize_},
                                {"rowSpace", rowSpace_},
                                {"columnSpace", columnSpace_},
                                {"eachOnes", perLine_},
                                {"outputTitle", title_},
                                {"SurveyGroup", surveyGroup_},
                                {"Surveyors", surveyors_},
                                {"SurveyDate", surveyDate_},
                                {"titleFontsize", titleHeight_},
                                {"cqFontsize", valueHeight_},
                                {"chainageFontsize", chainageHeight_},
                                {"cqAreaFontsize", areaHeight_},
                                {"cqSurveyGroupFontsize", groupHeight_},
                                {"cqSurveyorFontsize", surveyorsHeight_},
                                {"cqSurveyDateFontsize", dateHeight_},
                                {"borderWidth", borderWidth_},
                                {"borderHeight", borderHeight_},
                                {"borderLeftBand", borderLeft_},
                                {"borderTopBand", borderTop_}})
    s.writeString(kOptionsKey, name, e->text().toStdString());
  // Kept for the record: only the DXF file can be written, no CAD program runs beside this one.
  s.writeInteger(kOptionsKey, "cadOutputType", cadOutput_->checkedId());
  // Combo boxes are stored by their visible text, which loadOptions restores with setCurrentText.
  for (const auto& [name, c] : {std::pair{"designLinetype", designLine_},
                                {"surveyLinetype", surveyLine_},
                                {"designLinetypeCAD", designLineCad_},
                                {"surveyLinetypeCAD", surveyLineCad_},
                                {"designLineColor", designColour_},
                                {"surveyLineColor", surveyColour_}})
    s.writeString(kOptionsKey, name, c->currentText().toStdString());
  // Every write above is committed to the store here, at the end of the save.
  s.flush();
}

// Wraps a table in a named view and wires it to the form. The lambdas capture the table by
// reference, so it must outlive the view; every table passed in is a member of the form or of
// project_.
TableView* TtpMainForm::addTable(Table& t) {
  auto* v = new TableView(t);
  v->setObjectName(QString::fromStdString(t.name()));
  connect(v, &TableView::gotFocus, this, [this](TableView* view) { app_.registerCurrentTable(view); });
  // Any grid edit marks the project modified. Only edits to the design profile redraw the design,
  // and only while "屏幕图形适时更新" is ticked.
  connect(v->tableModel(), &TableModel::edited, this, [this, &t] {
    setModified(true);
    if (&t == &project_.designProfile && liveUpdate_->isChecked()) drawDesign();
  });
  // On a cell change, the hint for that field and row is shown both as the view's tooltip and in
  // the label under the tabs. An empty hint leaves the previous text in place.
  connect(v->selectionModel(), &QItemSelectionModel::currentChanged, this, [this, v](const QModelIndex& i) {
    const int field = i.isValid() ? v->tableModel()->fieldOfColumn(i.column()) : -1;
    if (field < 0) return;
    const Table& table = v->table();
    const QString hint =
        qs(designGridHint(table, table.fieldAt(field).name, static_cast<std::size_t>(std::max(i.row(), 0))));
    if (hint.isEmpty()) return;
    v->setToolTip(hint);
    hint_->setText(hint);
  });
  // views_ is the list that view() searches and reloadTables refreshes.
  views_ << v;
  return v;
}

// Finds a view by the identity of its table, not by name, and returns null when none was made for
// it.
TableView* TtpMainForm::view(const Table& t) const {
  for (TableView* v : views_)
    if (&v->table() == &t) return v;
  return nullptr;
}

// Shows the collected messages through the application's message output.
void TtpMainForm::show(const MsgLines& lines) { showLines(app_, lines); }

// Every code path that writes into a Table directly calls this, so the grids show the new rows.
void TtpMainForm::reloadTables() {
  for (TableView* v : views_) v->tableModel()->reload();
}

// The settings page places its groups in three columns, each topped up with a stretch so the
// groups pack upward.
QWidget* TtpMainForm::buildSettingsPage() {
  auto* page = new QWidget;
  // Three columns, each packed to the top.
  QVBoxLayout* columns[3];
  auto* row = new QHBoxLayout(page);
  for (QVBoxLayout*& c : columns) {
    c = new QVBoxLayout;
    row->addLayout(c, 1);
  }

  auto* road = new QGroupBox("线路中线");
  auto* roadRow = new QHBoxLayout(road);
  // Picking a road file hands it to loadRoad; cancelling the dialog changes nothing.
  auto* pickRoad = namedButton("选择中线数据", "pickRoadButton");
  connect(pickRoad, &QPushButton::clicked, this, [this] {
    const QString f =
        app_.askOpenFileName("选择中线项目数据文件(*.rd)用于隧道断面分析:", "线路中线项目 (*.rd *.RD)");
    if (!f.isEmpty()) loadRoad(f);
  });
  roadState_ = new QLabel;
  roadState_->setObjectName("roadState");
  roadRow->addWidget(pickRoad);
  roadRow->addWidget(roadState_);
  roadRow->addStretch();
  columns[0]->addWidget(road);

  auto* station = new QGroupBox("测站");
  auto* st = new QGridLayout(station);
  // The button's caption names the mode a click switches to. The form starts in XYH mode with the
  // X and Y labels.
  stationMode_ = namedButton("里程+偏距方式", "stationModeButton");
  connect(stationMode_, &QPushButton::clicked, this, &TtpMainForm::switchStationMode);
  stationFirstLabel_ = new QLabel("X");
  stationSecondLabel_ = new QLabel("Y");
  stationFirst_ = edit("0", "stationFirstEdit", 120);
  stationSecond_ = edit("0", "stationSecondEdit", 120);
  stationH_ = edit("0", "stationHEdit", 120);
  st->addWidget(stationMode_, 0, 0, 1, 2);
  st->addWidget(stationFirstLabel_, 1, 0);
  st->addWidget(stationFirst_, 1, 1);
  st->addWidget(stationSecondLabel_, 2, 0);
  st->addWidget(stationSecond_, 2, 1);
  st->addWidget(new QLabel("H"), 3, 0);
  st->addWidget(stationH_, 3, 1);
  stationCentre_ = tick("测站点为断面中心", "stationCentreBox", false);
  st->addWidget(stationCentre_, 4, 0, 1, 2);
  columns[0]->addWidget(station);

  auto* sections = new QGroupBox("断面");
  auto* sc = new QVBoxLayout(sections);
  independent_ = tick("独立断面", "independentBox", false);
  clockwise_ = tick("自动转为顺时针方向", "clockwiseBox", true);
  firstLast_ = tick("首末点按就近设计线", "firstLastBox", false,
                    "第一个和最后一个实测断面点取最近设计断面线参与计算超欠挖面积");
  fitDesign_ = tick("套合设计断面", "fitDesignBox", true);
  auto* size = new QHBoxLayout;
  imgSize_ = edit("100", "imgSizeEdit", 60);
  size->addWidget(new QLabel("图形尺寸："));
  size->addWidget(imgSize_);
  size->addStretch();
  // The four ticks sit above the picture-size row.
  for (QWidget* w : std::initializer_list<QWidget*>{independent_, clockwise_, firstLast_, fitDesign_})
    sc->addWidget(w);
  sc->addLayout(size);
  columns[0]->addWidget(sections);

  auto* looks = new QGroupBox("屏幕图形");
  auto* lg = new QGridLayout(looks);
  designOn_ = tick("设计断面线", "designLineBox", true);
  surveyOn_ = tick("实测断面线", "surveyLineBox", true);
  centreOn_ = tick("中心线", "centreLineBox", true);
  // The colours are chosen by text; drawOptions turns the text into a colour with sectionColour.
  designColour_ = choice("designColourBox", {"红", "黄", "绿", "青", "蓝", "品红", "黑"}, "红");
  surveyColour_ = choice("surveyColourBox", {"红", "黄", "绿", "青", "蓝", "品红", "黑"}, "黑");
  designLine_ = choice("designLinetypeBox", {"实线", "虚线", "点线", "点划线", "双点划线"}, "实线");
  surveyLine_ = choice("surveyLinetypeBox", {"实线", "虚线", "点线", "点划线", "双点划线"}, "点线");
  designLineCad_ = choice("designLinetypeCadBox", {"实线", "虚线", "点线", "点划线", "双点划线"}, "实线");
  surveyLineCad_ = choice("surveyLinetypeCadBox", {"实线", "虚线", "点线", "点划线", "双点划线"}, "点线");
  lg->addWidget(new QLabel("颜色"), 0, 1);
  lg->addWidget(new QLabel("屏幕线型"), 0, 2);
  lg->addWidget(new QLabel("CAD线型"), 0, 3);
  lg->addWidget(designOn_, 1, 0);
  lg->addWidget(designColour_, 1, 1);
  lg->addWidget(designLine_, 1, 2);
  lg->addWidget(designLineCad_, 1, 3);
  lg->addWidget(surveyOn_, 2, 0);
  lg->addWidget(surveyColour_, 2, 1);
  lg->addWidget(surveyLine_, 2, 2);
  lg->addWidget(surveyLineCad_, 2, 3);
  lg->addWidget(centreOn_, 3, 0);
  liveUpdate_ = tick("屏幕图形适时更新", "liveUpdateBox", true, "实测、设计、套合断面适时更新");
  legend_ = tick("绘制图例", "legendBox", false);
  track_ = tick("跟踪最近实测断面点", "trackBox", false);
  lg->addWidget(liveUpdate_, 4, 0, 1, 2);
  lg->addWidget(legend_, 4, 2);
  lg->addWidget(track_, 5, 0, 1, 2);
  // The CAD line types from a library file; this system keeps no CAD program's folders to look in.
  auto* loadTypes = namedButton("载入线型", "loadLineTypesButton", "载入CAD的线型库文件(*.lin)");
  connect(loadTypes, &QPushButton::clicked, this, [this] {
    const QString f = app_.askOpenFileName("载入线型", "线型库 (*.lin)");
    // If no file is picked, the file cannot be read, or it holds no line types, the map is empty
    // and only a red message is shown.
    const auto lines = f.isEmpty() ? std::nullopt : readLinesOrReport(app_, f);
    auto loaded = lines ? readLineTypeFile(*lines) : std::map<std::string, LineTypeDef>{};
    if (loaded.empty()) {
      app_.showinfo({"没有找到AutoCAD的线型库!"}, Qt::red, true);
      return;
    }
    // lineTypes_ is replaced only after a successful load, so a failed load keeps the earlier line
    // types.
    lineTypes_ = std::move(loaded);
    app_.showinfo({"线型库:" + f + " (" + QString::number(lineTypes_.size()) + "种线型)"});
  });
  lg->addWidget(loadTypes, 5, 2, 1, 2);
  columns[1]->addWidget(looks);

  auto* cad = new QGroupBox("输出到CAD");
  auto* cg = new QGridLayout(cad);
  // The two radio buttons get ids 0 and 1, and id 1 (the DXF file) is checked from the start.
  cg->addWidget(radioGroup("", {"服务器创建图形", "DXF图形交换文件"}, cadOutput_, this, 2), 0, 0, 1, 4);
  check(cadOutput_, 1);
  cadOutput_->button(0)->setEnabled(false);  // no running CAD program to talk to
  auto* arrange = new QGroupBox("多图排列");
  auto* ag = new QGridLayout(arrange);
  // The row spacing defaults to a negative value, while the column spacing is positive.
  rowSpace_ = edit("-20", "rowSpaceEdit", 60);
  perLine_ = edit("10", "perLineEdit", 60);
  columnSpace_ = edit("20", "columnSpaceEdit", 60);
  byRows_ = tick("按行排列", "byRowsBox", true);
  perLineLabel_ = new QLabel("每行列数");
  // The label follows the arrangement: with rows ticked the number is columns per row, otherwise
  // rows per column.
  connect(byRows_, &QCheckBox::toggled, this,
          [this](bool on) { perLineLabel_->setText(on ? "每行列数" : "每列行数"); });
  ag->addWidget(new QLabel("行间间距"), 0, 0);
  ag->addWidget(rowSpace_, 0, 1);
  ag->addWidget(perLineLabel_, 0, 2);
  ag->addWidget(perLine_, 0, 3);
  ag->addWidget(byRows_, 1, 0, 1, 2);
  ag->addWidget(new QLabel("列间间距"), 1, 2);
  ag->addWidget(columnSpace_, 1, 3);
  cg->addWidget(arrange, 1, 0, 1, 4);
  border_ = tick("绘制图框", "borderBox", false);
  borderWidth_ = edit("0", "borderWidthEdit", 50);
  borderHeight_ = edit("0", "borderHeightEdit", 50);
  borderLeft_ = edit("2", "borderLeftEdit", 50);
  borderTop_ = edit("2", "borderTopEdit", 50);
  auto* frame = new QHBoxLayout;
  frame->addWidget(border_);
  // Each frame size box is added after its own label, on one line beside the frame tick.
  for (const auto& [label, e] : {std::pair{"宽:", borderWidth_},
                                 {"高:", borderHeight_},
                                 {"左空:", borderLeft_},
                                 {"上空:", borderTop_}}) {
    frame->addWidget(new QLabel(label));
    frame->addWidget(e);
  }
  cg->addLayout(frame, 2, 0, 1, 4);
  labelEvery_ = edit("1", "labelEveryEdit", 40);
  auto* every = new QHBoxLayout;
  every->addWidget(new QLabel("超欠值注记密度:每"));
  every->addWidget(labelEvery_);
  every->addWidget(new QLabel("个点注记一次"));
  every->addStretch();
  markAreas_ = tick("超欠挖面积,", "markAreasBox", true);
  title_ = edit("隧道断面测量", "titleEdit", 160);
  surveyGroup_ = edit("", "surveyGroupEdit", 160);
  surveyors_ = edit("", "surveyorsEdit", 160);
  surveyDate_ = edit("", "surveyDateEdit", 160);
  surveyDate_->setToolTip("双击填入今天的日期");
  // The form filters this box's events so that a double-click fills in the date.
  surveyDate_->installEventFilter(this);
  // Each text with its own height (drawing units).
  auto* texts = new QGridLayout;
  texts->addWidget(new QLabel("字高"), 0, 2);
  // Each entry fills one grid row: a layout spanning the first two columns, or a label in column 0
  // and a value in column 1, and always a new text-height box in column 2. The height box is
  // created here and stored through the pointer.
  const struct {
    QLayout* layout;
    QWidget* label;
    QWidget* value;
    QLineEdit** height;
    const char* name;
    const char* initial;
  } rows[] = {
      {every, nullptr, nullptr, &valueHeight_, "valueHeightEdit", "0.2"},
      {nullptr, new QLabel("断面里程:"), nullptr, &chainageHeight_, "chainageHeightEdit", "0.3"},
      {nullptr, markAreas_, nullptr, &areaHeight_, "areaHeightEdit", "0.25"},
      {nullptr, new QLabel("标题"), title_, &titleHeight_, "titleHeightEdit", "0.3"},
      {nullptr, new QLabel("测量单位:"), surveyGroup_, &groupHeight_, "groupHeightEdit", "0.18"},
      {nullptr, new QLabel("测量人员:"), surveyors_, &surveyorsHeight_, "surveyorsHeightEdit", "0.18"},
      {nullptr, new QLabel("测量时间:"), surveyDate_, &dateHeight_, "dateHeightEdit", "0.18"},
  };
  // The rows start at 1, below the "字高" header.
  int r = 1;
  for (const auto& row : rows) {
    if (row.layout) texts->addLayout(row.layout, r, 0, 1, 2);
    if (row.label) texts->addWidget(row.label, r, 0);
    if (row.value) texts->addWidget(row.value, r, 1);
    *row.height = edit(row.initial, row.name, 50);
    texts->addWidget(*row.height, r, 2);
    ++r;
  }
  auto* notes = new QGroupBox("注记");
  notes->setLayout(texts);
  columns[1]->addWidget(cad);
  columns[2]->addWidget(notes);
  for (QVBoxLayout* c : columns) c->addStretch();

  // These four ticks push their state into the project as soon as they toggle. The other widgets
  // are read only when an action needs them.
  for (QCheckBox* b : {independent_, clockwise_, firstLast_, stationCentre_})
    connect(b, &QCheckBox::toggled, this, [this] { applyToProject(); });
  // The page is returned wrapped in a resizable scroll area, so the three columns stay reachable
  // in a small window.
  auto* scroll = new QScrollArea;
  scroll->setWidget(page);
  scroll->setWidgetResizable(true);
  return scroll;
}

// For example, with the caption "里程+偏距方式" a click switches to chainage mode: the caption becomes
// "XYH方式" and the labels become 里程 and 偏距. The values already in the boxes are not converted.
void TtpMainForm::switchStationMode() {
  const bool toChainage = stationMode_->text() == "里程+偏距方式";
  // The caption always names the other mode.
  stationMode_->setText(toChainage ? "XYH方式" : "里程+偏距方式");
  stationFirstLabel_->setText(toChainage ? "里程" : "X");
  stationSecondLabel_->setText(toChainage ? "偏距" : "Y");
}

// A caption of "XYH方式" means chainage-offset mode is current, because the caption names the other
// mode. Unparsable numbers count as 0.
StationInput TtpMainForm::stationInput() const {
  StationInput s;
  s.mode = stationMode_->text() == "XYH方式" ? StationMode::ChainageOffset : StationMode::XYH;
  s.first = numberOf(stationFirst_, 0.0);
  s.second = numberOf(stationSecond_, 0.0);
  s.H = numberOf(stationH_, 0.0);
  // A plain number in the chainage box is used as it stands. Only text that fails to parse, and
  // only when a road is ready, goes through the road's chainageOf.
  if (s.mode == StationMode::ChainageOffset && project_.road.ready()) {
    // The chainage box may hold a stationing ("K1+200").
    bool plain = false;
    stationFirst_->text().trimmed().toDouble(&plain);
    if (!plain) s.first = project_.road.chainageOf(stationFirst_->text().trimmed().toStdString());
  }
  return s;
}

// Copies the option widgets into project_, which analyseSection, compareProfile and saveContent
// read. The picture size is clamped to 10..4000 and falls back to 100: for example "5" gives 10
// and "abc" gives 100.
void TtpMainForm::applyToProject() {
  project_.options.firstLastPointToNearestLine = firstLast_->isChecked();
  project_.options.autoClockWise = clockwise_->isChecked();
  project_.options.despath = defaultPath_->text().trimmed().toStdString();
  project_.options.imgSize = static_cast<int>(std::clamp(numberOf(imgSize_, 100.0), 10.0, 4000.0));
  project_.independentSections = independent_->isChecked();
  project_.stationIsCentre = stationCentre_->isChecked();
  project_.useDesignDirectly = useDirectly_->isChecked();
}

// Builds the screen drawing options. Each numeric fallback equals that box's initial text.
SectionDrawOptions TtpMainForm::drawOptions() const {
  SectionDrawOptions o;
  o.designLine = designOn_->isChecked();
  o.surveyLine = surveyOn_->isChecked();
  o.centreLine = centreOn_->isChecked();
  o.designColour = sectionColour(designColour_->currentText().toStdString());
  o.surveyColour = sectionColour(surveyColour_->currentText().toStdString());
  o.designLinetype = designLine_->currentText().toStdString();
  o.surveyLinetype = surveyLine_->currentText().toStdString();
  // The label density is truncated toward zero, so "2.7" gives every 2nd point.
  o.labelEvery = static_cast<int>(numberOf(labelEvery_, 1.0));
  o.markAreas = markAreas_->isChecked();
  o.legend = legend_->isChecked();
  o.valueTextHeight = numberOf(valueHeight_, 0.2);
  o.chainageTextHeight = numberOf(chainageHeight_, 0.3);
  o.areaTextHeight = numberOf(areaHeight_, 0.25);
  return o;
}

// CAD output uses the screen options, except that the CAD line-type combos replace the screen
// ones. lineTypes_ is empty until a .lin file has been loaded.
SectionCadOptions TtpMainForm::cadOptions() const {
  SectionCadOptions o;
  o.lineTypes = lineTypes_;
  o.draw = drawOptions();
  o.draw.designLinetype = designLineCad_->currentText().toStdString();
  o.draw.surveyLinetype = surveyLineCad_->currentText().toStdString();
  o.byRows = byRows_->isChecked();
  o.perLine = static_cast<int>(numberOf(perLine_, 10.0));
  o.rowSpace = numberOf(rowSpace_, -20.0);
  o.columnSpace = numberOf(columnSpace_, 20.0);
  o.border = border_->isChecked();
  o.borderWidth = numberOf(borderWidth_, 0.0);
  o.borderHeight = numberOf(borderHeight_, 0.0);
  o.borderLeft = numberOf(borderLeft_, 2.0);
  o.borderTop = numberOf(borderTop_, 2.0);
  o.title = title_->text().toStdString();
  o.surveyGroup = surveyGroup_->text().toStdString();
  o.surveyors = surveyors_->text().toStdString();
  o.surveyDate = surveyDate_->text().toStdString();
  o.titleHeight = numberOf(titleHeight_, 0.3);
  o.groupHeight = numberOf(groupHeight_, 0.18);
  o.surveyorsHeight = numberOf(surveyorsHeight_, 0.18);
  o.dateHeight = numberOf(dateHeight_, 0.18);
  return o;
}

// The browse page is a splitter holding the file list, the raw text and the icon list of
// decomposed sections. Each icon stores its index into decomposed_.
QWidget* TtpMainForm::buildBrowsePage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* split = new QSplitter(Qt::Horizontal);
  memo_ = new QPlainTextEdit;
  memo_->setObjectName("browseText");
  sections_ = new QListWidget;
  sections_->setObjectName("sectionList");
  sections_->setViewMode(QListView::IconMode);
  sections_->setIconSize(QSize(100, 100));
  sections_->setResizeMode(QListView::Adjust);
  sections_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  connect(sections_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    const int i = item->data(Qt::UserRole).toInt();
    // The index is checked because decomposed_ is rebuilt on every decompose.
    if (i < 0 || i >= static_cast<int>(decomposed_.size())) return;
    const SectionAnalysis& a = decomposed_[static_cast<std::size_t>(i)];
    std::vector<SurveyedPoint> points;
    std::vector<SectionPoint> plane;
    // Each analysed point is split into its surveyed values and its plane coordinates.
    for (const AnalysedPoint& p : a.points) points.push_back(p.point), plane.push_back(p.plane);
    // The chosen section replaces the edit table's rows, then goes to analysis, which copies
    // survey_ into analysed_.
    writeSectionRows(survey_, points, plane, a.chainage);
    reloadTables();
    sendToAnalysis();
  });
  files_ = new QListWidget;
  files_->setObjectName("fileList");
  files_->setMaximumWidth(200);
  connect(files_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { openListedFile(item->data(Qt::UserRole).toString()); });
  split->addWidget(files_);
  split->addWidget(memo_);
  split->addWidget(sections_);
  split->setStretchFactor(1, 1);
  layout->addWidget(split, 1);
  auto* row = new QHBoxLayout;
  auto* split_ = namedButton("分解", "decomposeButton", "将实测断面分离出来,需要先设置好中线和纵坡数据");
  connect(split_, &QPushButton::clicked, this, [this] { decompose(); });
  auto* load = namedButton("导入TXT数据文件", "importTextButton");
  connect(load, &QPushButton::clicked, this, [this] { handleCommand("导入(实测)TXT数据文件"); });
  auto* cad = namedButton("输出到CAD", "browseCadButton");
  connect(cad, &QPushButton::clicked, this, [this] {
    const QString f = app_.askExportFileName("输出到CAD", "DXF图形交换文件 (*.dxf)", "dxf");
    // The browse button exports the icon list: the selected icons, or every icon when none is
    // selected.
    if (!f.isEmpty()) writeDxf(f, true);
  });
  for (QWidget* w : std::initializer_list<QWidget*>{load, split_, cad}) row->addWidget(w);
  row->addStretch();
  layout->addLayout(row);
  return page;
}

// The edit page holds the survey table beside the scattered-point table, with three rows of
// buttons below them.
QWidget* TtpMainForm::buildEditPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* split = new QSplitter(Qt::Horizontal);
  split->addWidget(addTable(survey_));
  auto* scatteredBox = new QWidget;
  auto* sl = new QVBoxLayout(scatteredBox);
  sl->setContentsMargins(0, 0, 0, 0);
  sl->addWidget(addTable(scattered_), 1);
  auto* sRow = new QHBoxLayout;
  auto* query = namedButton("查询", "scatteredQueryButton");
  connect(query, &QPushButton::clicked, this, &TtpMainForm::analyseScattered);
  auto* take = namedButton("取用超欠值", "takeValuesButton", "取用这里的计算结果作为分析结果");
  connect(take, &QPushButton::clicked, this, [this] {
    // The scattered results replace the analysed table and the analysis page is shown. The canvas
    // is not redrawn until compare runs.
    analysisFromScattered(scattered_, analysed_);
    reloadTables();
    pages_->setCurrentIndex(analysisPage);
  });
  sRow->addWidget(query);
  sRow->addWidget(take);
  sRow->addStretch();
  sl->addLayout(sRow);
  split->addWidget(scatteredBox);
  layout->addWidget(split, 1);

  auto* row1 = new QHBoxLayout;
  auto* reduce = namedButton("三维到二维", "reduceButton");
  connect(reduce, &QPushButton::clicked, this, &TtpMainForm::reduceEdited);
  auto* sort = namedButton("排序", "sortButton", "实测点重新排序");
  connect(sort, &QPushButton::clicked, this, [this] {
    MsgLines out;
    // The points are sorted only when the station resolves to a plane point; the messages are
    // shown either way.
    if (const auto s = stationInPlane(project_.road, stationInput(), out)) sortAroundStation(survey_, *s);
    show(out);
    reloadTables();
  });
  auto* reverse = namedButton("逆转", "reverseButton", "将测点的顺序逆排序");
  flipS_ = tick("S坐标换符号", "flipSBox", false);
  connect(reverse, &QPushButton::clicked, this, [this] {
    // Reverses the point order and, when the box is ticked, also negates the S coordinates.
    reverseSection(survey_, flipS_->isChecked());
    reloadTables();
  });
  auto* analyse = namedButton("分析", "sendToAnalysisButton", "将编辑好的数据发送到分析页");
  connect(analyse, &QPushButton::clicked, this, &TtpMainForm::sendToAnalysis);
  auto* scatter = namedButton("散点分析", "scatteredButton");
  connect(scatter, &QPushButton::clicked, this, [this] {
    // Rebuilds the scattered table from the surveyed section, then analyses it at once.
    scatteredFromSection(survey_, scattered_);
    analyseScattered();
  });
  for (QWidget* w : std::initializer_list<QWidget*>{reduce, sort, reverse, flipS_, analyse, scatter})
    row1->addWidget(w);
  row1->addStretch();
  layout->addLayout(row1);

  auto* row2 = new QHBoxLayout;
  auto* toDesign = namedButton("转换为设计断面", "toDesignButton");
  connect(toDesign, &QPushButton::clicked, this, [this] {
    const QString f = app_.askExportFileName("转换为设计断面", "设计断面 (*.DES)", "DES");
    if (f.isEmpty()) return;
    Table t = makeDesignProfileTable();
    // The design is built from the plane coordinates of the survey rows into a fresh table, so
    // project_'s design profile is left untouched. A failed save is reported in red.
    designFromSection(sectionRowsOf(survey_).plane).writeTo(t);
    try {
      t.saveToFile(f.toStdString());
    } catch (const std::exception& e) {
      app_.showinfo({f + ": " + e.what()}, Qt::red, true);
    }
  });
  auto* join = namedButton("拼接", "joinButton", "加入SVY格式的数据");
  connect(join, &QPushButton::clicked, this, [this] {
    const QString f =
        app_.askOpenFileName("选择Orvik保存的SVY格式的实测断面数据文件", "实测断面 (*.SVY *.svy)");
    if (f.isEmpty()) return;
    Table more = makeSurveyProfileTable();
    MsgLines out;
    if (loadSectionFile(more, f.toStdString(), out)) {
      // The rows from the second file are appended after the current ones. The chainage is kept
      // from the first row's "a" field, or left out when the survey table was empty. A failed load
      // changes nothing.
      SectionRows a = sectionRowsOf(survey_), b = sectionRowsOf(more);
      a.points.insert(a.points.end(), b.points.begin(), b.points.end());
      a.plane.insert(a.plane.end(), b.plane.begin(), b.plane.end());
      writeSectionRows(survey_, a.points, a.plane, survey_.empty() ? std::nullopt : survey_.asFloat(0, "a"));
      reloadTables();
    }
    show(out);
  });
  auto* save = namedButton("保存", "saveSectionButton", "保存为SVY格式");
  connect(save, &QPushButton::clicked, this, [this] {
    const QString f = app_.askExportFileName("保存", "实测断面 (*.SVY)", "SVY", chainageText());
    if (f.isEmpty()) return;
    MsgLines out;
    // The chainage comes from the chosen file's base name through chainageOf, so renaming the file
    // in the dialog also changes the chainage stored in it.
    saveSectionFile(survey_, project_.road.chainageOf(QFileInfo(f).completeBaseName().toStdString()),
                    f.toStdString(), out);
    show(out);
  });
  auto* savePicture = namedButton("保存图形数据", "savePictureButton");
  connect(savePicture, &QPushButton::clicked, this, [this] { handleCommand("保存(实测)图形数据"); });
  auto* loadPicture =
      namedButton("导入图形数据", "loadPictureButton", "导入TP保存的JPG格式的图形文件进行编辑");
  connect(loadPicture, &QPushButton::clicked, this, [this] { handleCommand("导入(实测)图形数据"); });
  for (QWidget* w : std::initializer_list<QWidget*>{toDesign, join, save, savePicture, loadPicture})
    row2->addWidget(w);
  row2->addStretch();
  layout->addLayout(row2);

  auto* row3 = new QHBoxLayout;
  queryChainage_ = edit("", "queryChainageEdit");
  queryOffset_ = edit("0", "queryOffsetEdit", 60);
  queryX_ = edit("", "queryXEdit", 120);
  queryY_ = edit("", "queryYEdit", 120);
  auto* down = namedButton("↓", "queryCoorButton", "查询坐标");
  connect(down, &QPushButton::clicked, this, [this] {
    // A negative chainage from chainageOf counts as off the line. The offset falls back to 0, and
    // the coordinates are shown to four decimals.
    const double k = project_.road.chainageOf(queryChainage_->text().trimmed().toStdString());
    const auto at = k >= 0.0 ? project_.road.queryRoadCoor(k, numberOf(queryOffset_, 0.0)) : std::nullopt;
    if (!at) return app_.showinfo({"里程不在线路中线上"}, Qt::red);
    queryX_->setText(QString::number(at->x, 'f', 4));
    queryY_->setText(QString::number(at->y, 'f', 4));
  });
  auto* up = namedButton("↑", "queryChainageButton", "查询里程");
  connect(up, &QPushButton::clicked, this, [this] {
    // The reverse query shows the chainage in the road's own stationing and the offset to three
    // decimals.
    const auto at = project_.road.locate({numberOf(queryX_, 0.0), numberOf(queryY_, 0.0)});
    if (!at) return app_.showinfo({"点不在线路中线上"}, Qt::red);
    queryChainage_->setText(qs(project_.road.outerChainage(at->chainage)));
    queryOffset_->setText(QString::number(at->offset, 'f', 3));
  });
  // An entry with a null label adds its button without a label.
  for (const auto& [label, w] : {std::pair<const char*, QWidget*>{"里程", queryChainage_},
                                 {"中线偏距", queryOffset_},
                                 {nullptr, down},
                                 {"X", queryX_},
                                 {"Y", queryY_},
                                 {nullptr, up}}) {
    if (label) row3->addWidget(new QLabel(label));
    row3->addWidget(w);
  }
  row3->addStretch();
  layout->addLayout(row3);
  return page;
}

// The analysis page puts the canvas under the chainage and design-height boxes, and the analysed
// table, the summary and the output buttons on the right.
QWidget* TtpMainForm::buildAnalysisPage() {
  auto* page = new QWidget;
  auto* layout = new QHBoxLayout(page);
  auto* left = new QVBoxLayout;
  auto* top = new QHBoxLayout;
  sectionChainage_ = edit("", "sectionChainageEdit", 110);
  designHeight_ = edit("", "designHeightEdit", 100);
  auto* query = namedButton("查", "queryHeightButton", "查询设计高程");
  query->setMaximumWidth(30);
  connect(query, &QPushButton::clicked, this, &TtpMainForm::queryDesignHeight);
  auto* refresh = namedButton("刷新图形", "compareButton");
  connect(refresh, &QPushButton::clicked, this, &TtpMainForm::compare);
  auto* open = namedButton("打开", "openSectionButton");
  connect(open, &QPushButton::clicked, this, [this] {
    const QString f = app_.askOpenFileName("打开实测断面", "实测断面 (*.SVY *.svy *.jpg *.JPG)");
    if (!f.isEmpty()) openSection(f);
  });
  top->addWidget(new QLabel("断面里程"));
  top->addWidget(sectionChainage_);
  top->addWidget(new QLabel("设计标高"));
  top->addWidget(designHeight_);
  top->addWidget(query);
  top->addWidget(refresh);
  top->addWidget(open);
  top->addStretch();
  left->addLayout(top);
  analysisCanvas_ = new SectionCanvas;
  analysisCanvas_->setObjectName("analysisCanvas");
  connect(analysisCanvas_, &SectionCanvas::doubleClicked, this, &TtpMainForm::compare);
  // The canvas index is used directly on last_.points. This relies on the surveyed line having one
  // vertex per analysed point, in the same order.
  connect(analysisCanvas_, &SectionCanvas::pointTracked, this, [this](int i) {
    if (i < 0 || i >= static_cast<int>(last_.points.size())) return;
    const AnalysedPoint& p = last_.points[static_cast<std::size_t>(i)];
    hint_->setText(QString("点 %1: S=%2 H=%3 超欠值 %4")
                       .arg(i + 1)
                       .arg(p.plane.S, 0, 'f', 3)
                       .arg(p.plane.H, 0, 'f', 3)
                       .arg(p.result.value, 0, 'f', 3));
  });
  left->addWidget(analysisCanvas_, 1);
  designFile_ = new QLabel;
  designFile_->setObjectName("designFileLabel");
  left->addWidget(designFile_);
  layout->addLayout(left, 3);

  auto* right = new QVBoxLayout;
  right->addWidget(addTable(analysed_), 1);
  // The group title states the sign convention used by every value below: over-break is negative
  // and under-break positive.
  auto* info = new QGroupBox("超欠信息(超挖为负值,欠挖为正值)");
  auto* form = new QGridLayout(info);
  auto value = [](const char* name) {
    auto* l = new QLabel("0.000");
    l->setObjectName(name);
    return l;
  };
  maxOver_ = value("maxOverLabel");
  maxUnder_ = value("maxUnderLabel");
  meanOver_ = value("meanOverLabel");
  meanUnder_ = value("meanUnderLabel");
  overArea_ = value("overAreaLabel");
  underArea_ = value("underAreaLabel");
  form->addWidget(new QLabel("最大超挖(m)"), 0, 0);
  form->addWidget(maxOver_, 0, 1);
  form->addWidget(new QLabel("平均"), 0, 2);
  form->addWidget(meanOver_, 0, 3);
  form->addWidget(new QLabel("最大欠挖(m)"), 1, 0);
  form->addWidget(maxUnder_, 1, 1);
  form->addWidget(new QLabel("平均"), 1, 2);
  form->addWidget(meanUnder_, 1, 3);
  form->addWidget(new QLabel("超挖面积(平米)"), 2, 0);
  form->addWidget(overArea_, 2, 1);
  form->addWidget(new QLabel("欠挖面积(平米)"), 3, 0);
  form->addWidget(underArea_, 3, 1);
  right->addWidget(info);
  auto* row = new QHBoxLayout;
  auto* cad = namedButton("输出到CAD", "analysisCadButton");
  connect(cad, &QPushButton::clicked, this, [this] {
    const QString f = app_.askExportFileName("输出到CAD", "DXF图形交换文件 (*.dxf)", "dxf", chainageText());
    if (!f.isEmpty()) writeDxf(f, false);
  });
  auto* excel = namedButton("输出到Excel", "analysisExcelButton", "将分析后的数据输出到MS Excel中");
  connect(excel, &QPushButton::clicked, this, [this] {
    const QString f = app_.askExportFileName("输出到Excel", "Excel文件 (*.xlsx)", "xlsx", chainageText());
    if (f.isEmpty()) return;
    std::string why;
    // On failure, the export's own reason is shown in red.
    if (!exportTableToXlsx(analysed_, f.toStdString(), &why))
      app_.showinfo({"导出到Excel失败：" + qs(why)}, Qt::red, true);
  });
  row->addWidget(cad);
  row->addWidget(excel);
  row->addStretch();
  right->addLayout(row);
  layout->addLayout(right, 2);
  return page;
}

// The design page has the design file list, the profile table above the library group, and the
// design canvas with its buttons.
QWidget* TtpMainForm::buildDesignPage() {
  auto* page = new QWidget;
  auto* layout = new QHBoxLayout(page);
  auto* left = new QVBoxLayout;
  TableView* profileView = addTable(project_.designProfile);
  left->addWidget(profileView, 2);
  auto* library = new QGroupBox("设计断面应用");
  library->setToolTip("定义设计断面的适用范围");
  auto* ll = new QVBoxLayout(library);
  TableView* libraryView = addTable(project_.library);
  ll->addWidget(libraryView, 1);
  // The space key in the type column moves to the next kind; a ".DES" file dropped on the profile
  // loads it, on the library adds a row with its name.
  profileView->installEventFilter(this);
  for (TableView* v : {profileView, libraryView}) {
    v->setAcceptDrops(true);
    v->viewport()->setAcceptDrops(true);
    v->viewport()->installEventFilter(this);
  }
  auto* path = new QHBoxLayout;
  defaultPath_ = edit("", "defaultPathEdit", 400);
  path->addWidget(new QLabel("默认路径:"));
  path->addWidget(defaultPath_, 1);
  ll->addLayout(path);
  useDirectly_ = tick("直接使用", "useDirectlyBox", false, "选中表示不用查询，直接使用本设计断面");
  // With "直接使用" ticked the library has no use, so its group is disabled; the flag reaches the
  // project at once.
  connect(useDirectly_, &QCheckBox::toggled, this, [this, library](bool on) {
    library->setEnabled(!on);
    applyToProject();
  });
  // A non-empty path gets the platform's separator appended when it lacks a trailing slash or
  // backslash, so a file name can be added straight after it.
  connect(defaultPath_, &QLineEdit::editingFinished, this, [this] {
    QString p = defaultPath_->text().trimmed();
    if (!p.isEmpty() && !p.endsWith('/') && !p.endsWith('\\')) defaultPath_->setText(p + QDir::separator());
    applyToProject();
  });
  left->addWidget(useDirectly_);
  left->addWidget(library, 1);
  designFiles_ = new QListWidget;
  designFiles_->setObjectName("designFileList");
  designFiles_->setMaximumWidth(160);
  connect(designFiles_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { openListedFile(item->data(Qt::UserRole).toString()); });
  layout->addWidget(designFiles_);
  layout->addLayout(left, 2);

  auto* right = new QVBoxLayout;
  designCanvas_ = new SectionCanvas;
  designCanvas_->setObjectName("designCanvas");
  connect(designCanvas_, &SectionCanvas::doubleClicked, this, &TtpMainForm::drawDesign);
  right->addWidget(designCanvas_, 1);
  auto* row = new QHBoxLayout;
  auto* refresh = namedButton("刷新图形", "drawDesignButton");
  connect(refresh, &QPushButton::clicked, this, &TtpMainForm::drawDesign);
  mirrorButton_ = namedButton("左侧对称", "mirrorButton");
  acceptMirror_ = namedButton("确定", "acceptMirrorButton");
  acceptMirror_->setVisible(false);
  // One button both mirrors and undoes. While a mirror is pending a click undoes it, otherwise it
  // tries a mirror and shows "确定" only if one was made. The profile is written back and redrawn in
  // every case.
  connect(mirrorButton_, &QPushButton::clicked, this, [this] {
    DesignProfile p = DesignProfile::fromTable(project_.designProfile);
    if (mirror_.pending()) {
      mirror_.undo(p);
      mirrorButton_->setText("左侧对称");
      acceptMirror_->setVisible(false);
    } else if (mirror_.mirror(p)) {
      mirrorButton_->setText("取消对称");
      acceptMirror_->setVisible(true);
    }
    p.writeTo(project_.designProfile);
    setModified(true);
    reloadTables();
    drawDesign();
  });
  connect(acceptMirror_, &QPushButton::clicked, this, [this] {
    // Accepting keeps the mirrored rows, so the next click mirrors afresh instead of undoing.
    mirror_.accept();
    acceptMirror_->setVisible(false);
    mirrorButton_->setText("左侧对称");
  });
  auto* open = namedButton("打开", "openDesignButton");
  connect(open, &QPushButton::clicked, this, [this] {
    const QString f =
        app_.askOpenFileName("选择一个设计断面文件", "设计断面 (*.DES *.des);;设计断面应用 (*.DSG *.dsg)");
    if (!f.isEmpty()) openListedFile(f);
  });
  auto* save = namedButton("保存", "saveDesignButton");
  connect(save, &QPushButton::clicked, this, [this] {
    const QString f = app_.askExportFileName("保存设计断面", "设计断面 (*.DES)", "DES");
    if (f.isEmpty()) return;
    try {
      // Writes the project's design profile as it stands in the table; an exception becomes a red
      // message.
      project_.designProfile.saveToFile(f.toStdString());
    } catch (const std::exception& e) {
      app_.showinfo({f + ": " + e.what()}, Qt::red, true);
    }
  });
  for (QWidget* w : std::initializer_list<QWidget*>{refresh, mirrorButton_, acceptMirror_, open, save})
    row->addWidget(w);
  row->addStretch();
  right->addLayout(row);
  layout->addLayout(right, 3);
  return page;
}

// Lists a folder's files in name order. The suffix is compared in lower case: .des and .dsg go to
// the design list, .txt, .svy and .jpg to the file list, and anything else is skipped. Each item
// keeps its absolute path.
void TtpMainForm::fillFileLists(const QString& folder) {
  files_->clear();
  designFiles_->clear();
  const QFileInfoList all = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
  for (const QFileInfo& f : all) {
    const QString ext = f.suffix().toLower();
    QListWidget* list = ext == "des" || ext == "dsg"                   ? designFiles_
                        : ext == "txt" || ext == "svy" || ext == "jpg" ? files_
                                                                       : nullptr;
    if (!list) continue;
    auto* item = new QListWidgetItem(f.fileName(), list);
    item->setData(Qt::UserRole, f.absoluteFilePath());
  }
}

// Dispatches on the lowercase suffix: .txt goes to the browse text, .des to the design profile,
// .dsg to the library, and anything else to openSection.
bool TtpMainForm::openListedFile(const QString& path) {
  const QString ext = QFileInfo(path).suffix().toLower();
  if (ext == "txt") {
    const auto lines = readLinesOrReport(app_, path);
    if (!lines) return false;
    memo_->setPlainText(toQt(*lines).join('\n'));
    pages_->setCurrentIndex(browsePage);
    return true;
  }
  if (ext == "des" || ext == "dsg") {
    const bool isLibrary = ext == "dsg";
    if (!loadADOFile(isLibrary ? project_.library : project_.designProfile, path, false)) return false;
    setModified(true);
    reloadTables();
    // Only a loaded design profile is redrawn; a loaded library does not change the drawing.
    if (!isLibrary) drawDesign();
    pages_->setCurrentIndex(designPage);
    return true;
  }
  return openSection(path);
}

// A drop on the profile opens the file. A drop on the library adds a row holding only the file
// name, without its folder.
void TtpMainForm::dropDesignFile(const QString& path, bool onLibrary) {
  if (!onLibrary) {
    openListedFile(path);
    return;
  }
  appendDesignFile(project_.library, QFileInfo(path).fileName().toStdString());
  setModified(true);
  reloadTables();
}

bool TtpMainForm::loadRoad(const QString& path) {
  MsgLines out;
  // prepare runs only when the road project loaded, because && stops at the first failure.
  const bool ok = project_.road.loadRoadProject(path.toStdString(), out) && project_.road.prepare(out);
  show(out);
  // The road label is updated either way, and the project is marked modified only after a
  // successful load.
  roadState_->setText(ok ? kTunnelRoadLoaded : kRoadLoadFailed);
  if (ok) setModified(true);
  return ok;
}

QString TtpMainForm::chainageText() const { return sectionChainage_->text().trimmed(); }

// Returns the number of sections decomposed. The text is parsed and both lists are cleared before
// the saved-project check, so an unsaved project ends with empty lists.
int TtpMainForm::decompose() {
  applyToProject();
  MsgLines out;
  const std::vector<SurveyedSection> sections = parseSurveyText(fromQt(memo_->toPlainText()), out);
  decomposed_.clear();
  sections_->clear();
  // The pictures go beside the project: it needs a folder first.
  if (project_.fileName.empty()) {
    app_.showinfo({"请先保存项目!"}, Qt::red, true);
    return 0;
  }
  // The pictures are square, at the picture size that applyToProject clamped.
  const int size = project_.options.imgSize;
  const QString folder = QFileInfo(qs(project_.fileName)).absolutePath();
  for (const SurveyedSection& s : sections) {
    SectionAnalysis a = analyseSection(project_, s);
    appendLines(out, a.messages);
    // An icon: the lines alone, the texts would not be legible.
    SectionDrawOptions o = drawOptions();
    o.labelEvery = 0;
    o.markAreas = false;
    o.chainageLabel = false;
    // "套合设计断面": the design line in the picture.
    o.designLine = o.designLine && fitDesign_->isChecked();
    SectionCanvas canvas;
    canvas.setLayers(sectionLayers(a, o), o);
    const QImage image = canvas.picture(size, size);
    // The picture with the section's data appended, named by its chainage.
    const QString name = qs(a.name.empty() ? s.chainageText : a.name);
    // Any '/' in the name becomes '_', so a section name cannot turn into a subfolder.
    const QString file = folder + "/" + QString(name).replace('/', '_') + ".jpg";
    // The section data is appended only to pictures that were saved. The icon is listed either
    // way.
    if (image.save(file, "JPG")) {
      Table t = makeSurveyProfileTable("ADO_SCal");
      std::vector<SurveyedPoint> points;
      std::vector<SectionPoint> plane;
      for (const AnalysedPoint& p : a.points) points.push_back(p.point), plane.push_back(p.plane);
      writeSectionRows(t, points, plane, a.chainage);
      appendSectionToPicture(t, a.chainage, file.toStdString(), out);
    }
    auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(image)), name, sections_);
    // The stored index equals the section's position in decomposed_, because the push_back comes
    // right after.
    item->setData(Qt::UserRole, static_cast<int>(decomposed_.size()));
    item->setData(Qt::UserRole + 1, file);
    decomposed_.push_back(std::move(a));
  }
  addMsg(out, "分解出 " + std::to_string(decomposed_.size()) + " 个断面");
  // The folder is listed again so the new pictures appear in the file list.
  fillFileLists(folder);
  show(out);
  return static_cast<int>(decomposed_.size());
}

// Reduces the edited 3D points to section coordinates with the station from the station boxes. An
// empty chainage box is sent as "*".
void TtpMainForm::reduceEdited() {
  applyToProject();
  MsgLines out;
  SectionRows rows = sectionRowsOf(survey_);
  SurveyedSection s;
  s.chainageText = chainageText().isEmpty() ? "*" : chainageText().toStdString();
  s.points = rows.points;
  const StationInput st = stationInput();
  // The station is set only when stationPoint resolves; its height always comes from the H box.
  if (const auto at = stationPoint(project_.road, st, out)) s.station = coor_3{at->x, at->y, st.H};
  const SectionAnalysis a = analyseSection(project_, s);
  appendLines(out, a.messages);
  std::vector<SurveyedPoint> points;
  std::vector<SectionPoint> plane;
  for (const AnalysedPoint& p : a.points) points.push_back(p.point), plane.push_back(p.plane);
  // The table is rewritten only when the analysis returned points. A negative chainage means none
  // was found and none is written.
  if (!points.empty())
    writeSectionRows(survey_, points, plane, a.chainage >= 0.0 ? std::optional(a.chainage) : std::nullopt);
  // The chainage box takes the section's name only when a chainage was found.
  if (a.chainage >= 0.0) sectionChainage_->setText(qs(a.name));
  show(out);
  reloadTables();
}

void TtpMainForm::sendToAnalysis() {
  // The whole edited table is copied, so later edits on the edit page do not change this analysis.
  analysed_ = survey_;
  if (!analysed_.empty())
    if (const auto k = analysed_.asFloat(0, "a"); k && *k >= 0.0 && project_.road.ready())
      sectionChainage_->setText(qs(project_.road.outerChainage(*k)));
  queryDesignHeight();
  compare();
  pages_->setCurrentIndex(analysisPage);
}

void TtpMainForm::queryDesignHeight() {
  // The design height box is left unchanged when the chainage is unknown or the road has no height
  // there.
  const double k = project_.road.chainageOf(chainageText().toStdString());
  const auto h = k >= 0.0 ? project_.road.queryRoadHeight(k) : std::nullopt;
  if (h) designHeight_->setText(QString::number(*h, 'f', 4));
}

void TtpMainForm::compare() {
  applyToProject();
  // Without a road the chainage is -1, and an empty design-height box counts as 0.
  const double k = project_.road.ready() ? project_.road.chainageOf(chainageText().toStdString()) : -1.0;
  const SectionRows rows = sectionRowsOf(analysed_);
  SectionAnalysis a = compareProfile(project_, k, numberOf(designHeight_, 0.0), rows.plane);
  if (a.name.empty()) a.name = chainageText().toStdString();
  // The surveyed values are carried over by index, so each analysed point keeps its original
  // measurement.
  for (std::size_t i = 0; i < a.points.size(); ++i) a.points[i].point = rows.points[i];
  showAnalysis(a);
}

void TtpMainForm::showAnalysis(const SectionAnalysis& a) {
  // last_ is kept for the tracking hint and for CAD output of the current section.
  last_ = a;
  designFile_->setText(
      a.design ? qs(kDesignFileCaption + (a.designFile.empty() ? std::string("直接使用") : a.designFile))
               : qs(kDesignNotFound));
  // The caption turns red when no design was found for the section.
  designFile_->setStyleSheet(a.design ? "" : "color: red");
  // a = the over/under value, X = the nearest element, Y = the azimuth to its foot.
  const std::vector<std::size_t> order = [&] {
    std::vector<std::size_t> o(analysed_.rowCount());
    for (std::size_t i = 0; i < o.size(); ++i) o[i] = i;
    std::stable_sort(o.begin(), o.end(), [&](std::size_t x, std::size_t y) {
      return analysed_.asFloat(x, "num").value_or(0) < analysed_.asFloat(y, "num").value_or(0);
    });
    return o;
  }();
  // Without a design the a, X and Y columns keep their previous values.
  if (a.design)
    for (std::size_t i = 0; i < order.size() && i < a.points.size(); ++i) {
      const PointBreak& r = a.points[i].result;
      analysed_.setValue(order[i], "a", r.value);
      analysed_.setValue(order[i], "X", static_cast<double>(r.element));
      analysed_.setValue(order[i], "Y", r.footAzimuth);
    }
  maxOver_->setText(QString::number(a.summary.maxOver, 'f', 3));
  maxUnder_->setText(QString::number(a.summary.maxUnder, 'f', 3));
  meanOver_->setText(QString::number(a.summary.meanOver, 'f', 3));
  meanUnder_->setText(QString::number(a.summary.meanUnder, 'f', 3));
  // The over area is shown as its absolute value and the under area as given. Both stay blank when
  // no areas were computed.
  overArea_->setText(a.areas ? QString::number(std::fabs(a.areas->over), 'f', 4) : QString());
  underArea_->setText(a.areas ? QString::number(a.areas->under, 'f', 4) : QString());
  analysisCanvas_->setLayers(sectionLayers(a, drawOptions()), drawOptions());
  show(a.messages);
  reloadTables();
  // The analysed table's view always exists, since the analysis page creates it in the
  // constructor.
  view(analysed_)->resizeColumnsToContents();
}

bool TtpMainForm::openSection(const QString& path) {
  MsgLines out;
  // Loading into a fresh table means a failed load leaves the analysed table untouched.
  Table t = makeSurveyProfileTable("ADO_SCal");
  const bool ok = loadSectionFile(t, path.toStdString(), out);
  show(out);
  if (!ok) return false;
  analysed_ = std::move(t);
  // The chainage box is filled from the file's base name before the design height is looked up
  // from it.
  sectionChainage_->setText(QFileInfo(path).completeBaseName());
  queryDesignHeight();
  compare();
  pages_->setCurrentIndex(analysisPage);
  return true;
}

void TtpMainForm::analyseScattered() {
  // The scattered table is analysed in place, and its messages are shown.
  show(analyseScatteredTable(project_, scattered_));
  reloadTables();
}

void TtpMainForm::drawDesign() {
  // The profile is sorted by num and computed, then written back so the grid shows the computed
  // values. The result is drawn as an analysis that has only a design line.
  DesignProfile p = DesignProfile::fromTable(project_.designProfile);
  p.sortByNum();
  p.compute(true, 10000.0);
  p.writeTo(project_.designProfile);
  SectionAnalysis a;
  a.name = "设计断面";
  a.design = DesignLine(p);
  SectionDrawOptions o = drawOptions();
  // Value labels, areas and the chainage label are turned off, because a bare design has no
  // surveyed values to annotate.
  o.labelEvery = 0;
  o.markAreas = false;
  o.chainageLabel = false;
  designCanvas_->setLayers(sectionLayers(a, o), o);
  reloadTables();
}

bool TtpMainForm::writeDxf(const QString& path, bool fromList) {
  std::vector<SectionAnalysis> chosen;
  // From the list, the selected icons are exported in list order, or every icon when none is
  // selected. Otherwise only the section last shown on the analysis page is exported.
  if (fromList) {
    const auto selected = sections_->selectedItems();
    for (int i = 0; i < sections_->count(); ++i)
      if (selected.isEmpty() || sections_->item(i)->isSelected())
        chosen.push_back(
            decomposed_[static_cast<std::size_t>(sections_->item(i)->data(Qt::UserRole).toInt())]);
  } else {
    chosen.push_back(last_);
  }
  MsgLines out;
  const bool ok = writeSectionsDxf(chosen, cadOptions(), path.toStdString(), out);
  show(out);
  return ok;
}

// Forces a ".tp" suffix, comparing the suffix case-insensitively: for example "d/a.txt" becomes
// "d/a.tp", while "d/a.TP" is kept as chosen.
QString TtpMainForm::storedFileName(const QString& chosen) const {
  const QFileInfo f(chosen);
  return f.suffix().compare("tp", Qt::CaseInsensitive) == 0 ? chosen
                                                            : f.path() + "/" + f.completeBaseName() + ".tp";
}

bool TtpMainForm::saveContent(const QString& fname) {
  // The widgets are copied into the project first, so the saved options match what is on screen.
  applyToProject();
  MsgLines out;
  const bool ok = project_.saveContent(fname.toStdString(), out);
  show(out);
  // The window's saving status is updated only after a successful save.
  if (ok) putSavingStatus(qs(project_.fileName), titlePrefix(), true);
  return ok;
}

bool TtpMainForm::openPrjFile(const QString& fname) {
  MsgLines out;
  const bool ok = project_.openPrjFile(fname.toStdString(), out);
  show(out);
  if (!ok) {
    app_.showinfo({kTunnelOpenFailed}, Qt::red, true);
    return false;
  }
  // The road label is cleared when the opened project has no ready road.
  roadState_->setText(project_.road.ready() ? kTunnelRoadLoaded : "");
  // The browser folder and the work path are the project's folder.
  if (project_.options.despath.empty()) defaultPath_->setText(QFileInfo(fname).absolutePath() + "/");
  fillFileLists(QFileInfo(fname).absolutePath());
  applyToProject();
  reloadTables();
  // Redraws the loaded design profile, which also writes its computed values back into the table.
  drawDesign();
  return true;
}

// The given lines replace the browse text and the browse page is shown.
bool TtpMainForm::openTxtFile(const QStringList& txt) {
  memo_->setPlainText(txt.join('\n'));
  pages_->setCurrentIndex(browsePage);
  return true;
}

// Returns true for every command it knows, even when the file dialog was cancelled, and false for
// any other command, leaving it to the caller.
bool TtpMainForm::handleCommand(const QString& command) {
  if (command == "导入(实测)TXT数据文件") {
    const QString f = app_.askOpenFileName("导入TXT数据文件", "文本文件 (*.txt *.TXT);;所有文件 (*)");
    if (f.isEmpty()) return true;
    if (const auto lines = readLinesOrReport(app_, f)) {
      // Into the browse text and, its first section, the editing table.
      memo_->setPlainText(toQt(*lines).join('\n'));
      MsgLines out;
      const std::vector<SurveyedSection> s = parseSurveyText(*lines, out);
      if (!s.empty()) {
        // Only the first parsed section reaches the edit table, without plane coordinates or a
        // chainage.
        writeSectionRows(survey_, s.front().points, {}, std::nullopt);
        if (s.front().station) {
          stationFirst_->setText(QString::number(s.front().station->x, 'f', 4));
          stationSecond_->setText(QString::number(s.front().station->y, 'f', 4));
          stationH_->setText(QString::number(s.front().station->z, 'f', 4));
        }
        // A chainage of "*" means none was given, so the chainage box is left as it is.
        if (s.front().chainageText != "*") sectionChainage_->setText(qs(s.front().chainageText));
      }
      show(out);
      reloadTables();
    }
    return true;
  }
  if (command == "导出(实测)到TXT文件") {
    const QString f = app_.askExportFileName("导出到TXT文件", "文本文件 (*.txt)", "txt", chainageText());
    if (f.isEmpty()) return true;
    const StationInput st = stationInput();
    MsgLines out;
    std::optional<coor_3> station;
    // The station is written only when it resolves. An empty chainage box is written as "*".
    if (const auto at = stationPoint(project_.road, st, out)) station = coor_3{at->x, at->y, st.H};
    const TStringList lines = sectionText(chainageText().isEmpty() ? "*" : chainageText().toStdString(),
                                          station, sectionRowsOf(survey_).points);
    try {
      saveLinesFile(f.toStdString(), lines);
    } catch (const std::exception& e) {
      addMsg(out, e.what(), MsgColor::Red);
    }
    show(out);
    return true;
  }
  if (command == "保存(实测)图形数据") {
    const QString f = app_.askExportFileName("保存图形数据", "图形数据 (*.jpg)", "jpg", chainageText());
    if (f.isEmpty()) return true;
    MsgLines out;
    // The picture is taken at the canvas size but never below 100×100. Section data is appended
    // only after a successful save, with the chainage from the chainage box.
    if (!analysisCanvas_
             ->picture(std::max(100, analysisCanvas_->width()), std::max(100, analysisCanvas_->height()))
             .save(f, "JPG"))
      addMsg(out, f.toStdString() + ": 保存失败", MsgColor::Red);
    else
      appendSectionToPicture(survey_, project_.road.chainageOf(chainageText().toStdString()), f.toStdString(),
                             out);
    show(out);
    return true;
  }
  if (command == "导入(实测)图形数据") {
    const QString f = app_.askOpenFileName("导入图形数据", "图形数据 (*.jpg *.JPG)");
    if (f.isEmpty()) return true;
    MsgLines out;
    if (loadSectionFile(survey_, f.toStdString(), out))
      sectionChainage_->setText(QFileInfo(f).completeBaseName());
    show(out);
    reloadTables();
    pages_->setCurrentIndex(editPage);
    return true;
  }
  // Runs compare and returns true through the comma operator.
  if (command == "绘图") return compare(), true;
  if (command == "导出图形") {
    const QString f = app_.askExportFileName("输出到CAD", "DXF图形交换文件 (*.dxf)", "dxf", chainageText());
    // On the browse page the export takes the icon list; on any other page it takes the current
    // analysis.
    if (!f.isEmpty()) writeDxf(f, pages_->currentIndex() == browsePage);
    return true;
  }
  return false;
}

}  // namespace orvik::gui
