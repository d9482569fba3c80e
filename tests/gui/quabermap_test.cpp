// The text-graphics window driven as a user would, offscreen: opening a ".tm" drawing, zooming
// and panning, measuring on the map, saving and DXF output.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

#include "base/angles.h"
#include "graphics/dxf_writer.h"
#include "gui/main_window.h"
#include "gui/qt_settings_store.h"
#include "gui/quabermap_form.h"

using namespace orvik;
using namespace orvik::gui;

namespace {
const QString kExample = QStringLiteral(ORVIK_EXAMPLES_DIR "/graphics/road_centre_line.tm");

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}
QByteArray readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}
QStringList lines(const QByteArray& bytes) {
  QString text = QString::fromUtf8(bytes);
  text.remove('\r');
  QStringList out = text.split('\n');
  while (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
  return out;
}
}  // namespace

class QuabermapTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::unique_ptr<QtSettingsStore> store_;
  std::unique_ptr<TMainForm> w_;
  QStringList opened_;
  QStringList questions_;
  QString saveAs_;

  QString path(const QString& name) const { return dir_.filePath(name); }

  TquabermapFrm* openExample() {
    auto* f = qobject_cast<TquabermapFrm*>(w_->openProjectFile(kExample));
    if (f) {
      f->parentWidget()->resize(800, 600);
      QApplication::processEvents();
    }
    return f;
  }

  // Where a named point of the drawing is on the screen.
  static QPoint screenOf(TquabermapFrm* f, const char* name) {
    const NamedPoint* p = f->map().drawing.find(name);
    if (!p) return {};
    const ScreenPoint s = f->map().view.toScreen(p->p);
    return {static_cast<int>(std::lround(s.u)), static_cast<int>(std::lround(s.v))};
  }

 private slots:
  void init() {
    store_ = std::make_unique<QtSettingsStore>(dir_.filePath("settings.ini"));
    opened_.clear();
    questions_.clear();
    saveAs_.clear();
    w_ = std::make_unique<TMainForm>(*store_, dir_.filePath("data"));
    w_->openExternally = [this](const QString& p) { opened_ << p; };
    w_->questionProvider = [this](const QString& text) {
      questions_ << text;
      return int(QMessageBox::No);
    };
    w_->saveFileProvider = [this](const QString&, const QString&) { return saveAs_; };
    w_->show();
    w_->start(QString());
  }

  void cleanup() {
    w_.reset();
    QFile::remove(dir_.filePath("settings.ini"));
  }

  void opensTheExampleAndPaintsIt() {
    TquabermapFrm* f = openExample();
    QVERIFY(f);
    QCOMPARE(f->objectName(), QString("TquabermapFrm"));
    QCOMPARE(f->windowTitle(), "图形-" + kExample);
    QCOMPARE(f->savingName, kExample);
    QVERIFY(f->map().drawing.problems.empty());
    QCOMPARE(f->map().drawCmdTxts.size(), std::size_t(33));
    // The whole drawing is in view: every named point lies inside the map.
    const QRect area = f->canvas()->rect();
    for (const NamedPoint& p : f->map().drawing.points) {
      const ScreenPoint s = f->map().view.toScreen(p.p);
      QVERIFY2(area.contains(QPoint(int(s.u), int(s.v))), p.name.c_str());
    }
    // North up, east right: the end point (furthest east) is right of the start, K2 (north of K1)
    // is above it.
    QVERIFY(screenOf(f, "终点").x() > screenOf(f, "JD1").x());
    QVERIFY(screenOf(f, "控制点K2").y() < screenOf(f, "控制点K1").y());
    // The picture holds the commands' colours (Windows RGB numbers): red straights (255), the blue
    // arc (16711680) and olive spirals (32896).
    const QImage img = f->canvas()->grab().toImage();
    int red = 0, blue = 0, olive = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QColor c = img.pixelColor(x, y);
        if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++red;
        if (c.blue() > 200 && c.red() < 60 && c.green() < 60) ++blue;
        if (c.red() > 100 && c.green() > 100 && c.blue() < 60 && std::abs(c.red() - c.green()) < 20) ++olive;
      }
    QVERIFY(red > 50);
    QVERIFY(blue > 50);
    QVERIFY(olive > 20);
  }

  void zoomsAndPans() {
    TquabermapFrm* f = openExample();
    QVERIFY(f);
    MapView& v = f->map().view;
    const double fitted = v.scale();
    const coor_2 centre = v.centre();
    // The zoom step follows the setting (20 % by default), about the centre of the map.
    w_->command("放大")->trigger();
    QCOMPARE(v.scale(), fitted * 1.2);
    QVERIFY(std::fabs(v.centre().x - centre.x) < 1e-9 && std::fabs(v.centre().y - centre.y) < 1e-9);
    w_->command("缩小")->trigger();
    QVERIFY(std::fabs(v.scale() - fitted) < 1e-9 * fitted);
    TappOptions o = w_->options();
    o.ScrMapScale = 50;
    w_->applyOptions(o);
    f->handleCommand("绘图");
    f->handleCommand("放大");
    QVERIFY(std::fabs(v.scale() - fitted * 1.5) < 1e-9 * fitted);

    // Keys: + and - zoom; arrows move the view the way they point.
    f->handleCommand("绘图");
    QTest::keyClick(f->canvas(), Qt::Key_Plus);
    QVERIFY(std::fabs(v.scale() - fitted * 1.5) < 1e-9 * fitted);
    QTest::keyClick(f->canvas(), Qt::Key_Minus);
    QVERIFY(std::fabs(v.scale() - fitted) < 1e-9 * fitted);
    const coor_2 before = v.centre();
    QTest::keyClick(f->canvas(), Qt::Key_Up);
    QVERIFY(v.centre().x > before.x);
    QTest::keyClick(f->canvas(), Qt::Key_Right);
    QVERIFY(v.centre().y > before.y);
    QTest::keyClick(f->canvas(), Qt::Key_PageDown);
    QVERIFY(v.centre().x < before.x);

    // The wheel zooms about the mouse: the world point under it stays there.
    const QPoint mouse(200, 150);
    const coor_2 under = v.toWorld({200.0, 150.0});
    QWheelEvent wheel(QPointF(mouse), f->canvas()->mapToGlobal(QPointF(mouse)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    const double beforeWheel = v.scale();
    QApplication::sendEvent(f->canvas(), &wheel);
    QVERIFY(v.scale() > beforeWheel);
    const ScreenPoint back = v.toScreen(under);
    QVERIFY(std::fabs(back.u - 200.0) < 1e-6 && std::fabs(back.v - 150.0) < 1e-6);

    // "绘图" shows the whole drawing again.
    w_->command("绘图")->trigger();
    QVERIFY(std::fabs(v.scale() - fitted) < 1e-9 * fitted);
  }

  void measuresAKnownDistanceAndAngle() {
    TquabermapFrm* f = openExample();
    QVERIFY(f);
    w_->command("放大")->trigger();
    w_->command("量距")->trigger();
    QVERIFY(f->action("量距")->isChecked());
    QCOMPARE(f->statusLabel()->text(), QString("量距：单击起点"));
    // Clicks a few pixels off the control points take the points themselves.
    QTest::mouseClick(f->canvas(), Qt::LeftButton, {}, screenOf(f, "控制点K1") + QPoint(2, -2));
    QCOMPARE(f->statusLabel()->text(), QString("量距：单击终点"));
    QTest::mouseClick(f->canvas(), Qt::LeftButton, {}, screenOf(f, "控制点K2") + QPoint(-3, 1));
    // K1 (3120, 5260) to K2 (3320, 5330): √(200² + 70²) = 211.8962 m, azimuth 19°17′24″.
    QVERIFY(std::fabs(f->map().measure.value() - std::sqrt(44900.0)) < 1e-9);
    QVERIFY(f->statusLabel()->text().startsWith("距离：211.8962 m  方位角：19.1724"));
    QVERIFY(w_->messagePane()->lines().last().startsWith("距离：211.8962 m"));

    // "量角": vertex K1, from K2 round to ZH, clockwise.
    w_->command("量角")->trigger();
    QVERIFY(f->action("量角")->isChecked());
    QVERIFY(!f->action("量距")->isChecked());
    for (const char* n : {"控制点K1", "控制点K2", "ZH"})
      QTest::mouseClick(f->canvas(), Qt::LeftButton, {}, screenOf(f, n) + QPoint(1, 1));
    const TDrawing& d = f->map().drawing;
    const double expected = measureAngle(d.find("控制点K1")->p, d.find("控制点K2")->p, d.find("ZH")->p);
    QVERIFY(std::fabs(f->map().measure.value() - expected) < 1e-12);
    QVERIFY(f->statusLabel()->text().startsWith("角度："));

    // Esc ends measuring; a click then does not measure.
    QTest::keyClick(f->canvas(), Qt::Key_Escape);
    QCOMPARE(f->map().measure.mode(), MeasureMode::None);
    QVERIFY(!f->action("量角")->isChecked());
  }

  void exportsDxf() {
    TquabermapFrm* f = openExample();
    QVERIFY(f);
    // The window's own command writes the file only; a name without extension gets ".dxf".
    saveAs_ = path("road");
    f->action("导出DXF文件")->trigger();
    const QByteArray dxf = readFile(path("road.dxf"));
    QVERIFY(dxf.contains("ENTITIES"));
    QVERIFY(dxf.contains("MyLayer99"));
    // Chinese texts as the DXF's \U+ escapes.
    QVERIFY(dxf.contains(QByteArray::fromStdString(dxfText("某某公路中线示意图"))));
    QVERIFY(dxf.trimmed().endsWith("EOF"));
    QVERIFY(opened_.isEmpty());
    QCOMPARE(w_->messagePane()->lines().last(), "图形已导出到:" + path("road.dxf"));

    // "导出图形" sends the drawing to the CAD program: written, then opened.
    saveAs_ = path("shown.dxf");
    w_->command("导出图形")->trigger();
    QVERIFY(QFile::exists(path("shown.dxf")));
    QCOMPARE(opened_, QStringList{path("shown.dxf")});
    QCOMPARE(readFile(path("shown.dxf")), dxf);

    // With DXF-file output set, it is written only; a cancelled dialog writes nothing.
    TappOptions o = w_->options();
    o.AutoCadOutType = 1;
    w_->applyOptions(o);
    saveAs_ = path("file-only.dxf");
    w_->command("导出图形")->trigger();
    QVERIFY(QFile::exists(path("file-only.dxf")));
    QCOMPARE(opened_.size(), 1);
    saveAs_.clear();
    QVERIFY(!f->exportDxf(true));

    // A file that cannot be written is reported, not claimed as done.
    saveAs_ = path("no-such-folder/x.dxf");
    QVERIFY(!f->exportDxf(false));
    QVERIFY(w_->messagePane()->lines().last().startsWith("导出DXF文件失败"));
  }

  void savesTheLinesAndClosesWithoutAsking() {
    TquabermapFrm* f = openExample();
    QVERIFY(f);
    saveAs_ = path("copy.tm");
    w_->command("另存为")->trigger();
    QCOMPARE(lines(readFile(path("copy.tm"))), lines(readFile(kExample)));
    QCOMPARE(f->savingName, path("copy.tm"));
    QCOMPARE(f->windowTitle(), "图形-" + path("copy.tm"));

    // Lines handed over by another window: by default the window closes without a question.
    auto* g = qobject_cast<TquabermapFrm*>(w_->newProject(ProjectType::TextGraphics));
    QVERIFY(g);
    QVERIFY(g->openTxtFile({"1,A,0,0", "2,B,100,0", "BN,A,B,255"}));
    QCOMPARE(g->map().drawing.items.size(), std::size_t(1));
    QPointer<QWidget> sub = g->parentWidget();
    sub->close();
    QTRY_VERIFY(!sub);
    QVERIFY(questions_.isEmpty());

    // With the setting off, unsaved lines are not lost silently.
    TappOptions o = w_->options();
    o.closeNotNotify = false;
    w_->applyOptions(o);
    g = qobject_cast<TquabermapFrm*>(w_->newProject(ProjectType::TextGraphics));
    QVERIFY(g->openTxtFile({"1,A,0,0", "2,B,100,0", "BN,A,B,255"}));
    sub = g->parentWidget();
    sub->close();
    QCOMPARE(questions_.size(), 1);
    QTRY_VERIFY(!sub);
  }

  void badLinesAreNamedByFileAndLine() {
    // An undefined point and a decimal colour: both lines reported, the rest drawn.
    const QString bad = path("bad.tm");
    writeFile(bad, "1,A,0,0\n2,B,10,0\nBN,A,Q,0\nB,0,0,5,5,1.5\nBN,A,B,0\n");
    auto* f = qobject_cast<TquabermapFrm*>(w_->openProjectFile(bad));
    QVERIFY(f);
    QCOMPARE(f->map().drawing.items.size(), std::size_t(1));
    const QStringList msgs = w_->messagePane()->lines();
    QVERIFY(msgs.filter(bad + ":3: ").size() == 1);
    QVERIFY(msgs.filter(bad + ":4: ").size() == 1);

    // A file that cannot be read opens no window.
    QVERIFY(!w_->openProjectFile(path("missing.tm")));
    QCOMPARE(w_->projects().size(), 1);
  }
};

QTEST_MAIN(QuabermapTest)
#include "quabermap_test.moc"
