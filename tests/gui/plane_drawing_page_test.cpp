// The page "图表&R" of the plane window driven once: the example adjusted, its plan shown in a
// text-graphics window, written as DXF and reported to Word and Excel, offscreen.
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDialog>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <fstream>

#include "frame_test.h"
#include "gui/plane_form.h"
#include "gui/quabermap_form.h"

using namespace orvik;
using namespace orvik::gui;

class PlaneDrawingPageTest : public FrameTest {
  Q_OBJECT

 private slots:
  void initTestCase() { startFrame(); }
  void cleanupTestCase() { finishFrame(); }

  void planDrawingAndReport() {
    auto* p = qobject_cast<Tpmainform*>(w_->openProjectFile(ORVIK_EXAMPLES_DIR "/plane/example-network.pxy"));
    QVERIFY(p);
    p->findChild<QPushButton*>("BitBtn2")->click();
    QCOMPARE(p->project().dm.ADO_point.rowCount(), std::size_t(15));
    QCOMPARE(p->pages()->tabText(5), QString("图表&R"));
    p->pages()->setCurrentIndex(5);

    // "屏幕图形": a text-graphics window titled after the project with every point drawn.
    p->findChild<QPushButton*>("drawScreenMap")->click();
    auto* map = qobject_cast<TquabermapFrm*>(w_->activeProject());
    QVERIFY(map);
    QCOMPARE(map->windowTitle(), QString("边角网图：example-network.pxy"));
    QCOMPARE(map->map().drawing.points.size(), std::size_t(15));
    QVERIFY(map->map().drawing.problems.empty());
    map->contentSaved = true;
    map->parentWidget()->close();

    // "C&AD网图" into the file of the save dialog.
    saveAs_ = dir_.filePath("plan.dxf");
    p->findChild<QPushButton*>("drawOutCadMap")->click();
    QVERIFY(QFileInfo(saveAs_).size() > 1000);

    // "全选", then "输出" to Word and to Excel.
    auto* all = p->findChild<QCheckBox*>("selectAll");
    all->setChecked(true);
    QVERIFY(p->project().options.outputRawData && p->project().options.outputfreeNet);
    for (const char* name : {"report.docx", "report.xlsx"}) {
      saveAs_ = dir_.filePath(name);
      p->findChild<QComboBox*>("reportTarget")->setCurrentIndex(QString(name).endsWith("xlsx") ? 1 : 0);
      p->findChild<QPushButton*>("OutReport")->click();
      QVERIFY(QFileInfo(saveAs_).size() > 1000);
    }
    QVERIFY(!w_->messagePane()->lines().filter("报表已输出到").isEmpty());
  }

  // The samples of "屏幕绘图参数" open their dialogs; the choices are kept and drawn.
  void samplesChooseColoursAndSizes() {
    auto* p = qobject_cast<Tpmainform*>(w_->openProjectFile(ORVIK_EXAMPLES_DIR "/plane/example-network.pxy"));
    QVERIFY(p);
    p->findChild<QPushButton*>("BitBtn2")->click();
    p->pages()->setCurrentIndex(5);
    const PlaneOptions& o = p->project().options;
    answerColour(QColor(0x11, 0x22, 0x33));
    p->findChild<QPushButton*>("knownSample")->click();
    QCOMPARE(o.scnKnownPntColor, 0x332211);  // stored blue-green-red
    answerColour(QColor(0, 0x80, 0));
    p->findChild<QPushButton*>("lineSample")->click();
    QCOMPARE(o.scnLineColor, 0x008000);
    // "控制点": the font dialog gives the size, then the colour dialog the colour.
    QTimer::singleShot(0, [this] {
      auto* fonts = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
      QVERIFY(fonts);
      QFont f = fonts->currentFont();
      f.setPointSize(14);
      fonts->setCurrentFont(f);
      answerColour(QColor(0xFF, 0, 0));
      fonts->accept();
    });
    p->findChild<QPushButton*>("nameSample")->click();
    QCOMPARE(o.scnpntNameSize, 14);
    QCOMPARE(o.scnpntNameColor, 0x0000FF);
    if (qEnvironmentVariableIsSet("ORVIK_SHOTS")) {
      p->window()->resize(1366, 768);
      p->window()->grab().save(qEnvironmentVariable("ORVIK_SHOTS") + "/drawing-page.png");
    }

    // With "文本图形输出添加到已有文件" the plan follows the lines of the chosen file.
    const QString existing = dir_.filePath("existing.tm");
    std::ofstream(existing.toStdString()) << "1,Q1,100,100\n2,Q2,200,200\nB,100,100,200,200,0\n";
    TappOptions options = w_->options();
    options.TxtImgAppend2ExistsFile = true;
    w_->applyOptions(options);
    w_->openFileProvider = [existing](const QString&, const QString&) { return existing; };
    p->findChild<QPushButton*>("drawScreenMap")->click();
    auto* map = qobject_cast<TquabermapFrm*>(w_->activeProject());
    QVERIFY(map);
    QCOMPARE(map->savingName, existing);
    QCOMPARE(map->map().drawing.points.size(), std::size_t(15 + 2));
    const TStringList& kept = map->map().drawCmdTxts;
    QCOMPARE(kept.front(), std::string("1,Q1,100,100"));
    QVERIFY(std::find(kept.begin(), kept.end(), "PN,A,T,6," + std::to_string(0x332211)) != kept.end());
    map->contentSaved = true;
    map->parentWidget()->close();
    w_->openFileProvider = nullptr;
    options.TxtImgAppend2ExistsFile = false;
    w_->applyOptions(options);
  }

 private:
  // Answers the next colour dialog with c.
  void answerColour(const QColor& c) {
    QTimer::singleShot(0, [c] {
      auto* d = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
      if (!d) return;
      d->setCurrentColor(c);
      d->accept();
    });
  }
};

QTEST_MAIN(PlaneDrawingPageTest)
#include "plane_drawing_page_test.moc"
