// The road window driven as a user would, offscreen: each input method converted into the element
// table, the grid hints, the stake table with azimuths and heights, its inverse, the profile and
// the centre-line drawing.
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "base/angles.h"
#include "base/text_helpers.h"
#include "frame_test.h"
#include "gui/quabermap_form.h"
#include "gui/road_form.h"
#include "gui/road_pages.h"

using namespace orvik;
using namespace orvik::gui;

namespace {

// Both file-based tests open this example. The asserted figures depend on its content: more than
// 30 element rows, a line that covers K13+000 to K13+100 but not K99+000, and a grade table with a
// first row.
const QString kHighway = QString(ORVIK_EXAMPLES_DIR) + "/road/highway.rd";

// Appends one row and sets only the named fields, in the order given; fields left out keep
// whatever append() gave them. Field names must match the table's own, so rows pile up in call
// order, e.g. rows 0, 1 and 2 for the three intersection points below.
void setRow(Table& t, std::initializer_list<std::pair<const char*, Value>> cells) {
  const std::size_t r = t.append();
  for (const auto& [field, v] : cells) t.setValue(r, field, v);
}

// Searches only the page now shown, so the shared object name "convertButton" resolves to the
// active input method's button. The caller must switch the page first, and a missing button comes
// back null and is clicked as is.
QPushButton* buttonOnPage(TroadForm* f, const char* name) {
  return f->pages()->currentWidget()->findChild<QPushButton*>(name);
}

}  // namespace

// Each slot opens its own road window and clears its modified flag before closing it. The frame
// and its message pane outlive the slots, so message checks use contains() rather than the last
// line.
class RoadFormTest : public FrameTest {
  Q_OBJECT

 private slots:
  // One frame serves every slot; QTEST_MAIN runs the slots in declaration order.
  void initTestCase() { startFrame(); }
  void cleanupTestCase() { finishFrame(); }

  // A new road project opens on the intersection-point page with the "线路计算-" title until it is
  // saved.
  void intersectionPointMethod() {
    auto* f = qobject_cast<TroadForm*>(w_->newProject(ProjectType::Road));
    QVERIFY(f);
    QVERIFY(f->windowTitle().startsWith("线路计算-"));
    QCOMPARE(f->pages()->currentIndex(), int(TroadForm::intersectionPage));
    Table& jd = f->project().dm.ado_RoadJD;
    // Row 0 is the start point QD. Its R cell holds the start chainage 1000, per the hint checked
    // below, which is why element row 0 comes out with Chainage 1000.
    setRow(jd, {{"num", 1LL}, {"jdName", std::string("QD")}, {"X", 0.0}, {"Y", 0.0}, {"R", 1000.0}});
    setRow(jd, {{"num", 2LL},
                {"jdName", std::string("JD1")},
                {"X", 1200.0},
                {"Y", 400.0},
                {"R", 800.0},
                {"L1", 150.0},
                {"L2", 100.0}});
    setRow(jd, {{"num", 3LL}, {"jdName", std::string("ZD")}, {"X", 2000.0}, {"Y", -300.0}});
    // The rows went into the table directly, not through the view. The model is reloaded before
    // its indices drive the hint checks.
    f->view(jd)->tableModel()->reload();
    // The radius column's hint says what row 1 holds instead.
    TableView* v = f->view(jd);
    // Finds the view column bound to the field named "R", since view columns need not follow the
    // table's field order; -1 if absent.
    const int rColumn = [&] {
      for (int c = 0; c < v->tableModel()->columnCount(); ++c)
        if (jd.fieldAt(v->tableModel()->fieldOfColumn(c)).name == "R") return c;
      return -1;
    }();
    // The hint follows the current cell: the same R column gets one text on row 0 and another on
    // row 1.
    v->setCurrentIndex(v->tableModel()->index(0, rColumn));
    QCOMPARE(f->hintLabel()->text(), QString("首行输入起点的里程"));
    v->setCurrentIndex(v->tableModel()->index(1, rColumn));
    QCOMPARE(f->hintLabel()->text(), QString("输入曲线半径"));

    // One curve with entry and exit spirals between two straights yields five elements plus a
    // closing row, 6 in all, with ZH at row 1 and HY at row 2.
    buttonOnPage(f, "convertButton")->click();
    const Table& elm = f->project().dm.ado_elm;
    // Straight, spiral, arc, spiral, straight, and the closing row.
    QCOMPARE(elm.rowCount(), std::size_t(6));
    QCOMPARE(elm.asFloat(0, "Chainage").value_or(-1), 1000.0);
    QCOMPARE(elm.asString(1, "Tp"), std::string("ZH"));
    QCOMPARE(elm.asString(2, "Tp"), std::string("HY"));
    QCOMPARE(f->project().dm.ado_roadcal.rowCount(), std::size_t(1));
    QVERIFY(w_->messagePane()->lines().join('\n').contains("积木法定义表: 6行"));
    // Saved, the window is titled "中线计算"; the menu command says what it recomputes.
    QVERIFY(f->saveContent(dir_.filePath("jd.rd")));
    QVERIFY(f->windowTitle().startsWith("中线计算-"));
    QCOMPARE(w_->command("重新计算积木中线")->statusTip(), QString("重新计算积木中线的转角、里程"));
    // The modified flag is cleared before the sub-window is closed.
    f->setModified(false);
    f->parentWidget()->close();
  }

