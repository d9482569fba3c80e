// The tunnel section window driven as a user would, offscreen: the example project opened by its
// extension, the surveyed text split into sections, one sent from the editing page to the
// analysis, per point results shown, the design page's hints, mirror and drawing, the tunnel
// menu's commands and the DXF output.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QtTest>

#include "base/text_helpers.h"
#include "frame_test.h"
#include "gui/tunnel_section_form.h"
#include "projects/tunnel/design_section.h"

using namespace orvik;
using namespace orvik::gui;

namespace {

const QString kDir = QString(ORVIK_EXAMPLES_DIR) + "/tunnel/";

// With ORVIK_SCREENSHOTS=DIR the frame at 1366 × 768 (a laptop's screen) is saved there as NAME.
void screenshot(QWidget* frame, QWidget* form, const char* name) {
  const QString dir = qEnvironmentVariable("ORVIK_SCREENSHOTS");
  if (dir.isEmpty()) return;
  frame->resize(1366, 768);
  if (form->parentWidget()) form->parentWidget()->showMaximized();
  QApplication::processEvents();
  QVERIFY(frame->grab().save(dir + "/" + name));
}

QString readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

}  // namespace

class TunnelSectionFormTest : public FrameTest {
  Q_OBJECT

 private slots:
  void initTestCase() { startFrame(); }
  void cleanupTestCase() { finishFrame(); }

  void opensTheExampleWithItsPages() {
    QVERIFY(w_->chooser());
    QVERIFY(w_->chooser()->button(int(ProjectType::TunnelSection))->isEnabled());
    // A copy: "分解" writes its section pictures beside the project.
    for (const QString& name : QDir(kDir).entryList(QDir::Files))
      QFile::copy(kDir + name, dir_.filePath(name));
    auto* f = qobject_cast<TtpMainForm*>(w_->openProjectFile(dir_.filePath("tunnel.tp")));
    QVERIFY(f);
    QCOMPARE(f->objectName(), QString("Ttpmainform"));
    QVERIFY(f->windowTitle().startsWith("隧道断面测量分析"));
    QStringList tabs;
    for (int i = 0; i < f->pages()->count(); ++i) tabs << f->pages()->tabText(i);
    QCOMPARE(tabs, QStringList({"设置", "浏览", "断面编辑", "分析", "设计断面"}));
    QCOMPARE(f->findChild<QLabel*>("roadState")->text(), QString("已载入"));
    QVERIFY(!f->fileList()->findItems("sections.txt", Qt::MatchExactly).isEmpty());
    QVERIFY(f->project().road.ready());
    screenshot(w_.get(), f, "tunnel-settings.png");
  }

