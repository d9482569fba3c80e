// The levelling window driven as a user would: observation text, import, closures, adjustment,
// save and reopen, offscreen.
#include <QAction>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "frame_test.h"
#include "gui/level_form.h"
#include "gui/main_window.h"
#include "gui/qt_settings_store.h"
#include "shell/docx_writer.h"

using namespace orvik;
using namespace orvik::gui;

class LevelFormTest : public FrameTest {
  Q_OBJECT

 private:
 private slots:
  void initTestCase() { startFrame(); }
  void cleanupTestCase() { finishFrame(); }

  void digitalLevelRecordsToTextAndFieldBook() {
    auto* l = qobject_cast<THtform*>(w_->newProject(ProjectType::Levelling));
    QVERIFY(l);
    w_->openFileProvider = [](const QString&, const QString&) {
      return QString(ORVIK_EXAMPLES_DIR) + "/levelling/dini-m5-records.dat";
    };
    l->findChild<QPushButton*>("chooseRecordButton")->click();
    l->findChild<QPushButton*>("outputRecordButton")->click();
    QVERIFY(l->in1Editor()->toPlainText().count('\n') >= 1);
    saveAs_ = dir_.filePath("book.xlsx");
    l->findChild<QPushButton*>("fieldBookButton")->click();
    QVERIFY(QFile::exists(dir_.filePath("book.xlsx")));
    l->setModified(false);
    l->contentSaved = true;
    l->parentWidget()->close();
  }

  // Observation text opened from disk: imported at once, no project file of its own. Saving asks
  // for a name and asks before replacing an existing project; nothing is written beside it silently.
  void observationTextHasNoProjectFile() {
    const QString in1 = dir_.filePath("river-valley.in1");
    const QString htr = dir_.filePath("river-valley.htr");
    QFile::remove(in1);
    QVERIFY(QFile::copy(QString(ORVIK_EXAMPLES_DIR) + "/levelling/river-valley.in1", in1));
    {
      QFile f(htr);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("an older project");
    }
    auto* l = qobject_cast<THtform*>(w_->openProjectFile(in1));
    QVERIFY(l);
    QVERIFY(l->savingName.isEmpty());
    QVERIFY(!l->contentSaved);
    QVERIFY(l->project().dm.ADO_D.rowCount() > 0);  // imported without "导入"
    w_->command("处理")->trigger();
    QVERIFY(w_->messagePane()->lines().join('\n').contains("水准平差完成!"));

    // Close, Yes to saving, the dialog answers the existing project's name, No to replacing it.
    QStringList questions;
    w_->questionProvider = [&](const QString& q) {
      questions << q;
      return int(q.contains("替换") ? QMessageBox::No : QMessageBox::Yes);
    };
    saveTitle_.clear();
    saveAs_ = in1;
    QPointer<QWidget> sub = l->parentWidget();
    sub->close();
    QVERIFY(sub);  // not saved, so still open
    QVERIFY(!saveTitle_.isEmpty());
    QCOMPARE(questions.size(), 2);
    QVERIFY(questions[1].contains(htr));
    QFile f(htr);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("an older project"));
    f.close();

