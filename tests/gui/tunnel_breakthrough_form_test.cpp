// The breakthrough window driven on the tunnel example as a user would, offscreen: the road and
// the network chosen through the dialogs, "查询", the portals, both outside estimates, the
// allocation, "模拟导线", "计算", "估算" and the report tree saved as XML.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>
#include <pugixml.hpp>

#include "frame_test.h"
#include "gui/tunnel_breakthrough_form.h"

using namespace orvik;
using namespace orvik::gui;

namespace {
// The example centre-line project that the road dialog answers with.
const QString kRoad = QString(ORVIK_EXAMPLES_DIR) + "/road/highway.rd";
// The example control-network adjustment result that the network dialog answers with.
const QString kNet = QString(ORVIK_EXAMPLES_DIR) + "/tunnel/tunnel-control.dat";

// Looks a widget up by object name. If it is missing, qFatal stops the run with that name, rather
// than leaving a null pointer to crash later.
template <class W>
W* child(QWidget* f, const char* name) {
  W* w = f->findChild<W*>(name);
  if (!w) qFatal("no widget %s", name);
  return w;
}
// These helpers press a button, set a line edit's text or read it back, each located by child().
void click(QWidget* f, const char* name) { child<QPushButton>(f, name)->click(); }
void type(QWidget* f, const char* name, const QString& text) { child<QLineEdit>(f, name)->setText(text); }
QString textOf(QWidget* f, const char* name) { return child<QLineEdit>(f, name)->text(); }
}  // namespace

// One slot walks the breakthrough window's four pages in order. Later steps depend on the road,
// network and adopted values set by the earlier ones.
class BreakthroughFormTest : public FrameTest {
  Q_OBJECT

  void saveScreenshot(TTTEform* f) {
    // The screenshot is taken only when ORVIK_SCREENSHOT names a file. It is grabbed at 1366×768
    // after a 500 ms wait for the maximized layout.
    const QString out = qEnvironmentVariable("ORVIK_SCREENSHOT");
    if (out.isEmpty()) return;
    w_->resize(1366, 768);
    // The refused file of the test above is no part of the picture.
    w_->messagePane()->clear();
    f->parentWidget()->showMaximized();
    QTest::qWait(500);
    QVERIFY(w_->grab().save(out));
  }

 private slots:
  void initTestCase() { startFrame(); }
  void cleanupTestCase() { finishFrame(); }