  void decomposesAndAnalysesASection() {
    auto* f = qobject_cast<TtpMainForm*>(w_->projects().front());
    QVERIFY(f);
    QVERIFY(f->openListedFile(dir_.filePath("sections.txt")));
    QCOMPARE(f->browseText()->toPlainText().count("CHA-"), 4);
    QCOMPARE(f->decompose(), 4);
    QCOMPARE(f->sectionList()->count(), 4);
    QVERIFY(!f->sectionList()->item(0)->icon().isNull());
    QVERIFY(QFileInfo::exists(f->sectionList()->item(0)->data(Qt::UserRole + 1).toString()));
    f->pages()->setCurrentIndex(TtpMainForm::browsePage);
    screenshot(w_.get(), f, "tunnel-sections.png");
    // A section from the list: to the editing table and on to the analysis page.
    emit f->sectionList()->itemDoubleClicked(f->sectionList()->item(1));
    QCOMPARE(f->pages()->currentIndex(), int(TtpMainForm::analysisPage));
    const SectionAnalysis a = f->lastAnalysis();
    QVERIFY(a.design.has_value());
    QVERIFY(a.areas.has_value());
    QCOMPARE(a.points.size(), std::size_t(48));
    // Per point: a = the over/under value of the core, shown in the grid.
    const Table& t = f->analysisTable();
    QCOMPARE(t.rowCount(), std::size_t(48));
    QCOMPARE(t.asFloat(5, "a").value_or(99.0), a.points[5].result.value);
    TableView* v = f->view(t);
    int aColumn = -1;
    for (int c = 0; c < v->tableModel()->columnCount(); ++c)
      if (t.fieldAt(v->tableModel()->fieldOfColumn(c)).name == "a") aColumn = c;
    QVERIFY(aColumn >= 0);
    const QString shown =
        v->tableModel()->data(v->tableModel()->index(5, aColumn), Qt::DisplayRole).toString();
    QCOMPARE(shown.toDouble(), a.points[5].result.value);
    QCOMPARE(f->findChild<QLabel*>("maxOverLabel")->text(), QString::number(a.summary.maxOver, 'f', 3));
    QCOMPARE(f->findChild<QLabel*>("underAreaLabel")->text(), QString::number(a.areas->under, 'f', 4));
    QVERIFY(f->designLabel()->text().startsWith("设计断面:"));
    QVERIFY(!f->analysisCanvas()->layers().design.items.empty());
    // "跟踪最近实测断面点": the point nearest the mouse and its value below the pages.
    f->findChild<QCheckBox*>("trackBox")->setChecked(true);
    f->analysisCanvas()->trackAt(QPointF(f->analysisCanvas()->width() / 2.0, 0.0));
    QVERIFY(f->analysisCanvas()->trackedPoint() >= 0);
    QVERIFY(f->hintLabel()->text().contains("超欠值"));
    screenshot(w_.get(), f, "tunnel-analysis.png");
    f->pages()->setCurrentIndex(TtpMainForm::editPage);
    screenshot(w_.get(), f, "tunnel-edit.png");
    f->pages()->setCurrentIndex(TtpMainForm::analysisPage);
    // "查" gives the grade-line height, "刷新图形" at another height moves the design line.
    auto* height = f->findChild<QLineEdit*>("designHeightEdit");
    QVERIFY(!height->text().isEmpty());
    height->setText(QString::number(height->text().toDouble() + 0.05, 'f', 4));
    f->findChild<QPushButton*>("compareButton")->click();
    // At the crown the design line is 0.05 m higher: the highest point lies 0.05 m further inside.
    std::size_t crown = 0;
    for (std::size_t i = 0; i < a.points.size(); ++i)
      if (a.points[i].plane.H > a.points[crown].plane.H) crown = i;
    QVERIFY(std::fabs(f->lastAnalysis().points[crown].result.value - a.points[crown].result.value - 0.05) <
            0.01);
  }

  void outputsAndRefusals() {
    auto* f = qobject_cast<TtpMainForm*>(w_->projects().front());
    const QString dxf = dir_.filePath("section.dxf");
    QVERIFY(f->writeDxf(dxf, false));
    QVERIFY(QFileInfo(dxf).size() > 1000);
    QVERIFY(f->writeDxf(dir_.filePath("all.dxf"), true));
    // "保存(实测)图形数据" of the menu, then the picture opened on the analysis page.
    w_->saveFileProvider = [this](const QString&, const QString&) { return dir_.filePath("K14+320.jpg"); };
    QVERIFY(f->handleCommand("保存(实测)图形数据"));
    QVERIFY(f->openSection(dir_.filePath("K14+320.jpg")));
    QCOMPARE(f->analysisTable().rowCount(), std::size_t(48));
    QVERIFY(!f->openSection(kDir + "tunnel.DSG"));
    w_->saveFileProvider = [this](const QString&, const QString&) { return dir_.filePath("K14+320.txt"); };
    QVERIFY(f->handleCommand("导出(实测)到TXT文件"));
    QVERIFY(readAll(dir_.filePath("K14+320.txt")).contains(",CHA-"));
    QVERIFY(!f->handleCommand("断链推算"));
  }

