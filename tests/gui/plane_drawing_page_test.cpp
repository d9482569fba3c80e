// The page "图表&R" of the plane window driven once: the example adjusted, its plan shown in a
// text-graphics window, written as DXF and reported to Word and Excel, offscreen.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QPushButton>
#include <QtTest>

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
};

QTEST_MAIN(PlaneDrawingPageTest)
#include "plane_drawing_page_test.moc"
