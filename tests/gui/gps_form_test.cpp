// The GPS window driven as a user would, offscreen: vector text opened, a report extracted,
// reduced for antenna heights and imported into the vector table, the sheet's names, save and
// reopen.
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QtTest>

#include "frame_test.h"
#include "gui/gps_form.h"

using namespace orvik;
using namespace orvik::gui;

class GpsFormTest : public FrameTest {
  Q_OBJECT

 private slots:
  void initTestCase() { startFrame(); }
  void cleanupTestCase() { finishFrame(); }

  void chooserMakesAGpsWindow() {
    auto* g = qobject_cast<TGPSmainForm*>(w_->newProject(ProjectType::Gps));
    QVERIFY(g);
    QVERIFY(g->windowTitle().startsWith("GPS网平差-"));
    QCOMPARE(g->project().dm.ADO_knwnpnt.rowCount(), std::size_t(6));
    // A new grade name brings its a and b; the current cell shows its hint.
    TableModel* sheet = g->sheetView()->tableModel();
    QVERIFY(sheet->setData(sheet->index(0, 1), "铁路五等", Qt::EditRole));
    QTRY_COMPARE(g->project().dm.ADO_knwnpnt.asFloat(0, "X").value_or(0), 10.0);
    QCOMPARE(g->project().dm.ADO_knwnpnt.asFloat(0, "Y").value_or(0), 2.0);
    g->sheetView()->setCurrentIndex(sheet->index(1, 2));
    QCOMPARE(g->sheetHint()->text(), QString("长半轴a:6378137"));
    g->setModified(false);
    g->parentWidget()->close();
  }

  void reportExtractedCorrectedAndImported() {
    auto* g = qobject_cast<TGPSmainForm*>(
        w_->openProjectFile(QString(ORVIK_EXAMPLES_DIR) + "/gps/ring-road-3d.vct"));
    QVERIFY(g);
    QCOMPARE(g->project().dm.ADO_vct.rowCount(), std::size_t(12));
    QVERIFY(g->savingName.isEmpty());  // vector text is no project file
    g->pages()->setCurrentIndex(3);
    g->sessionAsker = [](const std::string&, const std::string&) { return std::string("S1"); };
    const QString data = QString(ORVIK_TEST_DATA) + "/gps/";
    g->reportFiles()->setPlainText(data + "pinnacle-report.txt\n" + data + "none.txt");
    g->findChild<QPushButton*>("extractButton")->click();
    QCOMPARE(g->resultText()->toPlainText().split('\n').size(), 3);
    QVERIFY(g->reportFiles()->toPlainText().endsWith("none.txt 文件不存在"));
    QVERIFY(w_->messagePane()->lines().join('\n').contains("pinnacle-report.txt:共提取到3条基线。"));
    QVERIFY(w_->messagePane()->lines().join('\n').contains("第37行"));

    g->findChild<QPlainTextEdit*>("antennaHeights")->setPlainText("S1\nGP01 1.5 R100\nGP02 1.5 R100");
    g->findChild<QPlainTextEdit*>("instruments")->setPlainText("R100 ANT 0.12 0.05");
    g->findChild<QPushButton*>("antennaButton")->click();
    QVERIFY(w_->messagePane()->lines().join('\n').contains("计入天线高度，已修改提取的向量！"));
    g->findChild<QPushButton*>("importToTableButton")->click();
    QCOMPARE(g->project().dm.ADO_vct.rowCount(), std::size_t(15));
    QCOMPARE(g->project().dm.ADO_vct.asString(12, "sessn"), std::string("S1"));
    QCOMPARE(g->pages()->currentIndex(), 1);

    const QString ga = dir_.filePath("ring.GA");
    saveAs_ = ga;
    QVERIFY(g->saveContentAs());
    QVERIFY(QFile::exists(ga));
    g->parentWidget()->close();
    auto* again = qobject_cast<TGPSmainForm*>(w_->openProjectFile(ga));
    QVERIFY(again);
    QCOMPARE(again->project().dm.ADO_vct.rowCount(), std::size_t(15));
    QCOMPARE(again->savingName, ga);
    again->parentWidget()->close();
  }
};

QTEST_MAIN(GpsFormTest)
#include "gps_form_test.moc"