    // Yes to replacing: the project is stored and becomes the window's file.
    w_->questionProvider = [](const QString&) { return int(QMessageBox::Yes); };
    w_->command("保存")->trigger();
    QCOMPARE(QFileInfo(l->savingName), QFileInfo(htr));
    QVERIFY(QFileInfo(htr).size() > 100);
    w_->questionProvider = [](const QString&) { return int(QMessageBox::No); };
    sub->close();
    QTRY_VERIFY(!sub);
  }

  // Each closure run replaces the previous run's results; a check over nothing gives no verdict.
  void closureRunsReplaceAndNothingIsNoPass() {
    auto* l = qobject_cast<THtform*>(w_->newProject(ProjectType::Levelling));
    QVERIFY(l);
    w_->command("闭合差")->trigger();
    QVERIFY(l->loopTree()->topLevelItemCount() == 0);
    QVERIFY(!l->closureLabel()->styleSheet().contains("green"));
    QVERIFY(w_->messagePane()->lines().last().contains("无闭合差可检查"));
    w_->command("重复检查")->trigger();
    QVERIFY(w_->messagePane()->lines().last().contains("无往返高差可检查"));

    l->in1Editor()->setPlainText("1\nA,100\nA,B,1.001,1,10\nB,C,2.001,1,10\nC,A,-2.999,1,10\nC,D,0.5,1,10");
    l->importText();
    LevelOptions o = l->optionsFromControls();
    o.closure = true;
    o.adjustDataType = 0;
    l->optionsToControls(o);
    w_->command("闭合差")->trigger();
    const int first = l->loopTree()->topLevelItemCount();
    QVERIFY(first >= 1);
    w_->command("闭合差")->trigger();
    QCOMPARE(l->loopTree()->topLevelItemCount(), first);
    l->setModified(false);
    l->parentWidget()->close();
  }

  // "导出到Excel" and "导出到Word" write what the table shows and never change the stored values.
  void exportsKeepStoredValues() {
    auto* l = qobject_cast<THtform*>(w_->newProject(ProjectType::Levelling));
    QVERIFY(l);
    l->in1Editor()->setPlainText("1\nA,100\nA,B,1.00123,1,10\nB,C,2.00145,1,10\nC,A,-3.00234,1,10");
    l->importText();
    w_->command("处理")->trigger();
    const Table& h = l->project().dm.ADO_H;
    const std::string before = h.toJson();
    TableView* view = nullptr;
    for (TableView* v : l->findChildren<TableView*>())
      if (&v->table() == &h) view = v;
    QVERIFY(view);
    w_->registerCurrentTable(view);
    saveAs_ = dir_.filePath("heights.xlsx");
    w_->command("导出到Excel")->trigger();
    QVERIFY(QFile::exists(saveAs_));
    w_->command("导出到Word")->trigger();
    QVERIFY(w_->messagePane()->lines().last().startsWith("表格已导出到:"));
    QCOMPARE(h.toJson(), before);
    l->setModified(false);
    l->parentWidget()->close();
  }

  void importCloseAdjustSaveReopen() {
    auto* l = qobject_cast<THtform*>(w_->newProject(ProjectType::Levelling));
    QVERIFY(l);
    QVERIFY(l->windowTitle().startsWith("水准网平差"));
    const QStringList pageTitles{"观测数据", "观测值&I", "单程高差&J", "往返高差&F", "闭合差&C",
                                 "高程&H",   "复测比较", "图表",       "质量控制"};
    for (int i = 0; i < pageTitles.size(); ++i) QCOMPARE(l->pages()->tabText(i), pageTitles[i]);

    // A loop of three segments and a spur, with a comment.
    l->in1Editor()->setPlainText(
        "1\nA,100\nA,B,1.001,1,10\nB,C,2.001,1,10 // second\nC,A,-2.999,1,10\nC,D,0.5,1,10");
    l->importText();
    QCOMPARE(l->project().dm.ADO_D.rowCount(), std::size_t(4));
    QVERIFY(l->project().dm.ADO_H.rowCount() >= 4);

    // "闭合差": the loop with its closure of 3 mm over 3 km.
    LevelOptions o = l->optionsFromControls();
    o.closure = true;
    o.jcValueL = false;
    o.adjustDataType = 0;
    l->optionsToControls(o);
    w_->command("闭合差")->trigger();
    QVERIFY(l->loopTree()->topLevelItemCount() >= 1);
    QVERIFY(l->loopTree()->topLevelItem(0)->text(0).contains("◎"));
    QVERIFY(!l->closureLabel()->text().isEmpty());

    // "处理": the table-based adjustment writes the heights.
    w_->command("处理")->trigger();
    QVERIFY(w_->messagePane()->lines().join('\n').contains("水准平差完成!"));
    const Table& h = l->project().dm.ADO_H;
    const auto b = h.find("pntname", Value(std::string("B")));
    QVERIFY(b);
    QVERIFY(std::fabs(h.asFloat(*b, "H").value_or(0) - 101.000) < 0.0005);

    // "质量控制": one grid row per segment adjusted, the verdicts in the message pane.
    auto* quality = l->findChild<QWidget*>("qualityPage");
    quality->findChild<QPushButton*>("qualityCompute")->click();
    QVERIFY(w_->messagePane()->lines().contains("质量控制"));
    QCOMPARE(quality->findChild<QTableWidget*>("qualityObservations")->rowCount(),
             int(l->project().dm.hdata.size()));

    // "图表": the network drawn with its benchmark marked and the loop's closure written in it.
    l->pages()->setCurrentIndex(7);
    const auto& cmds = l->chart().drawCmdTxts;
    QVERIFY(std::find(cmds.begin(), cmds.end(), std::string("PN,A,T,9,255")) != cmds.end());
    QVERIFY(std::any_of(cmds.begin(), cmds.end(),
                        [](const std::string& c) { return c.find("fh=") != std::string::npos; }));

    // "输出报告": a report of its own where the user says, with the heights and closures in tables.
    saveAs_ = dir_.filePath("report.docx");
    w_->command("输出报告")->trigger();
    QCOMPARE(w_->messagePane()->lines().last(), "报告已输出到:" + saveAs_);
    const auto paragraphs = docxParagraphTexts(saveAs_.toStdString());
    QVERIFY(!paragraphs.empty());
    QCOMPARE(QString::fromStdString(paragraphs.front()), QString("水准网平差报告"));
    for (const char* heading : {"平差选项", "高程", "闭合差", "往返高差", "平差统计", "闭合环", "合限"})
      QVERIFY2(std::find(paragraphs.begin(), paragraphs.end(), std::string(heading)) != paragraphs.end(),
               heading);

    // "平差": the engine report.
    l->findChild<QPushButton*>("adjustButton")->click();
    QVERIFY(w_->messagePane()->lines().contains("坐标:"));

    // Save, close, reopen: the same tables, text and tree.
    saveAs_ = dir_.filePath("loop.htr");
    w_->command("保存")->trigger();
    QVERIFY(QFile::exists(dir_.filePath("loop.htr")));
    const QString text = l->in1Editor()->toPlainText();
    const int treeItems = l->loopTree()->topLevelItemCount();
    const std::string heights = l->project().dm.ADO_H.toJson();
    QPointer<QWidget> sub = l->parentWidget();
    sub->close();
    QTRY_VERIFY(!sub);
    auto* again = qobject_cast<THtform*>(w_->openProjectFile(dir_.filePath("loop.htr")));
    QVERIFY(again);
    QCOMPARE(again->in1Editor()->toPlainText(), text);
    QCOMPARE(again->loopTree()->topLevelItemCount(), treeItems);
    QCOMPARE(again->project().dm.ADO_H.toJson(), heights);
    QVERIFY(!again->modified());
  }
};

QTEST_MAIN(LevelFormTest)
#include "level_form_test.moc"