  // The element method: a 100 m straight from (0,0) on bearing 0, a 200 m right-hand arc of radius
  // 500, then a 100 m straight.
  void elementMethod() {
    auto* f = qobject_cast<TroadForm*>(w_->newProject(ProjectType::Road));
    QVERIFY(f);
    f->pages()->setCurrentIndex(TroadForm::elementPage);
    Table& elm = f->project().dm.ado_elm;
    setRow(elm, {{"num", 1LL},
                 {"X", 0.0},
                 {"Y", 0.0},
                 {"b", 0.0},
                 {"S", 100.0},
                 {"chnOuter", std::string("K0+000")},
                 {"linetype", std::string("直线")}});
    setRow(elm, {{"num", 2LL},
                 {"R", 500.0},
                 {"S", 200.0},
                 {"linetype", std::string("圆曲")},
                 {"LR", std::string("右")}});
    setRow(elm, {{"num", 3LL}, {"S", 100.0}, {"linetype", std::string("直线")}});
    // Three input rows become four after conversion. The closing row's chainage is 100 + 200 + 100
    // = 400, and its chnOuter is that number in four decimals with no chain prefix.
    buttonOnPage(f, "convertButton")->click();
    QCOMPARE(elm.rowCount(), std::size_t(4));
    QCOMPARE(elm.asString(1, "Tp"), std::string("ZY"));
    QCOMPARE(elm.asString(2, "Tp"), std::string("YZ"));
    QCOMPARE(elm.asFloat(3, "Chainage").value_or(-1), 400.0);
    // The chain table made for it has no chain name.
    QCOMPARE(elm.asString(3, "chnOuter"), std::string("400.0000"));
    // The arc turns 200/500 rad to the right: the end lies on the chord's bearing.
    const double phi = 200.0 / 500.0;
    // The arc starts at X = 100. Its chord is 2·500·sin(φ/2) = 1000·sin 0.2 long and lies φ/2 =
    // 0.2 rad off the start bearing, so its end X is 100 + 1000·sin 0.2·cos 0.2, within 1e-6.
    QVERIFY(std::fabs(elm.asFloat(2, "X").value_or(0) -
                      (100.0 + 1000.0 * std::sin(phi / 2) * std::cos(phi / 2))) < 1e-6);
    f->setModified(false);
    f->parentWidget()->close();
  }

