// The main window ("工程测量通用软件Orvik"): a frame of project windows with the chooser, the message
// pane, the recent-projects list and the commands that act on the active project window.
#pragma once

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>

#include "gui/message_pane.h"
#include "gui/orvik_items.h"
#include "gui/quaber_form.h"
#include "gui/table_view.h"
#include "shell/docx_writer.h"
#include "shell/recent_files.h"
#include "shell/settings_store.h"

namespace orvik::gui {

class VersionCheck;

class TMainForm : public QMainWindow, public AppServices {
  Q_OBJECT
 public:
  using WindowFactory = std::function<TQuaberForm*(AppServices&)>;
  // The windows of the project types this build has; others are refused.
  static void registerProjectWindow(ProjectType type, WindowFactory factory);
  static bool hasProjectWindow(ProjectType type);

  // store: the settings; dataDir: where the recent list is kept.
  TMainForm(SettingsStore& store, QString dataDir, QWidget* parent = nullptr);
  ~TMainForm() override;

  // Start-up after construction: recent list, the file named on the command line, the chooser.
  void start(const QString& startupFile);

  // Opening by extension, or as a given project type; nullptr when refused or failed.
  TQuaberForm* openProjectFile(const QString& fname);
  TQuaberForm* openAsType(const QString& fname, ProjectType type);
  TQuaberForm* newProject(ProjectType type);
  void showChooser();
  TOrvikItems* chooser() const { return chooser_; }
  // The open dialog's filter: all project files, each type's files (first's type first), text, all.
  static QString openFilter(ProjectType first);

  // The command of a menu or toolbar entry, by its caption (for scripts and tests).
  QAction* command(const QString& caption) const;
  TQuaberForm* activeProject() const;
  QList<TQuaberForm*> projects() const;
  QMdiArea* mdiArea() const { return mdi_; }
  MessagePane* messagePane() const { return pane_; }
  const RecentFiles& recentFiles() const { return recent_; }
  QString historyFilePath() const;
  TableView* currentTable() const { return currentTable_; }
  int lastChosenIndex() const { return lastIndex_; }

  // AppServices
  QString askSaveFileName(const QString& ext, const QString& title) override;
  QString askOpenFileName(const QString& title, const QString& filter) override;
  QString askExportFileName(const QString& title, const QString& filter, const QString& ext,
                            const QString& suggested = {}) override;
  void openWrittenFile(const QString& path) override { openWritten(path); }
  int askYesNoCancel(const QString& text) override;
  bool askYesNo(const QString& text) override;
  void showinfo(const QStringList& lines, const QColor& colour = Qt::black, bool alarm = false) override;
  const TappOptions& options() const override { return options_; }
  void registerCurrentTable(TableView* view) override;
  void addTempFile(const QString& path) override;
  QString programDir() const override { return programDir_; }
  SettingsStore& settings() override { return store_; }
  void showProjectWindow(TQuaberForm* form) override { addProjectWindow(form); }

  // Dialogs can be answered by a script instead of the user (tests, batch runs).
  std::function<QString(const QString& title, const QString& filter)> saveFileProvider;
  std::function<QString(const QString& title, const QString& filter)> openFileProvider;
  std::function<int(const QString& text)> questionProvider;
  // Opening written office files with the desktop's default program.
  std::function<void(const QString& path)> openExternally;

  // Re-reads the settings record (after the settings window applied it).
  void applyOptions(const TappOptions& o);
  void mngHistoryFiles(const QString& prjFile, bool add);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  void buildMenus();
  QAction* addCommand(QMenu* menu, const QString& caption, std::function<void()> run,
                      const QString& shortcut = {});
  void rebuildHistoryMenu();
  void placeMessagePane();
  TQuaberForm* addProjectWindow(TQuaberForm* form);
  void childClosed(const QString& fname);
  void openWithChooserIndex(int index);
  TnetAdjustForm* activeNetWindow() const;
  void routeGraphicsCommand(const QString& command);
  void routeToActive(const QString& command);
  // The active project window, or a message that a command needs one (or one with that command).
  TQuaberForm* activeProjectOrWarn(const QString& command);
  TnetAdjustForm* activeNetWindowOrWarn(const QString& command);
  void noSuchCommand(TQuaberForm* p, const QString& command);
  // Where file dialogs start: the active project's folder, else the folder last used.
  QString startFolder() const;
  void rememberFolder(const QString& file);
  QString suggestedExportName(const Table& t, const QString& ext) const;
  void saveActive(bool as);
  // Table commands on the current table.
  Table* currentTableOrWarn();
  void tableOpen();
  void tableSave();
  void tableClear();
  void tableRebuild();
  void tableToClipboard();
  void tableFromClipboard();
  void copyCoordinates();
  void pasteCoordinates();
  void rewriteClipboard(QChar from, QChar to);
  void exportExcel();
  void exportWord();
  void openWritten(const QString& path);

  static std::map<ProjectType, WindowFactory>& factories();

  SettingsStore& store_;
  TappOptions options_;
  QString dataDir_;
  QString programDir_;
  QMdiArea* mdi_;
  MessagePane* pane_;
  QDockWidget* paneDock_;
  QPointer<TOrvikItems> chooser_;
  QPointer<TableView> currentTable_;
  QMenu* fileMenu_ = nullptr;
  QList<QAction*> historyActions_;
  std::map<QString, QAction*> commands_;
  RecentFiles recent_;
  QStringList tempFiles_;
  int lastIndex_ = 0;
  QString lastFolder_;
  QLabel* versionLabel_ = nullptr;
  QString versionAddress_;
  VersionCheck* versionCheck_ = nullptr;
  std::unique_ptr<DocxOutput> docx_;
};

}  // namespace orvik::gui
