// The text-graphics window: a list of drawing commands (the project's content, saved as plain
// lines) shown as a map with north up and east to the right, with zooming, panning, distance and
// angle measuring, and DXF output. The map model lives in core; this window paints it and hands
// it the user's mouse and keys.
#pragma once

#include <QAction>
#include <QLabel>
#include <QToolBar>
#include <map>
#include <optional>
#include <vector>

#include "graphics/quab_map.h"
#include "gui/quaber_form.h"

namespace orvik::gui {

// The map itself: paints the drawing through the view and forwards wheel, keys and clicks.
class TQuabMapCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit TQuabMapCanvas(TQuabMap& map, QWidget* parent = nullptr);

  // Screen looks from the settings: line style index ("实线" … "双点划线"), line width in mm and
  // the zoom factor of one "放大" step.
  void setLooks(int lineStyle, double lineWidthMm, double zoomStep);
  double zoomStep() const { return zoomStep_; }

  void zoomIn();
  void zoomOut();
  // The whole drawing in view; also done again on resizing until the user moves the view.
  void fitAll();
  void startMeasure(MeasureMode mode);
  // What the next measuring click is for, or empty when not measuring.
  QString measurePrompt() const;

 signals:
  void cursorMoved(double x, double y);
  void measured(const QString& result);
  void measureStateChanged();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void zoomBy(double factor, ScreenPoint anchor);
  void userMovedView();
  void paintItem(QPainter& p, const DrawPrimitive& item);
  void paintMeasure(QPainter& p);

  TQuabMap& map_;
  Qt::PenStyle lineStyle_ = Qt::SolidLine;
  double lineWidthMm_ = 0.3;
  double zoomStep_ = 1.2;
  bool autoFit_ = true;
  bool dragging_ = false;
  QPointF dragLast_;
  std::optional<QPointF> hover_;
};

class TquabermapFrm : public TQuaberForm {
  Q_OBJECT
 public:
  explicit TquabermapFrm(AppServices& app, QWidget* parent = nullptr);

  bool saveContent(const QString& fname) override;
  bool openPrjFile(const QString& fname) override;
  // Takes the lines as the new drawing (other windows hand their maps over this way).
  bool openTxtFile(const QStringList& txt) override;
  // The lines of the file fname followed by txt; the window saves back to fname. False (with a
  // message) when the file cannot be read.
  bool appendToFile(const QString& fname, const QStringList& txt);
  QString defaultFileExtname() const override { return "tm"; }
  // "绘图", "放大", "缩小", "量距", "量角", "导出图形" and "导出DXF文件".
  bool handleCommand(const QString& command) override;
  // A drawing is output, not work in progress: by default it closes without asking.
  bool asksBeforeClosing() const override { return !app_.options().closeNotNotify; }

  // Asks for a DXF file name and writes the drawing there; with openAfter the file is then shown
  // in the default program for DXF files. False when cancelled or failed.
  bool exportDxf(bool openAfter);

  TQuabMap& map() { return map_; }
  TQuabMapCanvas* canvas() const { return canvas_; }
  QLabel* statusLabel() const { return status_; }
  QAction* action(const QString& caption) const;
  QSize sizeHint() const override { return {980, 540}; }

 private:
  void applyOptions();
  void reportProblems(const std::vector<DrawProblem>& problems, const QString& source);

  TQuabMap map_;
  TQuabMapCanvas* canvas_;
  QLabel* status_;
  QLabel* cursor_;
  QToolBar* bar_;
  std::map<QString, QAction*> actions_;
  QString lastResult_;
};

}  // namespace orvik::gui
