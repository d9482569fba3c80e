// The sub-page "测站数据" driven once as a user would: record files into the input box, converted,
// height differences separated, the text itself converted, height lines deleted; offscreen.
#include <QCheckBox>
#include <QPushButton>
#include <QtTest>

#include "frame_test.h"
#include "gui/message_pane.h"
#include "gui/plane_form.h"
#include "gui/station_data_page.h"

using namespace orvik;
using namespace orvik::gui;

class StationDataPageTest : public FrameTest {
  Q_OBJECT

 private:
  static QString data(const QString& name) { return QString(ORVIK_TEST_DATA) + "/plane/convert/" + name; }

  // The picture of the page in the documentation, at a laptop's screen size.
  void saveScreenshot(Tpmainform* p) {
    const QString out = qEnvironmentVariable("ORVIK_SCREENSHOT");
    if (out.isEmpty()) return;
    w_->resize(1366, 768);
    p->parentWidget()->showMaximized();
    QTest::qWait(500);
    QVERIFY(w_->grab().save(out));
  }

 private slots:
  void initTestCase() { startFrame(); }
  void cleanupTestCase() { finishFrame(); }

  void convert() {
    auto* p = qobject_cast<Tpmainform*>(w_->newProject(ProjectType::Plane));
    QVERIFY(p);
    StationDataPage* page = p->stationData();
    p->netPages()->setCurrentIndex(0);
    QCOMPARE(p->netPages()->tabText(0), QString("测站数据"));
    const QStringList tabs{"FSDI", "TCAS", "南方平差易", "SUC"};
    for (int i = 0; i < tabs.size(); ++i) QCOMPARE(page->formats()->tabText(i), tabs[i]);

    // FSDI file names in the input box, with heights, then "→".
    page->addInputFiles({data("fsdi-clean.txt")});
    QVERIFY(!page->direct()->isChecked());
    page->findChild<QCheckBox*>("fsdiWithHeights")->setChecked(true);
    auto* arrow = page->findChild<QPushButton*>("ButtonFSDI");
    QCOMPARE(arrow->toolTip(), QString("转换为Orvik的观测数据格式"));
    arrow->click();
    const QStringList fsdi{"S1",
                           "CP01,L,0.000000",
                           "CP01,S,50.1229",
                           "CP01,H,-0.21851,0.0501",
                           "CP02,L,45.301731",
                           "CP02,S,80.5671",
                           "CP02,H,0.34037,0.0806",
                           "CP03,L,120.150411",
                           "CP03,S,65.4221",
                           "CP03,H,-1.14482,0.0654"};
    QCOMPARE(page->result()->toPlainText(), fsdi.join('\n'));
    QVERIFY(w_->messagePane()->lines().contains("FSDI转换：得到10行"));

    page->findChild<QPushButton*>("separateHeights")->click();
    QCOMPARE(page->pointHeights()->toPlainText(),
             QString("CP01,CP02,0.55888,0.0949\nCP02,CP03,-1.48519,0.1038"));
    page->findChild<QPushButton*>("extractHeights")->click();
    QCOMPARE(page->trigHeights()->toPlainText(),
             QString("CP01,CP02,0.55888,0.131,\nCP01,CP03,-0.92631,0.116,"));

    // A SUC file's text itself (GBK on disk), appended below; a missing file is named in red.
    page->formats()->setCurrentIndex(3);
    page->viewRawData(data("suc-two-blocks-gbk.txt"));
    QVERIFY(page->direct()->isChecked());
    QVERIFY(page->input()->toPlainText().startsWith("测站K,1,2,1.5"));
    arrow->click();
    const QStringList all = page->result()->toPlainText().split('\n');
    QCOMPARE(all.size(), 10 + 13);
    QCOMPARE(all[10], QString("测站K"));

    page->findChild<QPushButton*>("deleteHeightLines")->click();
    QVERIFY(!page->result()->toPlainText().contains(",H,"));
    QVERIFY(page->result()->toPlainText().startsWith("S1\nCP01,L,0.000000\nCP01,S,50.1229\nCP02,L,"));

    page->direct()->setChecked(false);
    page->input()->setPlainText("/no/such/record.txt");
    arrow->click();
    QVERIFY(!w_->messagePane()->lines().filter("/no/such/record.txt:文件不存在").isEmpty());
    QVERIFY(w_->messagePane()->lines().contains("SUC转换：得到0行，1处记录未采用"));

    // The page as the documentation shows it: the FSDI example converted with heights.
    page->formats()->setCurrentIndex(0);
    page->viewRawData(QString(ORVIK_EXAMPLES_DIR) + "/plane/fsdi-station.txt");
    page->result()->clear();
    arrow->click();
    page->findChild<QPushButton*>("separateHeights")->click();
    page->findChild<QPushButton*>("extractHeights")->click();
    page->showFolder(QString(ORVIK_EXAMPLES_DIR) + "/plane");
    saveScreenshot(p);
  }
};

QTEST_MAIN(StationDataPageTest)
#include "station_data_page_test.moc"