  void wholeEstimateOnTheExample() {
    auto* f = qobject_cast<TTTEform*>(w_->newProject(ProjectType::TunnelBreakthrough));
    QVERIFY(f);
    QCOMPARE(f->windowTitle(), QString("隧道测量贯通误差预计"));
    QStringList tabs;
    for (int i = 0; i < f->pages()->count(); ++i) tabs << f->pages()->tabText(i);
    QCOMPARE(tabs, (QStringList{"隧道位置", "洞外估算", "洞内设计", "报告"}));
    // A fresh window already shows 246.577 in "sightLabel", before any input.
    QCOMPARE(child<QLabel>(f, "sightLabel")->text(), QString("246.577"));

    QString openTitle;
    // This replaces the open dialog. It records the title asked with and answers with the road
    // file for a "选择中线" title, and with the network otherwise.
    w_->openFileProvider = [&](const QString& title, const QString&) {
      openTitle = title;
      return title.startsWith("选择中线") ? kRoad : kNet;
    };
    click(f, "roadButton");
    QCOMPARE(openTitle, QString("选择中线项目文件(*.rd)用于隧道误差估算:"));
    QCOMPARE(child<QLabel>(f, "roadLabel")->text(), QString("中线数据：highway.rd"));
    type(f, "entranceChainage", "K13+200");
    type(f, "exitChainage", "K16+100");
    type(f, "breakthroughChainage", "K14+650");
    // Entrance K13+200 to exit K16+100 gives 2900.000 in total, and the breakthrough at K14+650
    // lies 1450.000 from the entrance.
    click(f, "locateButton");
    QCOMPARE(textOf(f, "totalLength"), QString("2900.000"));
    QCOMPARE(textOf(f, "entranceLength"), QString("1450.000"));
    QVERIFY(!textOf(f, "breakthroughX").isEmpty());

    // A file that is not a network result leaves the lists as they were.
    w_->openFileProvider = [&](const QString&, const QString&) { return kRoad; };
    click(f, "networkButton");
    QCOMPARE(child<QLabel>(f, "networkLabel")->text(), QString("网形数据读取错误！"));
    QCOMPARE(child<QComboBox>(f, "entrancePoint")->count(), 0);
    w_->openFileProvider = [&](const QString& title, const QString&) {
      openTitle = title;
      return kNet;
    };
    click(f, "networkButton");
    QCOMPARE(openTitle, QString("选择控制网平差结果数据"));
    QCOMPARE(child<QLabel>(f, "networkLabel")->text(), QString("网形数据：tunnel-control.dat"));
    // Picking JK1 with backsight JK2 fills the backsight length from the network: 453.436.
    child<QComboBox>(f, "entrancePoint")->setCurrentText("JK1");
    child<QComboBox>(f, "entranceBacksight")->setCurrentText("JK2");
    child<QComboBox>(f, "exitPoint")->setCurrentText("CK1");
    child<QComboBox>(f, "exitBacksight")->setCurrentText("CK2");
    QCOMPARE(textOf(f, "entranceBacksightLength"), QString("453.436"));
    QVERIFY(!textOf(f, "exitAzimuthError").isEmpty());

    // Approximate with no azimuth error: m0 itself; Mx stays off.
    type(f, "entranceAdopted", "0");
    type(f, "exitAdopted", "0");
    click(f, "outerButton");
    QCOMPARE(textOf(f, "lateralMy"), QString("20.00"));
    QVERIFY(!child<QLineEdit>(f, "longitudinalMx")->isEnabled());
    type(f, "entranceAdopted", "1.0");
    type(f, "exitAdopted", "1.0");

    child<QRadioButton>(f, "rigorousMethod")->click();
    click(f, "outerButton");
    QVERIFY(child<QLineEdit>(f, "longitudinalMx")->isEnabled());
    QCOMPARE(textOf(f, "lateralMy"),
             QString::fromStdString(boxText(BreakthroughBox::rigorousError, *f->state().lateralMm)));

    // The remainder for inside the tunnel is √(65² − Mo²), e.g. Mo = 25 gives √(4225 − 625) =
    // 60.00. At Mo = 70, above 65, the box stays empty.
    click(f, "takeButton");
    const double mo = textOf(f, "outerMo").toDouble();
    QCOMPARE(textOf(f, "innerMi"), QString::number(std::sqrt(65.0 * 65.0 - mo * mo), 'f', 2));
    type(f, "outerMo", "70");
    click(f, "remainderButton");
    QVERIFY(textOf(f, "innerMi").isEmpty());  // no real Mi beyond Mq
    click(f, "takeButton");

    // The simulated traverse has one table row per state entry, running from JK1 to CK1. Column 4
    // holds the projection on the breakthrough face until angle computation relabels it as the
    // left angle.
    click(f, "simulateButton");
    auto* table = child<QTableWidget>(f, "ADO_GT");
    QCOMPARE(int(f->state().traverse.size()), table->rowCount());
    QCOMPARE(table->item(0, 1)->text(), QString("JK1"));
    QCOMPARE(table->item(table->rowCount() - 1, 1)->text(), QString("CK1"));
    QCOMPARE(table->horizontalHeaderItem(4)->text(), QString("dy(在贯通面上的投影长度)"));
    click(f, "factorsButton");
    QVERIFY(!textOf(f, "sumRx").isEmpty());
    click(f, "precisionButton");
    QVERIFY(textOf(f, "singlePrecision").toDouble() > 0.0);
    QCOMPARE(textOf(f, "doublePrecision"), QString::fromStdString(boxText(BreakthroughBox::anglePrecision,
                                                                          f->state().precision->doubleSec)));

    child<QRadioButton>(f, "angleComputation")->click();
    QCOMPARE(table->horizontalHeaderItem(4)->text(), QString("L(左角dms)"));
    click(f, "factorsButton");
    // In angle mode, column 4 is empty on row 0 and filled from row 1.
    QVERIFY(table->item(0, 4)->text().isEmpty());
    QVERIFY(!table->item(1, 4)->text().isEmpty());

    // The report: built, shown expanded, edited and saved as it stands.
    type(f, "tunnelName", "示例隧道");
    // Both save steps write to this path. The save dialog is answered with it while the title it
    // asked with is recorded.
    const QString xml = dir_.filePath("breakthrough.xml");
    saveAs_ = xml;
    w_->saveFileProvider = [&](const QString& title, const QString&) {
      saveTitle_ = title;
      return xml;
    };
    click(f, "reportButton");
    QCOMPARE(saveTitle_, QString("选择一个文件名"));
    auto* tree = child<QTreeWidget>(f, "reportTree");
    QCOMPARE(tree->topLevelItem(0)->text(0), QString("Orvik隧道贯通预计 version=\"1.0\""));
    QVERIFY(tree->topLevelItem(0)->child(0)->isExpanded());
    // The XML file is read back with pugixml, so the check is on what was written, not just on the
    // tree shown.
    pugi::xml_document doc;
    QVERIFY(doc.load_file(xml.toStdString().c_str()));
    QCOMPARE(QString(doc.first_element_by_path("Orvik隧道贯通预计/隧道概况/工程概况/隧道名称").text().get()),
             QString("示例隧道"));
    // The tunnel name is edited in the tree's column 1. "saveXmlButton" must write the tree as it
    // now stands, including the "单位" attribute on the face azimuth.
    tree->topLevelItem(0)->child(0)->child(0)->child(0)->setText(1, "改名隧道");
    click(f, "saveXmlButton");
    QVERIFY(doc.load_file(xml.toStdString().c_str()));
    QCOMPARE(QString(doc.first_element_by_path("Orvik隧道贯通预计/隧道概况/工程概况/隧道名称").text().get()),
             QString("改名隧道"));
    QCOMPARE(QString(doc.first_element_by_path("Orvik隧道贯通预计/隧道概况/贯通点/贯通面方位")
                         .attribute("单位")
                         .value()),
             QString("dms"));

    // Every page, for a look at the layout.
    if (const QString shots = qEnvironmentVariable("ORVIK_SHOTS"); !shots.isEmpty())
      for (int i = 0; i < f->pages()->count(); ++i) {
        f->pages()->setCurrentIndex(i);
        w_->grab().save(shots + QString("/breakthrough-page-%1.png").arg(i));
      }
    f->pages()->setCurrentIndex(TTTEform::outsidePage);
    saveScreenshot(f);
  }
};

QTEST_MAIN(BreakthroughFormTest)
#include "tunnel_breakthrough_form_test.moc"