  // The example also keeps an element table, so it opens on the element page. Clearing the
  // elements ensures the highway-page conversion is what refills them, starting with a "起点" row.
  void highwayMethodStakesAndProfile() {
    auto* f = qobject_cast<TroadForm*>(w_->openProjectFile(kHighway));
    QVERIFY(f);
    // The project keeps its element table too: it opens on the element page.
    QCOMPARE(f->pages()->currentIndex(), int(TroadForm::elementPage));
    f->pages()->setCurrentIndex(TroadForm::highwayPage);
    TroadDM& dm = f->project().dm;
    dm.ado_elm.clear();
    buttonOnPage(f, "convertButton")->click();
    QVERIFY(dm.ado_elm.rowCount() > 30);
    QCOMPARE(dm.ado_elm.asString(0, "Tp"), std::string("起点"));

    f->pages()->setCurrentIndex(TroadForm::stakePage);
    // K13+000 to K13+100 in steps of 50 gives three stakes: 13000, 13050 and 13100. By default the
    // chainage text has four decimals and H holds the tangent azimuth in dms.
    f->findChild<QLineEdit*>("fromEdit")->setText("K13+000");
    f->findChild<QLineEdit*>("toEdit")->setText("K13+100");
    f->findChild<QLineEdit*>("stepEdit")->setText("50");
    f->findChild<QPushButton*>("addStakesButton")->click();
    Table& stakes = dm.ADO_Roadtl;
    QCOMPARE(stakes.rowCount(), std::size_t(3));
    QCOMPARE(stakes.asString(1, "chainage"), std::string("K13050.0000"));
    QCOMPARE(QString::fromStdString(stakes.field("H").caption), QString("切线方位(dms)"));
    // Heights instead of azimuths: the two ticks exclude each other.
    auto* heights = f->findChild<QCheckBox*>("heightsBox");
    // Ticking heights unticks azimuths. The stake table is emptied so the second run's three rows
    // stand alone, and "dropZerosBox" turns "K13050.0000" into "K13050".
    heights->setChecked(true);
    QVERIFY(!f->findChild<QCheckBox*>("azimuthsBox")->isChecked());
    stakes.clear();
    f->findChild<QCheckBox*>("dropZerosBox")->setChecked(true);
    f->findChild<QPushButton*>("addStakesButton")->click();
    QCOMPARE(stakes.rowCount(), std::size_t(3));
    QCOMPARE(stakes.asString(1, "chainage"), std::string("K13050"));
    QCOMPARE(QString::fromStdString(stakes.field("H").caption), QString("H"));
    // This is only a range check: H now holds a height taken from the example's profile, not a
    // fixed figure.
    const double h = stakes.asFloat(1, "H").value_or(0);
    QVERIFY(h > 100.0 && h < 1000.0);
    // The inverse gives back the chainage and a zero offset.
    const double x = stakes.asFloat(1, "X").value_or(0);
    stakes.setValue(1, "chainage", Value{});
    f->findChild<QPushButton*>("inverseButton")->click();
    QVERIFY(std::fabs(stakes.asFloat(1, "chnIner").value_or(0) - 13050.0) < 1e-3);
    QVERIFY(std::fabs(stakes.asFloat(1, "e").value_or(1)) < 1e-3);
    QCOMPARE(stakes.asFloat(1, "X").value_or(0), x);

    f->pages()->setCurrentIndex(TroadForm::gradePage);
    // Row 0's grade is cleared, and "profileButton" must fill it again.
    dm.ADO_i.setValue(0, "i", Value{});
    f->findChild<QPushButton*>("profileButton")->click();
    QVERIFY(dm.ADO_i.asFloat(0, "i").has_value());

    // The centre line in the text-graphics window, titled with the file.
    const int before = w_->projects().size();
    f->pages()->setCurrentIndex(TroadForm::highwayPage);
    buttonOnPage(f, "screenMapButton")->click();
    QCOMPARE(w_->projects().size(), before + 1);
    TquabermapFrm* map = nullptr;
    for (TQuaberForm* p : w_->projects())
      if (auto* m = qobject_cast<TquabermapFrm*>(p)) map = m;
    QVERIFY(map);
    QCOMPARE(map->windowTitle(), QString("中线图：highway.rd"));
    map->setModified(false);
    map->parentWidget()->close();
    // The road menu's commands reach the window: the grade table saved under the name asked for.
    saveAs_ = dir_.filePath("grades.i");
    QVERIFY(f->handleCommand("保存线路纵坡数据"));
    QCOMPARE(saveTitle_, QString("保存线路纵坡数据"));
    QVERIFY(QFileInfo::exists(saveAs_));
    saveAs_ = dir_.filePath("elements.txt");
    QVERIFY(f->handleCommand("积木法定义→文本"));
    QVERIFY(QFileInfo::exists(saveAs_));
    // With no save path set, "断链推算" is still handled, while "闭合差" is not one of this window's
    // commands and returns false.
    saveAs_.clear();
    QVERIFY(f->handleCommand("断链推算"));
    QVERIFY(!f->handleCommand("闭合差"));
    f->setModified(false);
    f->parentWidget()->close();
  }

