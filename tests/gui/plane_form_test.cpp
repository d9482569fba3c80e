// The plane network window driven as a user would: the example network pasted, converted to the
// table and back, adjusted, saved and reopened, offscreen.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "frame_test.h"
#include "gui/main_window.h"
#include "gui/plane_form.h"
#include "gui/qt_settings_store.h"
#include "shell/net_result_file.h"

using namespace orvik;
using namespace orvik::gui;

class PlaneFormTest : public FrameTest {
  Q_OBJECT

 private:
  static QString exampleText() {
    QStringList l;
    for (const std::string& s : exampleNetwork()) l << QString::fromStdString(s);
    return l.join('\n');
  }

  // The rows of the stored tables (the name columns' display widths follow the longest name and
  // are not part of the data).
  static std::vector<std::string> storedRows(Tpmainform* p) {
    std::vector<std::string> out;
    for (Table* t : p->project().dm.adosToSave()) {
      const std::string json = t->toJson();
      out.push_back(json.substr(json.find("\"rows\"")));
    }
    return out;
  }

  void closeWindow(Tpmainform* p) {
    QPointer<QWidget> sub = p->parentWidget();
    sub->close();
    QTRY_VERIFY(!sub);
  }

 private slots:
  void initTestCase() { startFrame(); }
  void cleanupTestCase() { finishFrame(); }

  void pagesAndGradeLine() {
    auto* p = qobject_cast<Tpmainform*>(w_->newProject(ProjectType::Plane));
    QVERIFY(p);
    QVERIFY(p->windowTitle().startsWith("平面边角网平差"));
    const QStringList pages{"网形数据&D", "平差&J", "点位&P",     "方向&D",
                            "测边&S",     "图表&R", "自由网变换", "质量控制"};
    QCOMPARE(p->pages()->count(), pages.size());
    for (int i = 0; i < pages.size(); ++i) QCOMPARE(p->pages()->tabText(i), pages[i]);
    const QStringList sub{"测站数据", "观测数据", "近似坐标", "距离改化",
                          "闭合差",   "CPIII网",  "方向改化", "陀螺方位"};
    for (int i = 0; i < sub.size(); ++i) QCOMPARE(p->netPages()->tabText(i), sub[i]);

    // "测角精度等级" rewrites the direction precision of the first line and the traverse limits.
    p->rein2()->setPlainText("1.8,5,5\nA,0,0");
    auto* grade = p->findChild<QComboBox*>("gradeCombo");
    grade->setCurrentIndex(0);
    emit grade->activated(0);
    QCOMPARE(p->rein2()->toPlainText(), QString("0.71,5,5\nA,0,0"));
    QCOMPARE(p->optionsFromControls().DistPrecision, 250000);

    // "自动输入": Enter after a direction line starts its distance line; the label follows the caret.
    p->findChild<QCheckBox*>("CheckBox20")->setChecked(true);
    p->rein2()->setPlainText("A\nB,L,0");
    p->rein2()->moveCursor(QTextCursor::End);
    QTest::keyClick(p->rein2(), Qt::Key_Return);
    QCOMPARE(p->rein2()->toPlainText(), QString("A\nB,L,0\nB,S,"));
    QCOMPARE(p->rein2()->textCursor().positionInBlock(), 4);
    QCOMPARE(p->findChild<QLabel*>("lineLabel")->text(), QString("行3"));

    // The example network at start-up is a stored setting.
    PlaneOptions o = p->optionsFromControls();
    o.OpenWithExample = true;
    p->optionsToControls(o);
    p->contentSaved = true;
    closeWindow(p);
    auto* again = qobject_cast<Tpmainform*>(w_->newProject(ProjectType::Plane));
    QVERIFY(again);
    QCOMPARE(again->rein2()->toPlainText(), exampleText());
    o.OpenWithExample = false;
    again->optionsToControls(o);
    again->contentSaved = true;
    closeWindow(again);
  }

