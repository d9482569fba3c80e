// The desktop frame driven as a user would: opening files, saving, closing, the recent list,
// settings and the table commands, offscreen.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include "gui/gps_form.h"
#include "gui/level_form.h"
#include "gui/main_window.h"
#include "gui/options_form.h"
#include "gui/plane_form.h"
#include "gui/qt_settings_store.h"
#include "gui/quabermap_form.h"
#include "gui/table_view.h"
#include "gui/tool_form.h"

using namespace orvik;
using namespace orvik::gui;

namespace {
void writeFile(const QString& path, const QString& text) {
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(text.toUtf8());
}
QString readFile(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return QString::fromUtf8(f.readAll());
}
}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::unique_ptr<QtSettingsStore> store_;
  std::unique_ptr<TMainForm> w_;
  QStringList questions_;
  int answer_ = QMessageBox::No;
  QString saveAs_;
  int saveAsCalls_ = 0;

  QString path(const QString& name) const { return dir_.filePath(name); }

  void makeWindow() {
    w_ = std::make_unique<TMainForm>(*store_, dir_.filePath("data"));
    w_->openExternally = [](const QString&) {};
    w_->questionProvider = [this](const QString& text) {
      questions_ << text;
      return answer_;
    };
    w_->saveFileProvider = [this](const QString&, const QString&) {
      ++saveAsCalls_;
      return saveAs_;
    };
    w_->show();
    w_->start(QString());
  }

 private slots:
  void init() {
    store_ = std::make_unique<QtSettingsStore>(dir_.filePath("settings.ini"));
    questions_.clear();
    answer_ = QMessageBox::No;
    saveAs_.clear();
    saveAsCalls_ = 0;
    makeWindow();
  }

  void cleanup() {
    answer_ = QMessageBox::No;
    for (TQuaberForm* p : w_->projects()) {
      p->contentSaved = true;
      p->setModified(false);
    }
    w_.reset();
    QFile::remove(dir_.filePath("settings.ini"));
    QDir(dir_.filePath("data")).removeRecursively();
  }

  void startsWithTheChooser() {
    QVERIFY(w_->chooser());
    QCOMPARE(w_->windowTitle(), QString("工程测量通用软件Orvik"));
    QCOMPARE(w_->chooser()->windowTitle(), QString("Orvik项目"));
    // The buttons of the windows that exist are enabled; any other says why it is not.
    QVERIFY(w_->chooser()->button(3)->isEnabled());
    QVERIFY(w_->chooser()->button(2)->isEnabled());
    QVERIFY(w_->chooser()->button(0)->isEnabled());
    QVERIFY(w_->chooser()->button(4)->isEnabled());
    QVERIFY(w_->chooser()->button(5)->isEnabled());  // the tunnel breakthrough window
    // A button whose window is not there yet says so.
    for (int i = 0; i < kProjectTypeCount; ++i)
      if (!w_->chooser()->button(i)->isEnabled()) QVERIFY(!w_->chooser()->button(i)->toolTip().isEmpty());
    QVERIFY(w_->chooser()->button(int(ProjectType::TunnelSection))->isEnabled());
    QCOMPARE(w_->chooser()->openButton()->text(), QString("打开&O"));
  }

  void opensByExtension_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("opensAsText");
    for (const char* n : {"net.pxy", "NET.XY", "obs.in2", "c.ga", "v.VCT", "r.rd", "s.tp"})
      QTest::newRow(n) << QString(n) << false;
    QTest::newRow("txt") << QString("notes.txt") << true;
    QTest::newRow("no extension") << QString("README") << true;
    QTest::newRow("m.tm") << QString("m.tm") << false;
    QTest::newRow("x.htr") << QString("x.htr") << false;
    QTest::newRow("x.IN1") << QString("x.IN1") << false;
  }

  void opensByExtension() {
    QFETCH(QString, name);
    QFETCH(bool, opensAsText);
    writeFile(path(name), "第一行\n第二行\n");
    TQuaberForm* f = w_->openProjectFile(path(name));
    if (name.endsWith(".IN1")) {
      // Observation text opens in the levelling window's observation page.
      auto* l = qobject_cast<THtform*>(f);
      QVERIFY(l);
      QCOMPARE(l->in1Editor()->toPlainText(), QString("第一行\n第二行"));
    } else if (name.endsWith(".in2")) {
      // Plane observation text opens in the plane window's editor.
      auto* p = qobject_cast<Tpmainform*>(f);
      QVERIFY(p);
      QCOMPARE(p->rein2()->toPlainText(), QString("第一行\n第二行"));
    } else if (name.endsWith(".pxy") || name.endsWith(".XY")) {
      // Not a project file: the plane window says so and does not stay open.
      QVERIFY(!f);
      QVERIFY(w_->messagePane()->lines().join('\n').contains("打开平面网平差项目文件出现异常！"));
      QVERIFY(w_->projects().isEmpty());
    } else if (name.endsWith(".ga")) {
      // Not a project file: the GPS window says so and does not stay open.
      QVERIFY(!f);
      QVERIFY(w_->messagePane()->lines().join('\n').contains("打开GPS项目文件出现异常！"));
      QVERIFY(w_->projects().isEmpty());
    } else if (name.endsWith(".VCT")) {
      // Vector text opens as a new GPS project; lines that are no vectors are left out.
      auto* g = qobject_cast<TGPSmainForm*>(f);
      QVERIFY(g);
      QVERIFY(g->project().dm.ADO_vct.empty());
      QVERIFY(g->savingName.isEmpty());
      g->parentWidget()->close();
    } else if (name.endsWith(".rd")) {
      // Not a project file: the road window says so and does not stay open.
      QVERIFY(!f);
      QVERIFY(w_->messagePane()->lines().join('\n').contains("打开线路项目文件出现异常！"));
      QVERIFY(w_->projects().isEmpty());
    } else if (name.endsWith(".htr")) {
      // Not a project file: the levelling window says so and does not stay open.
      QVERIFY(!f);
      QVERIFY(w_->messagePane()->lines().join('\n').contains("打开水准平差项目出现异常！"));
      QVERIFY(w_->projects().isEmpty());
    } else if (name.endsWith(".tp")) {
      // Not a project file: the tunnel section window says so and does not stay open.
      QVERIFY(!f);
      QVERIFY(w_->messagePane()->lines().join('\n').contains("打开项目文件失败！"));
      QVERIFY(w_->projects().isEmpty());
    } else if (name.endsWith(".tm")) {
      // A text-graphics project opens in its map window.
      QVERIFY(qobject_cast<TquabermapFrm*>(f));
      QCOMPARE(f->savingName, path(name));
      QVERIFY(f->windowTitle().startsWith("图形-"));
    } else if (opensAsText) {
      auto* t = qobject_cast<Ttoolform*>(f);
      QVERIFY(t);
      QCOMPARE(t->editor()->toPlainText(), QString("第一行\n第二行"));
      QCOMPARE(t->savingName, path(name));
      QVERIFY(!t->modified());
    } else {
      // Windows of the other project types come with their own work; until then, a clear refusal.
      QVERIFY(!f);
      QVERIFY(w_->messagePane()->lines().last().contains("尚未提供，无法打开"));
      QVERIFY(w_->projects().isEmpty());
    }
  }

  // The chooser's "打开" opens any project file by its extension, whatever type is chosen, and the
  // dialog offers a filter for every project type.
  void chooserOpensAnyTypeByExtension() {
    QString title, filter;
    w_->openFileProvider = [&](const QString& t, const QString& f) {
      title = t;
      filter = f;
      return QString(ORVIK_EXAMPLES_DIR) + "/levelling/benchmarks-and-loops.htr";
    };
    w_->chooser()->openButton()->click();
    QVERIFY(qobject_cast<THtform*>(w_->activeProject()));
    QVERIFY(!title.contains("GPS"));
    for (const char* pattern : {"*.ga", "*.pxy", "*.in2", "*.htr", "*.in1", "*.rd", "*.tp", "*.tm", "(*)"})
      QVERIFY2(filter.contains(pattern), pattern);
    w_->openFileProvider = nullptr;
  }

  void saveWritesBackOrAsksForAName() {
    // A new project: "保存" runs "另存为".
    auto* t = qobject_cast<Ttoolform*>(w_->newProject(ProjectType::Text));
    QVERIFY(t);
    t->editor()->setPlainText("A,1,2");
    saveAs_ = path("new.txt");
    w_->command("保存")->trigger();
    QCOMPARE(saveAsCalls_, 1);
    QCOMPARE(readFile(path("new.txt")), QString("A,1,2\n"));
    QCOMPARE(t->savingName, path("new.txt"));
    QVERIFY(t->windowTitle().contains("new.txt"));

    // Now attached to its file: "保存" writes straight back without a dialog.
    t->editor()->setPlainText("A,1,3");
    w_->command("保存")->trigger();
    QCOMPARE(saveAsCalls_, 1);
    QCOMPARE(readFile(path("new.txt")), QString("A,1,3\n"));

    // "另存为" always asks.
    saveAs_ = path("copy.txt");
    w_->command("另存为")->trigger();
    QCOMPARE(saveAsCalls_, 2);
    QCOMPARE(readFile(path("copy.txt")), QString("A,1,3\n"));
  }

  void closeRules() {
    writeFile(path("a.txt"), "x\n");
    // Opened and unchanged: closes without a question.
    TQuaberForm* a = w_->openProjectFile(path("a.txt"));
    QVERIFY(a);
    QPointer<QWidget> sub = a->parentWidget();
    sub->close();
    QTRY_VERIFY(!sub);
    QVERIFY(questions_.isEmpty());

    // Opened and edited: asks; Cancel keeps it, No closes it, the file stays as it was.
    auto* b = qobject_cast<Ttoolform*>(w_->openProjectFile(path("a.txt")));
    b->editor()->setPlainText("changed");
    sub = b->parentWidget();
    answer_ = QMessageBox::Cancel;
    sub->close();
    QVERIFY(sub);
    QCOMPARE(questions_.last(), QString("项目内容已更改，是否保存？"));
    answer_ = QMessageBox::No;
    sub->close();
    QTRY_VERIFY(!sub);
    QCOMPARE(readFile(path("a.txt")), QString("x\n"));

    // Yes saves to its file and closes.
    auto* c = qobject_cast<Ttoolform*>(w_->openProjectFile(path("a.txt")));
    c->editor()->setPlainText("kept");
    sub = c->parentWidget();
    answer_ = QMessageBox::Yes;
    sub->close();
    QTRY_VERIFY(!sub);
    QCOMPARE(readFile(path("a.txt")), QString("kept\n"));

    // A new project with content: Yes asks for a name; cancelling that keeps the window open.
    auto* d = qobject_cast<Ttoolform*>(w_->newProject(ProjectType::Text));
    d->editor()->setPlainText("data");
    sub = d->parentWidget();
    saveAs_.clear();
    sub->close();
    QVERIFY(sub);
    QCOMPARE(saveAsCalls_, 1);
    answer_ = QMessageBox::No;
    sub->close();
    QTRY_VERIFY(!sub);
  }

  // The same file opened again brings its window forward instead of a second copy.
  void sameFileTwiceBringsItsWindowForward() {
    writeFile(path("same.txt"), "1\n");
    writeFile(path("other.txt"), "2\n");
    TQuaberForm* first = w_->openProjectFile(path("same.txt"));
    QVERIFY(first);
    w_->openProjectFile(path("other.txt"));
    QCOMPARE(w_->openProjectFile(path("same.txt")), first);
    QCOMPARE(w_->projects().size(), 2);
    QCOMPARE(w_->activeProject(), first);
    // Also a window taken in from observation text.
    writeFile(path("obs.in1"), "1\nA,100\nA,B,1.0,1,10\n");
    TQuaberForm* levelling = w_->openProjectFile(path("obs.in1"));
    QVERIFY(levelling);
    QCOMPARE(w_->openProjectFile(path("obs.in1")), levelling);
    QCOMPARE(w_->projects().size(), 3);
  }

  void recentListOrderAndPruning() {
    writeFile(path("one.txt"), "1\n");
    writeFile(path("two.txt"), "2\n");
    w_->openProjectFile(path("one.txt"));
    w_->openProjectFile(path("two.txt"));
    QCOMPARE(w_->recentFiles().files(),
             (std::vector<std::string>{path("two.txt").toStdString(), path("one.txt").toStdString()}));
    // Closing a window moves its file to the front.
    w_->projects().first()->parentWidget()->close();
    QTRY_COMPARE(w_->recentFiles().files().front(), path("one.txt").toStdString());
    // An entry whose file is gone is dropped when chosen.
    QFile::remove(path("two.txt"));
    QAction* entry = w_->findChild<QAction*>("histfile1");
    QVERIFY(entry);
    QCOMPARE(entry->toolTip(), path("two.txt"));
    // Shown again, the entry says its file is gone; chosen, it says so and goes.
    w_->applyOptions(w_->options());
    entry = w_->findChild<QAction*>("histfile1");
    QVERIFY(entry);
    QVERIFY(entry->text().contains("文件不存在"));
    QVERIFY(entry->toolTip().startsWith(path("two.txt")));
    entry->trigger();
    QVERIFY(w_->messagePane()->lines().last().contains("文件不存在"));
    QCOMPARE(w_->recentFiles().files(), (std::vector<std::string>{path("one.txt").toStdString()}));
    // The list is written on closing and read at the next start.
    w_->close();
    QVERIFY(QFile::exists(w_->historyFilePath()));
    w_.reset();
    makeWindow();
    QCOMPARE(w_->recentFiles().files(), (std::vector<std::string>{path("one.txt").toStdString()}));
    QVERIFY(w_->findChild<QAction*>("histfile0"));
  }

  void settingsFirstRunSecondRunDefaults() {
    // The first run created the key with the defaults.
    QVERIFY(store_->keyExists(kAppOptionsKey));
    QCOMPARE(store_->readInteger(kAppOptionsKey, "historyFileSum").value_or(-1), 15);
    QCOMPARE(store_->readString(kAppOptionsKey, "outTextSpaceStr").value_or(""), std::string("\t"));
    QCOMPARE(w_->options(), TappOptions{});

    // The settings window applies a change; the next run reads it back.
    auto* f = new ToptionsFrm(*store_, [this](const TappOptions& o) { w_->applyOptions(o); });
    // The disabled decimals say why; the colour button's caption stays readable on its colour.
    QVERIFY(f->findChild<QLabel*>("decimalsNote"));
    QVERIFY(colourButtonStyle(Qt::black).contains("color:#ffffff"));
    QVERIFY(colourButtonStyle(Qt::yellow).contains("color:#000000"));
    TappOptions changed;
    changed.historyFileSum = 7;
    changed.dbgridOverWrite = true;
    changed.outTextSpaceStr = ",";
    changed.ScrMapScale = 12.5;
    f->toControls(changed);
    f->apply();
    QCOMPARE(w_->options().historyFileSum, 7);
    QCOMPARE(w_->options().ScrMapScale, 12.5);
    // "默认值&D" only puts the defaults into the controls.
    f->restoreDefaults();
    QCOMPARE(f->fromControls(), TappOptions{});
    QCOMPARE(store_->readInteger(kAppOptionsKey, "historyFileSum").value_or(-1), 7);
    f->close();

    w_.reset();
    makeWindow();
    QCOMPARE(w_->options().historyFileSum, 7);
    QCOMPARE(w_->options().outTextSpaceStr, std::string(","));
    QVERIFY(w_->options().dbgridOverWrite);
  }

  void tableClipboardWithHiddenColumn() {
    Table t("points", "点");
    t.addField(makeField("name", FieldType::String, "点名"));
    t.addField(makeField("x", FieldType::Float, "X", "0.000"));
    t.addField(makeField("y", FieldType::Float, "Y", "0.000"));
    t.addField(makeField("memo", FieldType::String, "备注").withHidden());
    for (auto [n, x, y] : {std::tuple{"A", 1.0, 2.0}, std::tuple{"B", 3.0, 4.5}}) {
      const std::size_t r = t.append();
      t.setValue(r, "name", std::string(n));
      t.setValue(r, "x", x);
      t.setValue(r, "y", y);
      t.setValue(r, "memo", std::string("hidden"));
    }
    TableView view(t);
    w_->registerCurrentTable(&view);

    w_->command("导出到剪贴板")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("A\t1.000\t2.000\nB\t3.000\t4.500\n"));

    // Import with overwrite off appends; with it on the row with the same key is edited.
    QGuiApplication::clipboard()->setText("A,10.0,20.0\nC\t5\t6\n");
    w_->command("剪贴板中导入")->trigger();
    QCOMPARE(t.rowCount(), std::size_t(4));
    QCOMPARE(view.model()->rowCount(), 4);

    TappOptions o = w_->options();
    o.dbgridOverWrite = true;
    w_->applyOptions(o);
    QGuiApplication::clipboard()->setText("B,30,40");
    w_->command("剪贴板中导入")->trigger();
    QCOMPARE(t.rowCount(), std::size_t(4));
    QCOMPARE(t.asFloat(1, "x").value_or(0), 30.0);
    QCOMPARE(t.asString(1, "memo"), std::string("hidden"));

    // Coordinates of the selected row, and the clipboard rewrites.
    view.setCurrentIndex(view.model()->index(1, 1));
    w_->command("复制坐标")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("30\t40"));
    w_->command("剪贴板中制表符替换为逗号")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("30,40"));
    QGuiApplication::clipboard()->setText("7.5\t8.25");
    w_->command("粘贴坐标")->trigger();
    QCOMPARE(t.asFloat(1, "y").value_or(0), 8.25);

    // Exports write the file, then open it unless the settings say not to.
    QStringList opened;
    w_->openExternally = [&opened](const QString& p) { opened << p; };
    saveAs_ = path("points.xlsx");
    w_->command("导出到Excel")->trigger();
    QVERIFY(QFile::exists(path("points.xlsx")));
    QCOMPARE(opened, QStringList{path("points.xlsx")});
    store_->writeBool(kAppOptionsKey, kOpenExportedName, false);
    w_->command("导出到Word")->trigger();
    QVERIFY(w_->messagePane()->lines().last().contains(".docx"));
    QCOMPARE(opened.size(), 1);

    w_->command("清空记录")->trigger();
    QCOMPARE(t.rowCount(), std::size_t(0));
    w_->registerCurrentTable(nullptr);
  }

  void commandsOnEmptyAreaAndOtherClasses() {
    const QStringList skip{"退出", "设置", "&O打开...", "打开", "新建&N", "选择项目", "新建上次项目"};
    auto runAll = [&] {
      for (QAction* a : w_->findChildren<QAction*>()) {
        QString c = a->text();
        if (c.isEmpty() || skip.contains(c) || a->objectName().startsWith("histfile")) continue;
        a->trigger();
      }
    };
    // No project window at all.
    for (TQuaberForm* p : w_->projects()) p->parentWidget()->close();
    if (w_->chooser()) w_->chooser()->parentWidget()->close();
    saveAs_.clear();
    runAll();
    QVERIFY(w_->messagePane()->lines().join('\n').contains("“闭合差”：没有打开的项目窗口"));
    // A text window: network, road and graphics commands find nothing to do, and say so.
    auto* t = qobject_cast<Ttoolform*>(w_->newProject(ProjectType::Text));
    QVERIFY(t);
    w_->command("闭合差")->trigger();
    QVERIFY(w_->messagePane()->lines().last().contains("没有“闭合差”命令"));
    runAll();
    QVERIFY(w_->isVisible());
  }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
