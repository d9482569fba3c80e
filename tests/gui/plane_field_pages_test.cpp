// The plane window's field-check pages driven once each, offscreen: the closure search from the
// main window's "闭合差" and a loop named by hand, the distance reduction from "重复检查" with its
// write-back, the direction reduction and the gyro azimuths.
#include <QCheckBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include <fstream>
#include <memory>

#include "frame_test.h"
#include "gui/main_window.h"
#include "gui/plane_form.h"

using namespace orvik;
using namespace orvik::gui;

// Each test slot builds a fresh plane project from fixture text, drives its controls by object
// name, checks the message pane's last line and the project tables, and ends with finish().
class PlaneFieldPagesTest : public FrameTest {
  Q_OBJECT

 private:
  // Reads the fixture under ORVIK_TEST_DATA/plane/ line by line and joins the lines with '\n'. A
  // file that cannot be opened gives an empty string, and a final newline is not kept, so a caller
  // appending lines must start them with '\n' itself.
  static QString fixture(const char* name) {
    std::ifstream in(std::string(ORVIK_TEST_DATA) + "/plane/" + name);
    QStringList lines;
    for (std::string l; std::getline(in, l);) lines << QString::fromStdString(l);
    return lines.join('\n');
  }
  // Returns null when the new project is not a Tpmainform; text is set only on a real window, and
  // each caller QVERIFYs the result before using it.
  Tpmainform* newPlane(const QString& text) {
    auto* p = qobject_cast<Tpmainform*>(w_->newProject(ProjectType::Plane));
    if (p) p->rein2()->setPlainText(text);
    return p;
  }
  // Marks the window as saved and unmodified.
  static void finish(Tpmainform* p) {
    p->contentSaved = true;
    p->setModified(false);
  }

 private slots:
  void initTestCase() { startFrame(); }
  void cleanupTestCase() { finishFrame(); }

  void closuresSearchedAndNamed() {
    Tpmainform* p = newPlane(fixture("closure-traverse.in2"));
    QVERIFY(p);
    p->findChild<QCheckBox*>("maxClosure")->setChecked(true);
    p->findChild<QCheckBox*>("srchLoop")->setChecked(true);
    // With "maxClosure" and "srchLoop" checked, the main window's command searches loops and
    // computes closures; the fixture yields exactly one traverse row.
    w_->command("闭合差")->trigger();
    QCOMPARE(w_->messagePane()->lines().last(), QString("闭合环搜索完毕,闭合差计算完成!"));
    auto* list = p->findChild<QTreeWidget*>("LV_closure");
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(1), QString("附合导线(4) √"));
    QCOMPARE(list->topLevelItem(0)->text(4), QString("-4.01 < 8.49"));
    QCOMPARE(list->topLevelItem(0)->text(7), QString("D,C,P2,P1,A,B"));
    QCOMPARE(p->findChild<QLineEdit*>("closureError")->text(), QString("2.00"));
    QCOMPARE(p->netPages()->tabText(p->netPages()->currentIndex()), QString("闭合差"));

