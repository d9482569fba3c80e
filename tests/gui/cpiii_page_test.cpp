// The plane window's page "CPIII网" driven once, offscreen: the example strip adjusted and
// checked, a tighter limit that fails, the station list, the alternate station boxes and the
// comparison of two neighbouring stations into the grid.
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include "frame_test.h"
#include "gui/plane_form.h"
#include "gui/table_view.h"
#include "shell/text_file.h"

using namespace orvik;
using namespace orvik::gui;

// FrameTest supplies w_, its main window. QtTest runs the private slots in the order they are
// declared, between initTestCase and cleanupTestCase.
class CpiiiPageTest : public FrameTest {
  Q_OBJECT

 private slots:
  void initTestCase() { startFrame(); }
  void cleanupTestCase() { finishFrame(); }

  void checksAndComparesStations() {
    auto* p = qobject_cast<Tpmainform*>(w_->newProject(ProjectType::Plane));
    QVERIFY(p);
    // readTextFile detects the encoding and splits the lines. They are joined again with '\n' for
    // the editor.
    const auto text = readTextFile(std::string(ORVIK_EXAMPLES_DIR) + "/plane/cpiii-strip.in2").lines;
    QStringList lines;
    for (const std::string& l : text) lines << QString::fromStdString(l);
    p->rein2()->setPlainText(lines.join('\n'));
    p->findChild<QPushButton*>("Button26")->click();  // "=>"
    // adjustNet must succeed on the example strip before the page's checks can run.
    QVERIFY(p->adjustNet());

    auto* page = p->findChild<QWidget*>("cpiiiPage");
    QVERIFY(page);
    auto* distance = page->findChild<QDoubleSpinBox*>("cpiiiDistanceLimit");
    // The defaults are checked before anything changes them.
    QCOMPARE(distance->value(), 2.0);
    QCOMPARE(page->findChild<QLineEdit*>("cpiiiKnownPrefix")->text(), QString("CPI"));
    page->findChild<QPushButton*>("cpiiiCheck")->click();
    // With the default limit, the last pane line must report that nothing exceeds the limit.
    QCOMPARE(w_->messagePane()->lines().last(), QString("没有发现超限值！"));
    // A distance limit of 0.5 mm is exceeded somewhere.
    distance->setValue(0.5);
    page->findChild<QPushButton*>("cpiiiCheck")->click();
    // After tightening, the exceedance line may sit anywhere in the pane, so filter is used
    // instead of last().
    QVERIFY(!w_->messagePane()->lines().filter("距离观测值改正数超限：").isEmpty());

    page->findChild<QPushButton*>("resetStations")->click();
    auto* list = page->findChild<QListWidget*>("cpiiiStations");
    const auto s3 = list->findItems("S00003", Qt::MatchExactly),
               s4 = list->findItems("S00004", Qt::MatchExactly);
    QCOMPARE(s3.size(), 1);
    QCOMPARE(s4.size(), 1);
    auto* first = page->findChild<QLineEdit*>("stationA");
    auto* second = page->findChild<QLineEdit*>("stationB");
    // The double-clicks come in the order S00004, then S00003. Even so, stationA must end up with
    // S00003 and stationB with S00004.
    emit list->itemDoubleClicked(s4.front());
    emit list->itemDoubleClicked(s3.front());
    QCOMPARE(first->text(), QString("S00003"));
    QCOMPARE(second->text(), QString("S00004"));
    QVERIFY(first->alignment() & Qt::AlignRight);

    // The station limit is raised to 50 before comparing. The grid and ADO_Cp3 must then both hold
    // 12 rows.
    page->findChild<QDoubleSpinBox*>("cpiiiStationLimit")->setValue(50);
    page->findChild<QPushButton*>("compareStations")->click();
    auto* grid = page->findChild<TableView*>("cpiiiGrid");
    QCOMPARE(grid->tableModel()->rowCount(), 12);
    QCOMPARE(int(p->project().dm.ADO_Cp3.rowCount()), 12);
    // Marks the project saved and unmodified, as finishFrame does for every project, so closing
    // asks nothing.
    p->contentSaved = true;
    p->setModified(false);
  }
};

// QTEST_MAIN supplies main(). The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(CpiiiPageTest)
#include "cpiii_page_test.moc"