  void pasteConvertAdjustSaveReopen() {
    auto* p = qobject_cast<Tpmainform*>(w_->newProject(ProjectType::Plane));
    QVERIFY(p);
    QVERIFY(p->rein2()->toPlainText().isEmpty());
    QApplication::clipboard()->setText(exampleText());
    p->findChild<QToolButton*>("ToolButton1")->click();
    QCOMPARE(p->rein2()->toPlainText(), exampleText());

    // "=>": one precision record, three known points and one record per station-target pair.
    const Table& raw = p->project().dm.ADO_Raw;
    p->findChild<QPushButton*>("Button26")->click();
    QCOMPARE(raw.rowCount(), std::size_t(51));
    QCOMPARE(p->findChild<QComboBox*>("ComboBox2")->count(), 14);
    QCOMPARE(p->findChild<QComboBox*>("ComboBox2")->itemText(0), QString("全部"));

    // "<=" and "=>" again give the same table.
    const std::string table = raw.toJson();
    p->findChild<QPushButton*>("Button25")->click();
    QVERIFY(w_->messagePane()->lines().contains("以下是修改前的观测数据："));
    QVERIFY(p->rein2()->toPlainText().startsWith("1.8,5,5\nA,32280.014,21141.726"));
    p->findChild<QPushButton*>("Button26")->click();
    QCOMPARE(raw.toJson(), table);

    // "稳健估计平差": the same adjustment re-weighted, filling the same tables.
    auto* robust = p->findChild<QPushButton*>("Button13");
    QCOMPARE(robust->text(), QString("稳健估计平差"));
    robust->click();
    QVERIFY(!w_->messagePane()->lines().filter("按等价方差-协方差法稳健估计(粗差剔除阀值：1.90),").isEmpty());
    QCOMPARE(p->project().dm.ADO_point.rowCount(), std::size_t(15));

    // "平差" outside the pages: all fifteen points with coordinates, the known ones unchanged.
    p->findChild<QPushButton*>("BitBtn2")->click();
    QVERIFY(w_->messagePane()->lines().contains("平差完成!"));
    const Table& pts = p->project().dm.ADO_point;
    QCOMPARE(pts.rowCount(), std::size_t(15));
    for (std::size_t r = 0; r < pts.rowCount(); ++r) {
      QVERIFY(pts.asFloat(r, "X").value_or(0) > 29000);
      QVERIFY(pts.asFloat(r, "Y").value_or(0) > 21000);
    }
    const auto a = pts.find("name", Value(std::string("A")));
    QVERIFY(a);
    QCOMPARE(pts.asFloat(*a, "X").value_or(0), 32280.014);
    QVERIFY(p->netInfo()->toPlainText().startsWith("控制网平差综合信息："));
    QVERIFY(p->project().dm.ADO_Direction.rowCount() > 0);

    // "质量控制": one grid row per observation, the observed pairs and the pair asked for.
    auto* quality = p->findChild<QWidget*>("qualityPage");
    quality->findChild<QPlainTextEdit*>("qualityPairText")->setPlainText("A,C");
    quality->findChild<QPushButton*>("qualityCompute")->click();
    QVERIFY(w_->messagePane()->lines().contains("质量控制"));
    const int observations = quality->findChild<QTableWidget*>("qualityObservations")->rowCount();
    QCOMPARE(observations, int(p->project().dm.net.model->rows()));
    auto* pairs = quality->findChild<QTableWidget*>("qualityPairs");
    QVERIFY(pairs->rowCount() > 1);
    QCOMPARE(pairs->item(pairs->rowCount() - 1, 0)->text(), QString("A"));

    // "保存控制网数据": the network result file with every point.
    saveAs_ = dir_.filePath("example.net");
    w_->command("保存控制网数据")->trigger();
    const auto result = readNetData(saveAs_.toStdString());
    QVERIFY(result);
    QCOMPARE(result->names.size(), std::size_t(15));

    // Save, close, reopen: the same tables and text.
    saveAs_ = dir_.filePath("example.pxy");
    p->findChild<QCheckBox*>("sameFileName")->setChecked(true);
    w_->command("保存")->trigger();
    QVERIFY(QFile::exists(saveAs_));
    QCOMPARE(saveTitle_, QString("选择一个文件名"));
    QCOMPARE(p->findChild<QLineEdit*>("networkName")->text(), QString("example"));
    QVERIFY(p->windowTitle().startsWith("平面边角网平差-"));
    const QString text = p->rein2()->toPlainText();
    const std::vector<std::string> tables = storedRows(p);
    closeWindow(p);
    auto* again = qobject_cast<Tpmainform*>(w_->openProjectFile(saveAs_));
    QVERIFY(again);
    QCOMPARE(again->rein2()->toPlainText(), text);
    QVERIFY(storedRows(again) == tables);
    QCOMPARE(again->view(again->project().dm.ADO_point)->model()->rowCount(), 15);
    QVERIFY(!again->modified());
    closeWindow(again);
  }

  void corruptFileIsRefused() {
    const QString bad = dir_.filePath("bad.pxy");
    QFile f(bad);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("this is not a project file");
    f.close();
    const int before = w_->projects().size();
    QVERIFY(!w_->openProjectFile(bad));
    QVERIFY(w_->messagePane()->lines().contains("打开平面网平差项目文件出现异常！"));
    QTRY_COMPARE(w_->projects().size(), before);
  }
};

QTEST_MAIN(PlaneFormTest)
#include "plane_form_test.moc"