  // "计算": the single point both ways (Enter computes), pile cap, detail traverse and stake-out;
  // then "坡度显示", "线路管理", "批量报表" and "CAD绘图".
  void calculatorPagesAndOutputs() {
    // Opens the highway example again, so the window starts fresh from the file.
    auto* f = qobject_cast<TroadForm*>(w_->openProjectFile(kHighway));
    QVERIFY(f);
    // "线路管理" lists the project's folder; a double click opens a file in the window.
    QListWidget* routes = f->routes()->list();
    const auto items = routes->findItems("highway.rd", Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    emit routes->itemDoubleClicked(items[0]);
    QTest::qWait(50);
    QVERIFY(f->windowTitle().endsWith("highway.rd"));
    QCOMPARE(routes->count(), QDir(QString(ORVIK_EXAMPLES_DIR) + "/road").entryList({"*.rd"}).size());
    TroadDM& dm = f->project().dm;
    // The stake table is emptied so the pile-cap rows start at row 0.
    dm.ADO_Roadtl.clear();
    f->pages()->setCurrentIndex(TroadForm::calcPage);
    RoadCalcPage* c = f->calc();
    c->box("pointChainageEdit")->setText("K13+000");
    c->box("pointOffsetEdit")->setText("4");
    // Return in the offset box computes forward. The expected point comes from the same library
    // call with the same chainage and offset, formatted to four decimals.
    QTest::keyClick(c->box("pointOffsetEdit"), Qt::Key_Return);
    MsgLines out;
    const auto a = alignmentOf(f->project(), out);
    QVERIFY(a);
    const auto want = singlePointForward(dm, *a, nullptr, "K13+000", 4, 0, false);
    QVERIFY(want);
    QCOMPARE(c->box("pointXEdit")->text(), QString::fromStdString(fmtFixed(want->point.x, 4)));
    QCOMPARE(c->box("pointYEdit")->text(), QString::fromStdString(fmtFixed(want->point.y, 4)));
    QVERIFY(!c->box("pointHeightEdit")->text().isEmpty());
    c->box("pointChainageEdit")->clear();
    // With the chainage cleared, the inverse fills it as "K13000.0000" and the offset as "4.0000"
    // from the coordinates.
    c->button("pointInverseButton")->click();
    QCOMPARE(c->box("pointChainageEdit")->text(), QString("K13000.0000"));
    QCOMPARE(c->box("pointOffsetEdit")->text(), QString("4.0000"));
    // The pile cap adds four rows to the stake table, and the first is named "1号承台-左前".
    c->button("pileCapButton")->click();
    QCOMPARE(dm.ADO_Roadtl.rowCount(), std::size_t(4));
    QCOMPARE(dm.ADO_Roadtl.asString(0, "chainage"), std::string("1号承台-左前"));
    // "toStationButton" copies the point into the station boxes.
    c->button("toStationButton")->click();
    QCOMPARE(c->box("stationX")->text(), c->box("pointXEdit")->text());
    // A chainage beyond the line empties X and posts "不在线路范围内".
    c->box("pointChainageEdit")->setText("K99+000");
    c->button("pointForwardButton")->click();
    QVERIFY(c->box("pointXEdit")->text().isEmpty());
    QVERIFY(w_->messagePane()->lines().join('\n').contains("不在线路范围内"));

    // Detail traverse from the station along the tangent, turned 90° to the right.
    c->box("detailXEdit")->setText("100");
    c->box("detailYEdit")->setText("200");
    c->box("detailAzimuthEdit")->setText("30");
    c->box("detailDistanceEdit")->setText("10");
    QCOMPARE(c->box("targetAzimuthEdit")->text(), QString("120.000000"));
    QCOMPARE(c->box("targetXEdit")->text(),
             QString::fromStdString(fmtFixed(100 + 10 * std::cos(kPi * 2 / 3), 4)));
    c->box("detailTurnEdit")->setText("x");
    QCOMPARE(c->box("targetXEdit")->text(), QString("计算错误!"));
    c->box("detailTurnEdit")->setText("90.0000");
    c->box("detailNameEdit")->setText("P1");
    // Taking the target moves on to the next point: the name steps P1 → P2 and the azimuth becomes
    // the leg's 120. Appending writes P2 at row 4, after the four pile-cap rows.
    c->button("takeTargetButton")->click();
    QCOMPARE(c->box("detailNameEdit")->text(), QString("P2"));
    QCOMPARE(c->box("detailAzimuthEdit")->text(), QString("120.000000"));
    c->button("appendTargetButton")->click();
    QCOMPARE(dm.ADO_Roadtl.asString(4, "chainage"), std::string("P2"));

    // Stake-out of a typed foresight 10 m east of a station with the backsight due north.
    const std::pair<const char*, const char*> boxes[] = {{"stationX", "0"},    {"stationY", "0"},
                                                         {"backsightX", "50"}, {"backsightY", "0"},
                                                         {"foresightX", "0"},  {"foresightY", "10"}};
    for (const auto& [name, text] : boxes) c->box(name)->setText(text);
    c->button("stakeOutButton")->click();
    const std::size_t last = dm.ADO_Roadtl.rowCount() - 1;
    QCOMPARE(dm.ADO_Roadtl.asFloat(last, "e").value_or(0), 10.0);
    QCOMPARE(dm.ADO_Roadtl.asFloat(last, "H").value_or(0), 90.0);

    // The grade in per cent: the caption and the text of the grid.
    f->pages()->setCurrentIndex(TroadForm::gradePage);
    // Radio button 1 of the group switches the grade column's header to "坡度:％", and button 0
    // switches it back.
    auto* percent = f->findChild<QGroupBox*>("gradeDisplayGroup")->findChildren<QRadioButton*>().at(1);
    percent->click();
    TableView* grades = f->view(dm.ADO_i);
    const int iColumn = [&] {
      for (int k = 0; k < grades->tableModel()->columnCount(); ++k)
        if (dm.ADO_i.fieldAt(grades->tableModel()->fieldOfColumn(k)).name == "i") return k;
      return -1;
    }();
    QCOMPARE(grades->tableModel()->headerData(iColumn, Qt::Horizontal, Qt::DisplayRole).toString(),
             QString("坡度:％"));
    f->findChild<QGroupBox*>("gradeDisplayGroup")->findChildren<QRadioButton*>().at(0)->click();

    // "屏幕图示" with the ticked items: kilometre posts and the detail point "P2" on the map; the
    // kilometre posts in the colour and font chosen on their sample, kept in the options.
    const QFont postFont("DejaVu Sans", 14);
    const QColor postColour(0x12, 0x34, 0x56);
    QVERIFY(f->output()->chooseMapSample(std::size_t(RoadMapItem::kilometrePosts), &postFont, &postColour));
    const RoadMapSample& post = f->project().options.mapSamples[std::size_t(RoadMapItem::kilometrePosts)];
    QCOMPARE(post.colour, 0x563412LL);
    QCOMPARE(post.size, 14);
    QCOMPARE(f->output()->mapSample(std::size_t(RoadMapItem::kilometrePosts))->font().family(),
             QString::fromStdString(post.font));
    // The map's draw commands are comma-separated text lines. drawn() looks for a fragment in any
    // line, for instance ",K13," for the kilometre post, the decimal colour 5649426 followed by
    // the stored font name, and ",P2," for the detail point.
    f->findChild<QPushButton*>("outputMapButton")->click();
    TquabermapFrm* map = nullptr;
    for (TQuaberForm* p : w_->projects())
      if (auto* m = qobject_cast<TquabermapFrm*>(p)) map = m;
    QVERIFY(map);
    const TStringList& lines = map->map().drawCmdTxts;
    auto drawn = [&](const std::string& part) {
      return std::any_of(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(part) != std::string::npos; });
    };
    QVERIFY(drawn(",K13,"));
    QVERIFY(drawn(",K13,") && drawn("," + std::to_string(0x563412) + "," + post.font));
    QVERIFY(drawn(",P2,"));
    map->setModified(false);
    map->parentWidget()->close();
    // The report is written as .docx, and the "CAD绘图" command writes .dxf, each at the path in
    // saveAs_.
    saveAs_ = dir_.filePath("road.docx");
    QVERIFY(f->output()->writeReport());
    QVERIFY(QFileInfo::exists(saveAs_));
    saveAs_ = dir_.filePath("road.dxf");
    QVERIFY(f->handleCommand("CAD绘图"));
    QVERIFY(QFileInfo::exists(saveAs_));
    saveAs_.clear();
    f->setModified(false);
    f->parentWidget()->close();
  }
};

QTEST_MAIN(RoadFormTest)
#include "road_form_test.moc"