    // A line dragged onto the message pane is written there.
    std::unique_ptr<QMimeData> dragged(list->model()->mimeData({list->model()->index(0, 0)}));
    QVERIFY(dragged->text().startsWith("1  附合导线(4) √: Fx(mm)="));
    QWidget* pane = w_->messagePane()->viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane, &drop);
    QCOMPARE(w_->messagePane()->lines().last(), QString("环线:  D,C,P2,P1,A,B"));
    // The list's view styles: icons or a list, and back to the details.
    auto action = [list](const char* caption) {
      for (QAction* a : list->actions())
        if (a->text() == caption) return a;
      return static_cast<QAction*>(nullptr);
    };
    auto* icons = p->findChild<QListWidget*>("closureIcons");
    // Each of the three styles shows the icon list with the single closure; after the last one,
    // "列表", the view mode is ListMode.
    for (const char* style : {"大图标", "小图标", "列表"}) {
      QVERIFY(action(style));
      action(style)->trigger();
      QVERIFY(icons->isVisibleTo(p));
      QCOMPARE(icons->count(), 1);
      QCOMPARE(icons->item(0)->text(), QString("1 附合导线(4) √"));
    }
    QCOMPARE(icons->viewMode(), QListView::ListMode);
    action("详细资料")->trigger();
    QVERIFY(list->isVisibleTo(p) && !icons->isVisibleTo(p));

    // Checking the distribution clears and disables "最小闭合差".
    auto* minimum = p->findChild<QCheckBox*>("minClosure");
    minimum->setChecked(true);
    p->findChild<QCheckBox*>("preDistrAngle")->setChecked(true);
    QVERIFY(!minimum->isChecked() && !minimum->isEnabled());
    p->findChild<QCheckBox*>("preDistrAngle")->setChecked(false);

    // A loop named by hand: the point list, a double click, the loop box and "添加".
    p->rein2()->setPlainText(fixture("closure-loop.in2"));
    p->findChild<QCheckBox*>("manualLoop")->setChecked(true);
    p->findChild<QPushButton*>("loopReset")->click();
    auto* points = p->findChild<QListWidget*>("loopPoints");
    QCOMPARE(points->count(), 5);
    emit points->itemDoubleClicked(points->findItems("Q1", Qt::MatchExactly).first());
    QCOMPARE(points->count(), 2);  // Q1's neighbours
    auto* box = p->findChild<QPlainTextEdit*>("loopBox");
    box->setPlainText("Q1\nQ2\nQ3\nQ4");
    auto* add = p->findChild<QPushButton*>("loopAdd");
    QVERIFY(add->isEnabled());
    add->click();
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(1)->text(1), QString("闭合环(4) √"));
    QCOMPARE(list->topLevelItem(1)->text(7), QString("Q1,Q2,Q3,Q4"));
    box->setPlainText("Q1\nQX\nQ3\nQ4");
    add->click();
    QCOMPARE(w_->messagePane()->lines().last(), QString("环点名错误!"));
    finish(p);
  }

  void distancesReducedAndWrittenBack() {
    // The appended station P1 gives the fixture's P1–A distance a second observation, 180.2836.
    // The check therefore has forward and backward values for that pair.
    Tpmainform* p = newPlane(fixture("closure-traverse.in2") + "\nP1\nA,S,180.2836");
    QVERIFY(p);
    p->findChild<QPushButton*>("calcApproxButton")->click();
    // The options round trip through the controls sets ConstY to "0" before the reduction runs.
    PlaneOptions o = p->optionsFromControls();
    o.ConstY = "0";
    p->optionsToControls(o);
    p->findChild<QCheckBox*>("loadDistances")->setChecked(true);
    const Table& d = p->project().dm.ADO_distance;
    QCOMPARE(d.rowCount(), std::size_t(3));
    w_->command("重复检查")->trigger();
    QCOMPARE(w_->messagePane()->lines().last(), QString("根据往返距离较差计算的平均测距中误差为 1.41mm."));
    QVERIFY(d.asFloat(0, "forward_").value_or(0) > 180.2816);
    p->findChild<QPushButton*>("writeDistances")->click();
    const auto a = d.find("this", Value{std::string("P1")}, "that", Value{std::string("A")});
    QVERIFY(a);
    // Both values are formatted with four decimals, so they compare against the four-decimal text
    // written back into the editor.
    const QString forward = QString::fromStdString(fmtFixed(d.asFloat(*a, "forward_").value_or(0), 4));
    const QString backward = QString::fromStdString(fmtFixed(d.asFloat(*a, "backward_").value_or(0), 4));
    QCOMPARE(forward, QString("180.2836"));
    const QStringList lines = p->rein2()->toPlainText().split('\n');
    QVERIFY2(lines.contains("P1,S," + backward), qPrintable(lines.join('|') + " / " + backward));
    QCOMPARE(lines.last(), "A,S," + forward);
    QCOMPARE(w_->messagePane()->lines().last(), QString("已修改4个观测距离。"));
    finish(p);
  }

  void directionsAndGyro() {
    Tpmainform* p = newPlane(fixture("closure-traverse.in2"));
    QVERIFY(p);
    p->findChild<QPushButton*>("calcApproxButton")->click();
    // "=>" converts the editor text into the raw table; "loadDirections" then finds eight
    // directions to reduce.
    p->findChild<QPushButton*>("Button26")->click();  // "=>"
    p->findChild<QPushButton*>("loadDirections")->click();
    const Table& L = p->project().dm.ADO_L;
    QCOMPARE(L.rowCount(), std::size_t(8));
    PlaneOptions o = p->optionsFromControls();
    o.ConstY = "0";
    p->optionsToControls(o);
    p->findChild<QPushButton*>("reduceDirections")->click();
    QCOMPARE(w_->messagePane()->lines().last(), QString("方向改化完成: 8个方向。"));
    QVERIFY(!L.asText(1, L.fieldIndex("L")).empty());
    p->findChild<QPushButton*>("writeDirections")->click();
    QCOMPARE(w_->messagePane()->lines().last(), QString("已修改8个方向观测值。"));

    Table& gyro = p->project().dm.ADO_tolodata;
    // The rows are appended to the new project's empty tolodata table, so the first append returns
    // row 0. Only that row gets "r" and a known azimuth "A"; row 1 gets its "A" from
    // "gyroCompute".
    for (const char* y : {"20000", "25000"}) {
      const std::size_t r = gyro.append();
      gyro.setValue(r, "pnt", Value{std::string("G")});
      gyro.setValue(r, "tagt", Value{std::string("H")});
      gyro.setText(r, "Y", y);
      gyro.setText(r, "T", r == 0 ? "45" : "90");
      if (r == 0) gyro.setText(r, "r", "30");
      if (r == 0) gyro.setText(r, "A", "45.1");
    }
    p->findChild<QPushButton*>("gyroCompute")->click();
    // QCOMPARE on doubles is a fuzzy comparison, so the six-decimal value matches the computed
    // azimuth within a relative tolerance.
    QCOMPARE(gyro.asFloat(1, "A").value_or(0), 90.082676);
    finish(p);
  }
};

// Creates the application and runs the slots in declaration order, between initTestCase and
// cleanupTestCase.
QTEST_MAIN(PlaneFieldPagesTest)
#include "plane_field_pages_test.moc"