  void designPage() {
    auto* f = qobject_cast<TtpMainForm*>(w_->projects().front());
    f->pages()->setCurrentIndex(TtpMainForm::designPage);
    TableView* v = f->view(f->project().designProfile);
    QVERIFY(v);
    v->setCurrentIndex(v->tableModel()->index(0, 1));
    QCOMPARE(f->hintLabel()->text(), QString("类型：按空格键切换 L/DL/R/TR/P/L"));
    // The space key steps through the kinds.
    const std::string kind = f->project().designProfile.asString(0, "type");
    QTest::keyClick(v, Qt::Key_Space);
    QCOMPARE(f->project().designProfile.asString(0, "type"), std::string(nextDesignKindText(kind)));
    QTest::keyClick(v, Qt::Key_Space);
    QCOMPARE(f->project().designProfile.asString(0, "type"),
             std::string(nextDesignKindText(nextDesignKindText(kind))));
    // A design file dropped on the library adds a row with its name; on the profile it loads. (Other
    // files go on to the main window, which opens what it can.)
    auto enters = [](TableView* target, const QString& file) {
      QMimeData data;
      data.setUrls({QUrl::fromLocalFile(file)});
      QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      event.setAccepted(false);
      QApplication::sendEvent(target->viewport(), &event);
      return event.isAccepted();
    };
    QVERIFY(enters(v, kDir + "circular.DES"));
    Table& library = f->project().library;
    const std::size_t libraryRows = library.rowCount();
    f->dropDesignFile(kDir + "circular.DES", true);
    QCOMPARE(library.rowCount(), libraryRows + 1);
    QCOMPARE(library.asString(libraryRows, "filename"), std::string("circular.DES"));
    f->project().designProfile.clear();
    f->dropDesignFile(kDir + "circular.DES", false);
    QCOMPARE(f->project().designProfile.rowCount(), std::size_t(2));  // a point and the full circle
    // "载入线型": no file chosen, then a library with one simple type.
    auto* loadTypes = f->findChild<QPushButton*>("loadLineTypesButton");
    w_->openFileProvider = [](const QString&, const QString&) { return QString(); };
    loadTypes->click();
    QCOMPARE(w_->messagePane()->lines().last(), QString("没有找到AutoCAD的线型库!"));
    const QString lin = dir_.filePath("mine.lin");
    {
      QFile out(lin);
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write("*DASHED,Dashed\nA,1.2,-.6\n");
    }
    w_->openFileProvider = [lin](const QString&, const QString&) { return lin; };
    loadTypes->click();
    QVERIFY(w_->messagePane()->lines().last().endsWith("(1种线型)"));
    f->findChild<QPushButton*>("drawDesignButton")->click();
    QVERIFY(!f->designCanvas()->layers().design.items.empty());
    screenshot(w_.get(), f, "tunnel-design.png");
    // A right half mirrored and back.
    Table& d = f->project().designProfile;
    d.clear();
    for (const auto& [num, kind, S, H] :
         {std::tuple{1, "P", 0.0, 6.0}, {2, "L", 4.0, 6.0}, {3, "L", 4.0, 0.0}}) {
      const std::size_t r = d.append();
      d.setValue(r, "num", static_cast<long long>(num));
      d.setValue(r, "type", std::string(kind));
      d.setValue(r, "S", S);
      d.setValue(r, "H", H);
    }
    auto* mirror = f->findChild<QPushButton*>("mirrorButton");
    mirror->click();
    QCOMPARE(mirror->text(), QString("取消对称"));
    QCOMPARE(d.rowCount(), std::size_t(5));
    mirror->click();
    QCOMPARE(mirror->text(), QString("左侧对称"));
    QCOMPARE(d.rowCount(), std::size_t(3));
  }
};

QTEST_MAIN(TunnelSectionFormTest)
#include "tunnel_section_form_test.moc"
