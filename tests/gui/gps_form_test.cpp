// The GPS window driven as a user would, offscreen: vector text opened, a report extracted,
// reduced for antenna heights and imported into the vector table, the sheet's names, save and
// reopen.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include "frame_test.h"
#include "gui/gps_form.h"
#include "projects/gps/coordinate_transform.h"
#include "shell/text_file.h"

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

    // "一键更新": the report extracted again replaces its three vectors, then the checks and the
    // adjustment run.
    g->reportFiles()->setPlainText(data + "pinnacle-report.txt");
    QVERIFY(g->oneKeyUpdate());
    QCOMPARE(g->project().dm.ADO_vct.rowCount(), std::size_t(15));
    QVERIFY(w_->messagePane()->lines().join('\n').contains("更新到表0条新基线，替换3条。"));
    QVERIFY(!g->project().dm.adjustingInfo.empty());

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

  // "闭合差" and "重复检查" of the main window run the checks of the GPS window's pages; clicking
  // a loop row shows its instances.
  void loopsAndRepeatsFromTheMainWindow() {
    auto* g = qobject_cast<TGPSmainForm*>(w_->openProjectFile(QString(ORVIK_TEST_DATA) + "/gps/loops.vct"));
    QVERIFY(g);
    w_->command("闭合差")->trigger();
    const Table& loops = g->project().dm.ADO_closure;
    QCOMPARE(loops.rowCount(), std::size_t(2));
    QCOMPARE(loops.asString(0, "tor"), std::string("xX"));
    QCOMPARE(g->loopVerdict()->text(), QString("闭合环超限1条"));
    QVERIFY(w_->messagePane()->lines().join('\n').contains("闭合环超限1条"));
    QCOMPARE(g->pages()->tabText(g->pages()->currentIndex()), QString("闭合环"));
    // B-C-D: edges B-C in S1 and S2, C-D and D-B in S2: two instances.
    g->loopView()->setCurrentIndex(g->loopView()->tableModel()->index(1, 1));
    QCOMPARE(g->project().dm.ADO_cloDetail.rowCount(), std::size_t(3));
    QCOMPARE(g->project().dm.ADO_cloDetail.asString(0, "s2"), std::string("C"));
    // Only synchronous loops, K_s from the page: each triangle keeps its one synchronous instance.
    g->findChild<QCheckBox*>("asynchronous")->setChecked(false);
    g->findChild<QLineEdit*>("kSynchronous")->setText("not a number");
    g->findChild<QPushButton*>("loopCheckButton")->click();
    QCOMPARE(g->findChild<QLineEdit*>("kSynchronous")->text(), QString("5"));
    QCOMPARE(loops.rowCount(), std::size_t(2));
    QVERIFY(loops.asFloat(0, "dx").has_value());
    g->findChild<QComboBox*>("deleteWhich")->setCurrentIndex(1);
    g->findChild<QPushButton*>("loopDeleteButton")->click();
    QCOMPARE(loops.rowCount(), std::size_t(0));

    g->findChild<QCheckBox*>("showOverLimit")->setChecked(true);
    w_->command("重复检查")->trigger();
    QCOMPARE(g->project().dm.ADO_rptLine.rowCount(), std::size_t(2));
    QCOMPARE(g->project().dm.ADO_rptLine.asString(0, "tor"), std::string("超限"));
    QCOMPARE(g->pairSummary()->text(), QString("共有2条,其中 1条,占50.0%,0条,占0.0%,超限1条,占50.0%"));
    QVERIFY(w_->messagePane()->lines().join('\n').contains("重复边有超限！"));
    g->pairView()->setCurrentIndex(g->pairView()->tableModel()->index(1, 1));
    QCOMPARE(g->project().dm.ADO_rptDetail.rowCount(), std::size_t(3));
    g->setModified(false);
    g->parentWidget()->close();
  }

  // "转换": a fit fills the parameter boxes and the table; a box that does not read fails.
  // "处理" on the ring-road example with its three known points in the sheet: the coordinate
  // tables filled with their errors, the statistics in the message pane, then the blunder check.
  void adjustedFromTheAdjustmentPage() {
    auto* g = qobject_cast<TGPSmainForm*>(
        w_->openProjectFile(QString(ORVIK_EXAMPLES_DIR) + "/gps/ring-road-3d.vct"));
    QVERIFY(g);
    const auto text = readTextFile(QString(ORVIK_EXAMPLES_DIR).toStdString() + "/gps/ring-road-3d.vct");
    QCOMPARE(g->project().dm.loadTextKnownCoordinates(text.lines), 3);
    g->findChild<QCheckBox*>("blunderCheck")->setChecked(true);
    g->findChild<QPushButton*>("adjustButton")->click();
    const QString pane = w_->messagePane()->lines().join('\n');
    QVERIFY(pane.contains("GPS三维向量网平差完成！"));
    QVERIFY(pane.contains("控制点数：8个,已知/未知:3/5"));
    QVERIFY(pane.contains("没有发现粗差！"));
    const TGPSDM& dm = g->project().dm;
    QCOMPARE(dm.ADO_XYZ.rowCount(), std::size_t(8));
    QCOMPARE(dm.ado_gxy.rowCount(), std::size_t(8));
    QVERIFY(dm.ado_gxy.asFloat(7, "Mp").value_or(0) > 0);
    QVERIFY(dm.ADO_gDA.asFloat(0, "derr").value_or(0) > 0);
    // "显示起算点" off hides only pairs without precision (between fixed points): none here.
    g->findChild<QCheckBox*>("gaussShowFixed")->setChecked(true);
    g->findChild<QCheckBox*>("gaussShowFixed")->setChecked(false);
    QCOMPARE(dm.ADO_gDA.viewRows().size(), std::size_t(12));
    // "质量控制": a grid row per vector component, the vectors' pairs and the one asked for.
    auto* quality = g->findChild<QWidget*>("qualityPage");
    quality->findChild<QPlainTextEdit*>("qualityPairText")->setPlainText("CP11,GN03");
    quality->findChild<QPushButton*>("qualityCompute")->click();
    QVERIFY(w_->messagePane()->lines().contains("质量控制"));
    QCOMPARE(quality->findChild<QTableWidget*>("qualityObservations")->rowCount(),
             3 * int(dm.net.vectors3D.size()));
    auto* pairs = quality->findChild<QTableWidget*>("qualityPairs");
    QVERIFY(pairs->rowCount() > 1);
    QCOMPARE(pairs->item(pairs->rowCount() - 1, 0)->text(), QString("CP11"));
    QVERIFY(pairs->item(0, 10)->text().startsWith("1/"));
    g->setModified(false);
    g->parentWidget()->close();
  }

  void coordinatesTransformed() {
    auto* g = qobject_cast<TGPSmainForm*>(w_->openProjectFile(QString(ORVIK_TEST_DATA) + "/gps/loops.vct"));
    QVERIFY(g);
    MsgLines out;
    const auto lines = readTextFile(std::string(ORVIK_TEST_DATA) + "/gps/common-points.txt").lines;
    QCOMPARE(loadCommonPoints(g->project().dm.ADO_coordTranverse, lines, "common-points.txt", out), 5);
    g->findChild<QPushButton*>("transformButton")->click();
    QVERIFY(g->findChild<QLineEdit*>("parameter0")->text().startsWith("3.00"));
    QVERIFY(g->findChild<QLineEdit*>("parameter7")->text().isEmpty());
    QVERIFY(g->project().dm.ADO_coordTranverse.asFloat(4, "X").has_value());
    QVERIFY(w_->messagePane()->lines().join('\n').contains("布尔莎模型7参数转换结果："));
    g->findChild<QCheckBox*>("useGivenParameters")->setChecked(true);
    g->findChild<QLineEdit*>("parameter0")->setText("x");
    QVERIFY(!g->transformCoordinates());
    QVERIFY(w_->messagePane()->lines().last().contains("转换失败！"));
    g->setModified(false);
    g->parentWidget()->close();
  }

  // "&F复测比较": coordinates copied from the Gauss table, the earlier ones from the clipboard,
  // compared, the consecutive pairs made, and the split shown.
  void resurveyCompared() {
    auto* g = qobject_cast<TGPSmainForm*>(w_->newProject(ProjectType::Gps));
    QVERIFY(g);
    Table& gxy = g->project().dm.ado_gxy;
    const double xy[3][2] = {{1000, 500}, {1000, 1500}, {2000, 1500}};
    for (int i = 0; i < 3; ++i) {
      const std::size_t r = gxy.append();
      gxy.setValue(r, "pntName", Value{"P" + std::to_string(i + 1)});
      gxy.setValue(r, "x", Value{xy[i][0]});
      gxy.setValue(r, "y", Value{xy[i][1]});
    }
    g->findChild<QPushButton*>("copyToCompare")->click();
    QGuiApplication::clipboard()->setText("P1,1000,500\nP2,1000,1499.98\nP3,2000,1500\n");
    g->findChild<QPushButton*>("loadEarlier")->click();
    g->findChild<QCheckBox*>("coordinateWords")->setChecked(true);
    g->findChild<QPushButton*>("compareCoordinates")->click();
    const Table& t = g->project().dm.ADO_compare;
    QCOMPARE(t.asString(1, "cx"), std::string("超限"));  // the coordinate verdict outlives the distance check
    QCOMPARE(t.asFloat(0, "relpre").value_or(0), 49999.0);  // 999.98 m changed by 20 mm
    g->findChild<QPushButton*>("consecutivePairs")->click();
    QCOMPARE(g->project().dm.ADO_compDA.rowCount(), std::size_t(2));
    QCOMPARE(g->project().dm.ADO_compDA.asString(0, "cx"), std::string("×"));
    g->findChild<QCheckBox*>("tenThousands")->setChecked(true);
    QVERIFY(std::fabs(g->project().dm.ADO_compDA.asFloat(0, "relpre").value_or(0) - 4.9999) < 1e-9);
    g->findChild<QCheckBox*>("splitDifferences")->setChecked(true);
    QVERIFY(w_->messagePane()->lines().join('\n').contains("已将坐标差异投影到纵横向。"));
    QVERIFY(t.asFloat(1, "T").has_value());
    g->setModified(false);
    g->parentWidget()->close();
  }

  // "导出项目" writes the sheet and the vectors ("导出项目数据，请保存"); "导入项目" reads them into
  // another window. Extracted reports are saved beside the chosen file.
  void projectTextExportedAndImported() {
    auto* g = qobject_cast<TGPSmainForm*>(w_->openProjectFile(QString(ORVIK_TEST_DATA) + "/gps/loops.vct"));
    QVERIFY(g);
    saveAs_ = dir_.filePath("project.txt");
    g->findChild<QPushButton*>("exportProjectButton")->click();
    QCOMPARE(saveTitle_, QString("导出项目数据，请保存"));
    QVERIFY(QFile::exists(saveAs_));
    QVERIFY(QGuiApplication::clipboard()->text().startsWith("1网精度"));
    const std::size_t vectors = g->project().dm.ADO_vct.rowCount();
    g->setModified(false);
    g->parentWidget()->close();

    auto* h = qobject_cast<TGPSmainForm*>(w_->newProject(ProjectType::Gps));
    QVERIFY(h);
    w_->openFileProvider = [this](const QString&, const QString&) { return saveAs_; };
    h->findChild<QPushButton*>("importProjectButton")->click();
    w_->openFileProvider = nullptr;
    QCOMPARE(h->project().dm.ADO_vct.rowCount(), vectors);

    saveAs_ = dir_.filePath("vectors/any.vct");
    QDir().mkpath(dir_.filePath("vectors"));
    h->pages()->setCurrentIndex(3);
    h->sessionAsker = [](const std::string&, const std::string&) { return std::string("S1"); };
    h->reportFiles()->setPlainText(QString(ORVIK_TEST_DATA) + "/gps/pinnacle-report.txt");
    h->findChild<QPushButton*>("extractButton")->click();
    QCOMPARE(saveTitle_, QString("保存基线文件"));
    QVERIFY(w_->messagePane()->lines().join('\n').contains("已保存提取的基线文件："));
    QVERIFY(QFile::exists(dir_.filePath("vectors/pinnacle-report.vct")));
    h->setModified(false);
    h->parentWidget()->close();
  }

  // The editing row of the 3-D vector page.
  void vectorsEditedAndExported() {
    auto* g = qobject_cast<TGPSmainForm*>(w_->openProjectFile(QString(ORVIK_TEST_DATA) + "/gps/loops.vct"));
    QVERIFY(g);
    const Table& v = g->project().dm.ADO_vct;
    g->findChild<QLineEdit*>("oldName")->setText("S");
    g->findChild<QLineEdit*>("newName")->setText("T");
    g->findChild<QCheckBox*>("renamePartial")->setChecked(true);
    g->findChild<QPushButton*>("renameSessionsButton")->click();
    QCOMPARE(v.asString(0, "sessn"), std::string("T1"));
    QVERIFY(w_->messagePane()->lines().last().contains("共修改时段名7处。"));
    g->findChild<QLineEdit*>("deletePointName")->setText("d");
    g->findChild<QPushButton*>("deleteByPointButton")->click();
    QCOMPARE(v.rowCount(), std::size_t(5));
    QVERIFY(w_->messagePane()->lines().last().contains("共删除2条含d的基线。"));
    g->findChild<QLineEdit*>("deleteLength")->setText("1000.03");
    g->findChild<QPushButton*>("deleteByLengthButton")->click();
    QCOMPARE(v.rowCount(), std::size_t(4));  // the 1000.060 m repeat of A-B
    g->findChild<QPushButton*>("exportVectorsButton")->click();
    QVERIFY(w_->messagePane()->lines().last().contains("基线向量数据已导出到系统剪贴板！"));
    g->setModified(false);
    g->parentWidget()->close();
  }
};

QTEST_MAIN(GpsFormTest)
#include "gps_form_test.moc"
