// The plane window's page "自由网变换" driven once, offscreen: coordinates copied from the point
// table, the earlier survey read from a listed file, the stable-point comparison, the split along
// the line and the odd-point filter.
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include <fstream>

#include "frame_test.h"
#include "gui/plane_form.h"
#include "gui/table_view.h"

using namespace orvik;
using namespace orvik::gui;

class FreeNetworkPageTest : public FrameTest {
  Q_OBJECT

 private slots:
  void initTestCase() { startFrame(); }
  void cleanupTestCase() { finishFrame(); }

  void comparesWithAnEarlierSurvey() {
    auto* p = qobject_cast<Tpmainform*>(w_->newProject(ProjectType::Plane));
    QVERIFY(p);
    Table& points = p->project().dm.ADO_point;
    const double coords[4][2] = {{1000, 2000}, {1100, 2050}, {1200, 2080}, {1300, 2090}};
    for (int i = 0; i < 4; ++i) {
      const std::size_t r = points.append();
      points.setValue(r, "name", Value{"CP" + std::to_string(i + 1)});
      points.setValue(r, "X", Value{coords[i][0]});
      points.setValue(r, "Y", Value{coords[i][1]});
    }
    const QString earlier = dir_.filePath("earlier.csv");
    // A shift of the whole net, and CP3 5 mm further east in the earlier survey.
    std::ofstream(earlier.toStdString()) << "CP1,1000.02,1999.99\nCP2,1100.02,2049.99\n"
                                            "CP3,1200.02,2079.995\nCP4,1300.02,2089.99\n";
    p->pages()->setCurrentIndex(p->pages()->count() - 1);
    QCOMPARE(p->pages()->tabText(p->pages()->currentIndex()), QString("自由网变换"));

    p->findChild<QPushButton*>("copyCoordinates")->click();
    auto* files = p->findChild<QListWidget*>("earlierFiles");
    files->addItem(earlier);
    files->setCurrentRow(0);
    p->findChild<QPushButton*>("readEarlierFile")->click();
    Table& free = p->project().dm.ADO_free;
    QCOMPARE(int(free.rowCount()), 4);
    QCOMPARE(*free.asFloat(2, "xd"), 1200.02);

    auto* adopt = p->findChild<QPushButton*>("adoptButton");
    QVERIFY(adopt->isHidden());
    p->findChild<QCheckBox*>("transformFirst")->setChecked(true);
    QVERIFY(!adopt->isHidden());
    p->findChild<QPushButton*>("compareButton")->click();
    const QStringList lines = w_->messagePane()->lines();
    QVERIFY(lines.contains("复测网比较的变换参数："));
    QCOMPARE(lines.last(), QString("转换坐标中误差:0.0000mm"));
    // Every point counts without quasi-stable points: CP3 keeps most of its 5 mm.
    QVERIFY(*free.asFloat(2, "dy") < -3.0);

    p->findChild<QCheckBox*>("splitDifferences")->setChecked(true);
    QCOMPARE(w_->messagePane()->lines().last(), QString("已将坐标差异投影到纵横向。"));
    QVERIFY(free.asFloat(2, "N").has_value());

    p->findChild<QComboBox*>("rowFilter")->setCurrentIndex(1);
    auto* grid = p->findChild<TableView*>("freeGrid");
    QVERIFY(!grid->isRowHidden(0));
    QVERIFY(grid->isRowHidden(1));
    p->contentSaved = true;
    p->setModified(false);
  }
};

QTEST_MAIN(FreeNetworkPageTest)
#include "free_network_page_test.moc"
