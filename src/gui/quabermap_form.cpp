/*
 * Paints a drawing model as a zoomable, pannable map and wraps it in a window with a toolbar and a
 * status row. The window owns the TQuabMap, and the canvas keeps a reference to it. The canvas
 * moves the map's view on wheel, key and drag input, and it hands measuring clicks to the map. It
 * reports back through cursorMoved, measured and measureStateChanged, which the window turns into
 * the coordinate label, the message pane and the checked toolbar actions. On success, each of the
 * three loading paths replaces the map's commands, reapplies the screen options, fits the whole
 * drawing and then lists any drawing problems.
 */
#include "gui/quabermap_form.h"

#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "base/angles.h"
#include "gui/form_helpers.h"
#include "shell/text_file.h"

namespace orvik::gui {

namespace {

// Command colours are Windows RGB numbers (0x00BBGGRR). White would vanish on the white map, so
// it is drawn black, as a CAD program shows its "white" on a light background.
QColor screenColour(long long c) {
  // Negative values and anything from 0xFFFFFF up are drawn black, so white itself never reaches
  // the byte split below.
  if (c < 0 || c >= 0xFFFFFF) return Qt::black;
  // Pure yellow, meant for a dark CAD screen, is hard to see on white: a darker yellow instead.
  if (c == 0x00FFFF) return QColor(200, 160, 0);
  // The low byte is red, the next green and the third blue. For example, 0x0000FF gives
  // QColor(255, 0, 0) and 0xFF0000 gives QColor(0, 0, 255).
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

// Maps the settings' line-style index to a Qt pen style: indexes 1 to 4 give the dashed and dotted
// styles, and 0 or any out-of-range index gives a solid line.
Qt::PenStyle penStyle(int index) {
  switch (index) {
    case 1:
      return Qt::DashLine;
    case 2:
      return Qt::DotLine;
    case 3:
      return Qt::DashDotLine;
    case 4:
      return Qt::DashDotDotLine;
    default:
      return Qt::SolidLine;
  }
}

QPointF qp(ScreenPoint s) { return {s.u, s.v}; }

// Views beyond these scales (pixels per metre) only lose precision or show nothing.
constexpr double kMinScale = 1e-7;
constexpr double kMaxScale = 1e6;
// Texts smaller than this are unreadable on screen.
constexpr double kMinTextPixels = 11.0;

}  // namespace

// ---------------------------------------------------------------------------------------------
// The map

TQuabMapCanvas::TQuabMapCanvas(TQuabMap& map, QWidget* parent) : QWidget(parent), map_(map) {
  setObjectName("quabMapCanvas");
  // Strong focus lets the arrow keys reach keyPressEvent after a click or a tab.
  setFocusPolicy(Qt::StrongFocus);
  // Mouse tracking delivers move events with no button held. This drives the coordinate readout
  // and the rubber-band leg of an unfinished measurement.
  setMouseTracking(true);
  // paintEvent fills the whole rect with white first, so Qt need not erase the background
  // beforehand.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(120, 90);
  // The view gets a pixel size now, so it has valid dimensions before the first resize event
  // arrives.
  map_.view.resize(width(), height());
}

// zoomStep only drives zoomIn and zoomOut; the wheel uses MapView::kWheelStep instead.
void TQuabMapCanvas::setLooks(int lineStyle, double lineWidthMm, double zoomStep) {
  lineStyle_ = penStyle(lineStyle);
  lineWidthMm_ = lineWidthMm;
  zoomStep_ = zoomStep;
  update();
}

void TQuabMapCanvas::userMovedView() {
  // Any pan or zoom by the user ends auto-fitting, so later resizes keep the chosen view instead
  // of refitting.
  autoFit_ = false;
  update();
}

void TQuabMapCanvas::zoomBy(double factor, ScreenPoint anchor) {
  const double next = map_.view.scale() * factor;
  // The negated range test also rejects NaN. For example, at 9e5 pixels per metre a 1.2 step would
  // give 1.08e6, which is above kMaxScale, so nothing happens and autoFit_ keeps its value.
  if (!(next >= kMinScale && next <= kMaxScale)) return;
  map_.view.zoomAt(factor, anchor);
  userMovedView();
}

// Zooms with the widget centre as the anchor; the keys and the toolbar use the same path.
void TQuabMapCanvas::zoomIn() { zoomBy(zoomStep_, {width() / 2.0, height() / 2.0}); }

void TQuabMapCanvas::zoomOut() { zoomBy(1.0 / zoomStep_, {width() / 2.0, height() / 2.0}); }

void TQuabMapCanvas::fitAll() {
  // The view is resized first, so fitView works with the current widget size; auto-fit is then
  // switched back on.
  map_.view.resize(width(), height());
  map_.fitView();
  autoFit_ = true;
  update();
}

void TQuabMapCanvas::startMeasure(MeasureMode mode) {
  map_.measure.start(mode);
  // Escape, a right click and the same toolbar command again all come here with MeasureMode::None,
  // which restores the arrow cursor.
  setCursor(mode == MeasureMode::None ? Qt::ArrowCursor : Qt::CrossCursor);
  setFocus();
  update();
  emit measureStateChanged();
}

QString TQuabMapCanvas::measurePrompt() const {
  const TMapMeasure& m = map_.measure;
  // After a completed measurement the next click starts a new one.
  const std::size_t done = m.points().size();
  // done counts the points the measure holds. With the modulo, 0 and 2 points both ask for a start
  // point. For an angle, 3 points give kSteps[0] again.
  if (m.mode() == MeasureMode::Distance) return done % 2 == 0 ? "量距：单击起点" : "量距：单击终点";
  if (m.mode() == MeasureMode::Angle) {
    static const char* kSteps[] = {"量角：单击测站点（角顶）", "量角：单击起始方向上的点",
                                   "量角：单击终止方向上的点"};
    return kSteps[done % 3];
  }
  return {};
}

void TQuabMapCanvas::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  map_.view.resize(width(), height());
  // Refits only while autoFit_ is still true, that is, until the user first pans or zooms.
  if (autoFit_) map_.fitView();
}

void TQuabMapCanvas::wheelEvent(QWheelEvent* e) {
  // angleDelta is in eighths of a degree, 120 per standard notch. Two notches up give factor =
  // kWheelStep², and one notch down gives 1 / kWheelStep. Purely horizontal scrolling gives 0 and
  // is ignored.
  const double notches = e->angleDelta().y() / 120.0;
  if (notches == 0.0) return;
  const double factor = std::pow(MapView::kWheelStep, notches);
  // The cursor position is the anchor, so zooming follows the mouse.
  zoomBy(factor, {e->position().x(), e->position().y()});
  e->accept();
}

void TQuabMapCanvas::keyPressEvent(QKeyEvent* e) {
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  switch (e->key()) {
    case Qt::Key_Left:
      map_.view.panKey(MapKey::Left);
      break;
    case Qt::Key_Right:
      map_.view.panKey(MapKey::Right);
      break;
    case Qt::Key_Up:
      // Ctrl+Up zooms instead of panning. The early return skips the userMovedView at the end,
      // since zoomBy already calls it.
      if (ctrl) {
        zoomIn();
        return;
      }
      map_.view.panKey(MapKey::Up);
      break;
    case Qt::Key_Down:
      if (ctrl) {
        zoomOut();
        return;
      }
      map_.view.panKey(MapKey::Down);
      break;
    case Qt::Key_PageUp:
      map_.view.panKey(MapKey::PageUp);
      break;
    case Qt::Key_PageDown:
      map_.view.panKey(MapKey::PageDown);
      break;
    case Qt::Key_Plus:
    // The equals key is taken as well as plus, so zooming in works without Shift on keyboards
    // where + shares that key.
    case Qt::Key_Equal:
      zoomIn();
      return;
    case Qt::Key_Minus:
      zoomOut();
      return;
    case Qt::Key_Home:
      fitAll();
      return;
    case Qt::Key_Escape:
      startMeasure(MeasureMode::None);
      return;
    default:
      // Keys not handled here go to QWidget, so they can propagate to the parent.
      QWidget::keyPressEvent(e);
      return;
  }
  // Reached only from the pan cases: marks the view as moved by the user and repaints.
  userMovedView();
}

void TQuabMapCanvas::mousePressEvent(QMouseEvent* e) {
  setFocus();
  const QPointF at = e->position();
  // While measuring, a left click is always a measuring point and never starts a drag. The result
  // is emitted only when measureClick returns true, while the state signal goes out on every click
  // so the prompt advances.
  if (e->button() == Qt::LeftButton && map_.measure.mode() != MeasureMode::None) {
    if (map_.measureClick({at.x(), at.y()})) emit measured(qs(map_.measure.result()));
    emit measureStateChanged();
    update();
    return;
  }
  // The middle button starts a drag even during measuring; the left button does so only when not
  // measuring.
  if (e->button() == Qt::LeftButton || e->button() == Qt::MiddleButton) {
    dragging_ = true;
    dragLast_ = at;
    setCursor(Qt::ClosedHandCursor);
  } else if (e->button() == Qt::RightButton && map_.measure.mode() != MeasureMode::None) {
    startMeasure(MeasureMode::None);
  }
}

void TQuabMapCanvas::mouseMoveEvent(QMouseEvent* e) {
  const QPointF at = e->position();
  if (dragging_) {
    // Pans by the pixel delta since the previous event, then moves dragLast_, so each move event
    // applies only its own increment.
    map_.view.panPixels(at.x() - dragLast_.x(), at.y() - dragLast_.y());
    dragLast_ = at;
    userMovedView();
  }
  hover_ = at;
  const coor_2 w = map_.view.toWorld({at.x(), at.y()});
  // World coordinates are emitted on every move, whether dragging or not.
  emit cursorMoved(w.x, w.y);
  // Repainting while measuring lets the rubber-band leg follow hover_.
  if (map_.measure.mode() != MeasureMode::None) update();
}

void TQuabMapCanvas::mouseReleaseEvent(QMouseEvent* /*e*/) {
  if (!dragging_) return;
  dragging_ = false;
  // Restores the cursor of the current mode: a cross while measuring, an arrow otherwise.
  setCursor(map_.measure.mode() == MeasureMode::None ? Qt::ArrowCursor : Qt::CrossCursor);
}

void TQuabMapCanvas::paintEvent(QPaintEvent* /*e*/) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const WorldBox visible = map_.view.visibleBox();
  // Items are painted in list order, so later commands draw over earlier ones, and the measurement
  // overlay goes on top of all.
  for (const DrawPrimitive& item : map_.drawing.items) {
    // paintItem reads pts[0], and pts[1] for lines, without checks, so items without enough points
    // are skipped here.
    if (item.pts.empty() || (item.kind == PrimitiveKind::Line && item.pts.size() < 2)) continue;
    // Skip what lies wholly outside the window; texts and symbols reach beyond their point, so
    // they are kept whenever their point is near.
    WorldBox box;
    for (const coor_2& q : item.pts) box.add(q);
    // An arc's box is the full circle about pts[0]. For example, centre (100, 50) with radius 10
    // gives the box 90..110 by 40..60.
    if (item.kind == PrimitiveKind::Arc) {
      box = WorldBox{};
      box.add(coor_2{item.pts[0].x - item.radius, item.pts[0].y - item.radius});
      box.add(coor_2{item.pts[0].x + item.radius, item.pts[0].y + item.radius});
    }
    // The slack is the widget's larger side converted to metres. At 800×600 pixels and 2 pixels
    // per metre it is 400 m, so a label whose point lies up to 400 m outside the window is still
    // drawn.
    const double slack = (item.kind == PrimitiveKind::Text || item.kind == PrimitiveKind::Symbol)
                             ? std::max(width(), height()) / map_.view.scale()
                             : 0.0;
    if (box.empty || box.maxX < visible.minX - slack || box.minX > visible.maxX + slack ||
        box.maxY < visible.minY - slack || box.minY > visible.maxY + slack)
      continue;
    paintItem(p, item);
  }
  paintMeasure(p);
}

