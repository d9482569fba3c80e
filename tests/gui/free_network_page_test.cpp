// The plane window's page "自由网变换" driven once, offscreen: coordinates copied from the point
// table, the earlier survey read from a listed file, the stable-point comparison, the split along
// the line and the odd-point filter.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include <cmath>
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
    for (int i = 0; i < p->pages()->count(); ++i)
      if (p->pages()->tabText(i) == "自由网变换") p->pages()->setCurrentIndex(i);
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

    // The check box "拟稳点" floats over the current pf cell, with "全选" beside it; a printable key
    // toggles it instead of typing into the grid.
    auto* grid = p->findChild<TableView*>("freeGrid");
    auto* stable = grid->findChild<QCheckBox*>("stableCheck");
    auto* all = grid->findChild<QCheckBox*>("selectAllStable");
    QVERIFY(stable && all && stable->isHidden());
    int pfColumn = -1;
    for (int c = 0; c < grid->tableModel()->columnCount(); ++c)
      if (grid->tableModel()->fieldOfColumn(c) == free.fieldIndex("pf")) pfColumn = c;
    QVERIFY(pfColumn >= 0);
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(1, pfColumn));
    QVERIFY(stable->isVisible() && all->isVisible() && !stable->isChecked());
    QCOMPARE(stable->geometry().topLeft(), grid->visualRect(grid->currentIndex()).topLeft());
    if (qEnvironmentVariableIsSet("ORVIK_SHOTS")) {
      p->window()->resize(1366, 768);
      p->window()->grab().save(qEnvironmentVariable("ORVIK_SHOTS") + "/stable-check.png");
    }
    QTest::keyClick(grid, Qt::Key_X, Qt::NoModifier);
    QVERIFY(stable->isChecked());
    auto isStable = [&free](std::size_t r) {
      const bool* b = std::get_if<bool>(&free.value(r, "pf"));
      return b && *b;
    };
    QVERIFY(isStable(1) && !isStable(0));
    all->setChecked(true);
    for (std::size_t r = 0; r < free.rowCount(); ++r) QVERIFY(isStable(r));
    grid->setCurrentIndex(grid->model()->index(1, pfColumn == 0 ? 1 : 0));
    QVERIFY(stable->isHidden() && all->isHidden());

    p->findChild<QComboBox*>("rowFilter")->setCurrentIndex(1);
    QVERIFY(!grid->isRowHidden(0));
    QVERIFY(grid->isRowHidden(1));
    // "图": the table rounded as its rounding list says, then the chart of the four points.
    p->findChild<QComboBox*>("rowFilter")->setCurrentIndex(0);
    free.setRoundingList("dx:1;dy:1");
    p->findChild<QPushButton*>("chartButton")->click();
    auto* chart = p->findChild<QDialog*>("differenceChart");
    QVERIFY(chart && chart->isVisible());
    QCOMPARE(chart->findChild<QWidget*>("differenceChartView")->property("points").toInt(), 4);
    const double dy = *free.asFloat(2, "dy");
    QCOMPARE(dy, std::round(dy * 10) / 10);
    if (qEnvironmentVariableIsSet("ORVIK_SHOTS"))
      chart->grab().save(qEnvironmentVariable("ORVIK_SHOTS") + "/chart.png");
    chart->close();
    p->contentSaved = true;
    p->setModified(false);
  }
};

QTEST_MAIN(FreeNetworkPageTest)
#include "free_network_page_test.moc"
