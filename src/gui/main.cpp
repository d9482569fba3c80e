// orvik: the desktop program. "orvik [FILE]" opens FILE at start-up.
//
// For documentation and checks: "--screenshot OUT.png" saves a picture of the screen after
// "--delay MS" (default 1500) and quits; "--settings" opens the settings window first and
// "--command CAPTION" runs a menu command (e.g. "闭合差") on the opened project, or clicks the
// project's button of that caption, "--tab TITLE" (repeatable) shows one of its pages and "--maximize" fills
// the frame with the project window.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QTranslator>

#include "gui/main_window.h"
#include "gui/qt_settings_store.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName("tessan");
  QApplication::setApplicationName("orvik");
  // Qt's own dialogs (Yes/No, file dialogs) in Chinese, as the rest of the program.
  QTranslator qtChinese;
  if (qtChinese.load(QLocale(QLocale::Chinese, QLocale::China), "qtbase", "_",
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtChinese);

  QString file, screenshot;
  QStringList commands;
  QStringList tabs;
  bool settings = false;
  bool maximize = false;
  int delay = 1500;
  const QStringList args = QApplication::arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == "--screenshot" && i + 1 < args.size()) {
      screenshot = args[++i];
    } else if (args[i] == "--delay" && i + 1 < args.size()) {
      delay = args[++i].toInt();
    } else if (args[i] == "--command" && i + 1 < args.size()) {
      commands << args[++i];
    } else if (args[i] == "--tab" && i + 1 < args.size()) {
      tabs << args[++i];
    } else if (args[i] == "--maximize") {
      maximize = true;
    } else if (args[i] == "--settings") {
      settings = true;
    } else if (file.isEmpty()) {
      file = args[i];
    }
  }

  orvik::gui::QtSettingsStore store;
  // The recent list lives in the per-user data folder: the program folder is not writable here.
  const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  orvik::gui::TMainForm w(store, dataDir);
  if (screenshot.isEmpty()) {
    // On a laptop screen (1366 × 768) the frame takes all of it.
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    if (screen.width() < 1400 || screen.height() < 900)
      w.showMaximized();
    else
      w.show();
  } else {
    // No window manager under a virtual display: fill the screen ourselves.
    w.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    w.show();
  }
  w.start(file);
  for (const QString& c : commands) {
    if (QAction* a = w.command(c)) {
      a->trigger();
      continue;
    }
    // Not a menu command: a button of the opened project with that caption (e.g. "=>").
    if (QWidget* project = w.activeProject())
      for (QAbstractButton* b : project->findChildren<QAbstractButton*>())
        if (b->text().remove('&') == c) {
          b->click();
          break;
        }
  }
  // Repeated for a page inside a page.
  for (const QString& tab : tabs)
    if (QWidget* project = w.activeProject())
      for (QTabWidget* pages : project->findChildren<QTabWidget*>())
        for (int i = 0; i < pages->count(); ++i)
          if (pages->tabText(i).remove('&') == tab) pages->setCurrentIndex(i);
  if (maximize)
    if (QMdiSubWindow* sub = w.mdiArea()->activeSubWindow()) sub->showMaximized();
  if (settings) w.command("设置")->trigger();
  if (!screenshot.isEmpty()) {
    QTimer::singleShot(delay, &app, [screenshot] {
      QScreen* screen = QGuiApplication::primaryScreen();
      const bool ok = screen && screen->grabWindow(0).save(screenshot);
      QApplication::exit(ok ? 0 : 1);
    });
  }
  return QApplication::exec();
}