void TQuabMapCanvas::paintItem(QPainter& p, const DrawPrimitive& item) {
  const MapView& v = map_.view;
  const QColor colour = screenColour(item.colour);
  // Converts millimetres to pixels as mm × dpi / 25.4, with at least one pixel. For example, 0.3
  // mm at 96 dpi is about 1.13 px, and 0.1 mm would give 0.38 px, which is raised to 1.
  QPen pen(colour, std::max(1.0, lineWidthMm_ * logicalDpiX() / 25.4), lineStyle_, Qt::RoundCap,
           Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (item.kind) {
    case PrimitiveKind::Point: {
      const QPointF at = qp(v.toScreen(item.pts[0]));
      // A point is a fixed 7-pixel cross in a 1-pixel pen, whatever the width and style settings
      // are.
      p.setPen(QPen(colour, 1.0));
      p.drawLine(at + QPointF(-3, 0), at + QPointF(3, 0));
      p.drawLine(at + QPointF(0, -3), at + QPointF(0, 3));
      break;
    }
    case PrimitiveKind::Line:
      p.drawLine(qp(v.toScreen(item.pts[0])), qp(v.toScreen(item.pts[1])));
      break;
    case PrimitiveKind::Arc: {
      // Chords short enough that they stay within half a pixel of the true arc.
      const double rPx = item.radius * v.scale();
      // A chord spanning angle θ on a radius of r pixels departs from the arc by about r·θ²/8, so
      // θ = 2·√(1/r) keeps that near half a pixel. For example, r = 400 gives 0.1. Small arcs hit
      // the 0.2 cap, huge ones the 1e-3 floor, and arcs under one pixel use 0.2.
      const double step = rPx > 1.0 ? std::clamp(2.0 * std::sqrt(1.0 / rPx), 1e-3, 0.2) : 0.2;
      QPolygonF poly;
      for (const coor_2& q : arcPolyline(item, step)) poly << qp(v.toScreen(q));
      p.drawPolyline(poly);
      break;
    }
    case PrimitiveKind::Polyline: {
      QPolygonF poly;
      for (const coor_2& q : item.pts) poly << qp(v.toScreen(q));
      p.drawPolyline(poly);
      break;
    }
    case PrimitiveKind::Text: {
      // Heights are drawing units, as in the DXF output, within legible limits on screen.
      QFont f(item.font.empty() ? font().family() : qs(item.font));
      // textPixelHeight gets the height, the current scale and kMinTextPixels; its result is
      // rounded to whole pixels for setPixelSize.
      f.setPixelSize(static_cast<int>(std::lround(textPixelHeight(item.height, v.scale(), kMinTextPixels))));
      p.setFont(f);
      // Text takes a plain pen in the item's colour, not the styled line pen.
      p.setPen(colour);
      // The insertion point is the left end of the base line; a few pixels aside, so that a
      // point's name stays clear of its symbol.
      p.drawText(qp(v.toScreen(item.pts[0])) + QPointF(4.0, -3.0), qs(item.text));
      break;
    }
    case PrimitiveKind::Symbol: {
      // Symbol sizes are font sizes in points: a symbol keeps its size whatever the zoom.
      const double sizePx = std::clamp(item.height, 1.0, 200.0) * logicalDpiY() / 72.0;
      const SymbolShape s = symbolShape(item.symbolKind, v.toScreen(item.pts[0]), sizePx);
      // Symbol outlines take the configured width but are drawn solid, whatever the line-style
      // setting is.
      p.setPen(QPen(colour, std::max(1.0, lineWidthMm_ * logicalDpiX() / 25.4)));
      if (s.circle) {
        p.drawEllipse(qp(s.centre), s.radius, s.radius);
      } else {
        QPolygonF poly;
        for (const ScreenPoint& q : s.polygon) poly << qp(q);
        p.drawPolyline(poly);
      }
      break;
    }
  }
}

// Red overlay: dashed legs between the picked points, a leg to the mouse while the measurement is
// unfinished, and a 4-pixel circle on each picked point.
void TQuabMapCanvas::paintMeasure(QPainter& p) {
  const TMapMeasure& m = map_.measure;
  if (m.mode() == MeasureMode::None || m.points().empty()) return;
  const MapView& v = map_.view;
  const QColor red(220, 0, 0);
  QPolygonF picked;
  for (const coor_2& q : m.points()) picked << qp(v.toScreen(q));
  // needed is 2 for a distance and 3 for an angle. Once that many points are picked, no
  // rubber-band leg is drawn.
  const std::size_t needed = m.mode() == MeasureMode::Distance ? 2 : 3;
  const bool complete = m.points().size() >= needed;
  p.setPen(QPen(red, 1.5, Qt::DashLine));
  if (m.mode() == MeasureMode::Distance) {
    QPolygonF line = picked;
    // hover_ stays empty until the first mouse move over the canvas, so no rubber band appears
    // before that.
    if (!complete && hover_) line << *hover_;
    p.drawPolyline(line);
  } else {
    // Both rays leave the vertex.
    const QPointF vertex = picked[0];
    // With the vertex and the start point picked, one ray is drawn, and the hover leg shows where
    // the second ray would go.
    for (int i = 1; i < picked.size(); ++i) p.drawLine(vertex, picked[i]);
    if (!complete && hover_) p.drawLine(vertex, *hover_);
  }
  p.setPen(QPen(red, 1.5));
  for (const QPointF& q : picked) p.drawEllipse(q, 4.0, 4.0);
}

// ---------------------------------------------------------------------------------------------
// The window

TquabermapFrm::TquabermapFrm(AppServices& app, QWidget* parent)
    : TQuaberForm(app, ProjectType::TextGraphics, parent) {
  bar_ = new QToolBar(this);
  bar_->setObjectName("quabMapToolbar");
  canvas_ = new TQuabMapCanvas(map_, this);
  status_ = new QLabel(this);
  status_->setObjectName("measureResult");
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  cursor_ = new QLabel(this);
  cursor_->setObjectName("cursorCoordinates");

  // Each caption doubles as the command string for handleCommand and as the key in actions_, so a
  // caption must match the name that handleCommand tests for.
  const std::pair<const char*, const char*> commands[] = {{"绘图", "显示全图 (Home)"},
                                                          {"放大", "放大 (+, Ctrl+↑, 滚轮)"},
                                                          {"缩小", "缩小 (-, Ctrl+↓, 滚轮)"},
                                                          {"量距", "单击两点量距离和方位角"},
                                                          {"量角", "依次单击角顶、起始方向点、终止方向点"},
                                                          {"导出DXF文件", "将图形保存为DXF文件"}};
  for (const auto& [caption, tip] : commands) {
    QAction* a = bar_->addAction(caption);
    a->setToolTip(tip);
    const QString c = caption;
    // handleCommand's boolean result is not used by the toolbar.
    connect(a, &QAction::triggered, this, [this, c] { handleCommand(c); });
    actions_[c] = a;
  }
  // Only the measuring actions are checkable. Their checks are set from the measure mode in the
  // measureStateChanged handler, not by clicking.
  actions_["量距"]->setCheckable(true);
  actions_["量角"]->setCheckable(true);

  auto* statusRow = new QHBoxLayout;
  statusRow->setContentsMargins(6, 2, 6, 2);
  statusRow->addWidget(status_, 1);
  statusRow->addWidget(cursor_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar_);
  layout->addWidget(canvas_, 1);
  layout->addLayout(statusRow);

  connect(canvas_, &TQuabMapCanvas::cursorMoved, this, [this](double x, double y) {
    cursor_->setText("x=" + qs(fmtFixed(x, 3)) + "  y=" + qs(fmtFixed(y, 3)));
  });
  connect(canvas_, &TQuabMapCanvas::measured, this, [this](const QString& result) {
    // The last result is kept, so the status row can show it in front of the prompt for the next
    // measurement.
    lastResult_ = result;
    app_.showinfo({result});
  });
  connect(canvas_, &TQuabMapCanvas::measureStateChanged, this, [this] {
    const MeasureMode m = map_.measure.mode();
    actions_["量距"]->setChecked(m == MeasureMode::Distance);
    actions_["量角"]->setChecked(m == MeasureMode::Angle);
    const QString prompt = canvas_->measurePrompt();
    // While measuring, a kept result stays in front of the new prompt. When measuring ends, the
    // prompt is empty, so the status clears, and the kept result is dropped.
    status_->setText(lastResult_.isEmpty() || m == MeasureMode::None ? prompt
                                                                     : lastResult_ + "    " + prompt);
    if (m == MeasureMode::None) lastResult_.clear();
  });

  // Focus given to the window passes to the canvas, so the keys work at once.
  setFocusProxy(canvas_);
  applyOptions();
  resize(sizeHint());
}

void TquabermapFrm::applyOptions() {
  const TappOptions& o = app_.options();
  // The stored option values pass through screenLineWidthMm and zoomStepFactor before they reach
  // the canvas.
  canvas_->setLooks(o.ScrLineType, screenLineWidthMm(o.ScrLineWidth), zoomStepFactor(o.ScrMapScale));
}

QAction* TquabermapFrm::action(const QString& caption) const {
  const auto it = actions_.find(caption);
  // Returns nullptr for a caption that is not on the toolbar.
  return it == actions_.end() ? nullptr : it->second;
}

bool TquabermapFrm::saveContent(const QString& fname) {
  try {
    map_.save(fname.toStdString());
  } catch (const std::exception& e) {
    app_.showinfo({"保存文件失败：" + qs(e.what())}, Qt::red, true);
    return false;
  }
  putSavingStatus(fname, titlePrefix(), true);
  return true;
}

bool TquabermapFrm::openPrjFile(const QString& fname) {
  auto lines = readLinesOrReport(app_, fname);
  // readLinesOrReport has already reported an unreadable file; the map stays as it was.
  if (!lines) return false;
  map_.setCommands(std::move(*lines));
  applyOptions();
  canvas_->fitAll();
  reportProblems(map_.drawing.problems, fname);
  return true;
}

bool TquabermapFrm::openTxtFile(const QStringList& txt) {
  map_.setCommands(fromQt(txt));
  applyOptions();
  canvas_->fitAll();
  // An empty source makes reportProblems number each problem by line only.
  reportProblems(map_.drawing.problems, QString());
  // Lines handed over by another window are not in a file yet.
  setModified(true);
  return true;
}

bool TquabermapFrm::appendToFile(const QString& fname, const QStringList& txt) {
  auto lines = readLinesOrReport(app_, fname);
  if (!lines) return false;
  for (const QString& l : txt) lines->push_back(l.toStdString());
  map_.setCommands(std::move(*lines));
  applyOptions();
  canvas_->fitAll();
  reportProblems(map_.drawing.problems, fname);  // numbered as the lines will be saved
  // Later saves go to fname, whose file does not yet hold the appended lines, hence the modified
  // flag.
  savingName = fname;
  setModified(true);
  return true;
}

void TquabermapFrm::reportProblems(const std::vector<DrawProblem>& problems, const QString& source) {
  QStringList lines;
  for (const DrawProblem& p : problems)
    lines << (source.isEmpty() ? QString("第%1行：").arg(p.line)
                               : QString("%1:%2: ").arg(source).arg(p.line)) +
                 qs(p.message);
  if (!lines.isEmpty()) app_.showinfo(lines, Qt::darkYellow);
}

bool TquabermapFrm::handleCommand(const QString& command) {
  if (command == "绘图") {
    // Redrawing refreshes the model from its commands, reapplies the options and fits the whole
    // drawing, which also turns auto-fit back on.
    map_.refresh();
    applyOptions();
    canvas_->fitAll();
  } else if (command == "放大") {
    canvas_->zoomIn();
  } else if (command == "缩小") {
    canvas_->zoomOut();
  } else if (command == "量距" || command == "量角") {
    const MeasureMode wanted = command == "量距" ? MeasureMode::Distance : MeasureMode::Angle;
    // The same command again ends measuring.
    canvas_->startMeasure(map_.measure.mode() == wanted ? MeasureMode::None : wanted);
  } else if (command == "导出DXF文件") {
    exportDxf(false);
  } else if (command == "导出图形") {
    // Drawing to the CAD program means showing the written file in it; with DXF-file output set,
    // the file is only written.
    exportDxf(app_.options().AutoCadOutType == 0);
  } else {
    // Unknown commands return false; every known one returns true, even when the export was
    // cancelled.
    return false;
  }
  return true;
}

bool TquabermapFrm::exportDxf(bool openAfter) {
  QString fname = app_.askExportFileName("导出DXF文件", "DXF文件 (*.dxf);;所有文件 (*)", "dxf");
  if (fname.isEmpty()) return false;
  // A name without a suffix gets ".dxf": for example, "plan" becomes "plan.dxf", while "plan.txt"
  // is kept as it is.
  if (QFileInfo(fname).suffix().isEmpty()) fname += ".dxf";
  DxfResult r;
  try {
    r = map_.exportDxf(fname.toStdString());
  } catch (const std::exception& e) {
    app_.showinfo({"导出DXF文件失败：" + qs(e.what())}, Qt::red, true);
    return false;
  }
  // Problems found while exporting are listed under the window's saving name, not under the DXF
  // name.
  reportProblems(r.problems, savingName);
  app_.showinfo({"图形已导出到:" + fname});
  if (openAfter) app_.openWrittenFile(fname);
  return true;
}

}  // namespace orvik::gui
