// The base of every project window, and the second base of the three control-network windows.
#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

#include "shell/app_options.h"
#include "shell/project_types.h"
#include "shell/settings_store.h"
#include "shell/table.h"

namespace orvik::gui {

class TableView;

// What a project window may ask of the main window.
class TQuaberForm;

class AppServices {
 public:
  virtual ~AppServices() = default;
  // The save dialog (the main window's filter, preset to ext); empty when cancelled.
  // The save dialog of a project: its title, the project types' filter with ext's entry chosen.
  virtual QString askSaveFileName(const QString& ext, const QString& title) = 0;
  virtual QString askOpenFileName(const QString& title, const QString& filter) = 0;
  // A save dialog for an output file other than a project (a drawing, a report): title, Qt filter,
  // the extension added when the user typed none and the name it starts with; empty when cancelled.
  virtual QString askExportFileName(const QString& title, const QString& filter, const QString& ext,
                                    const QString& suggested = {}) = 0;
  // Opens a file the program wrote with the desktop's default program for it.
  virtual void openWrittenFile(const QString& path) = 0;
  // QMessageBox::Yes, No or Cancel.
  virtual int askYesNoCancel(const QString& text) = 0;
  virtual bool askYesNo(const QString& text) = 0;
  virtual void showinfo(const QStringList& lines, const QColor& colour = Qt::black, bool alarm = false) = 0;
  virtual const TappOptions& options() const = 0;
  virtual void registerCurrentTable(TableView* view) = 0;
  virtual void addTempFile(const QString& path) = 0;
  virtual QString programDir() const = 0;
  // The per-user settings, where project windows keep their own options.
  virtual SettingsStore& settings() = 0;
  // Shows a window a project window made (a plan for the text-graphics window) beside the others.
  virtual void showProjectWindow(TQuaberForm* form);
};

class TQuaberForm : public QWidget {
  Q_OBJECT
 public:
  TQuaberForm(AppServices& app, ProjectType type, QWidget* parent = nullptr);

  bool ifUserCloseForm = false;
  // Attached to a file and stored or opened from it.
  bool contentSaved = true;
  QString savingName;

  ProjectType projectType() const { return type_; }
  QString titlePrefix() const;

  // Writes the project to fname and marks it saved; false (with a message) when it could not.
  virtual bool saveContent(const QString& fname) = 0;
  // Asks for a file name and saves there; false when cancelled or failed.
  virtual bool saveContentAs();
  // Title of the save-as dialog.
  virtual QString saveAsTitle() const { return "另存为"; }
  virtual bool openPrjFile(const QString& fname) = 0;
  virtual bool openTxtFile(const QStringList& txt) = 0;
  // Sets the window up and opens fname when given. A file that is not the window's own project
  // (observation text) is taken in, but the window stays without a project file.
  virtual void initialForm(const QString& fname);
  // Whether the last initialForm opened its file.
  bool opened() const { return opened_; }
  // The name a save dialog starts with: the project's file, or for a window taken in from text
  // the project file beside that text.
  QString suggestedSaveName() const;
  // The text file the window was taken in from; empty for a project file or a new project.
  const QString& openedFrom() const { return openedFrom_; }
  // Whether fname is a project file of this window, which saving may write back to.
  virtual bool isOwnProjectFile(const QString& fname) const;
  // The file saving to the chosen name writes (a window may put its own extension on it).
  virtual QString storedFileName(const QString& chosen) const { return chosen; }
  virtual QString defaultFileExtname() const = 0;
  // Commands of the road, tunnel and graphics menus; false when the window has no such command.
  virtual bool handleCommand(const QString& /*command*/) { return false; }
  // Whether closing with unsaved content asks first; a window may follow a setting instead.
  virtual bool asksBeforeClosing() const { return true; }

  // Caption preStr + "-" + title; saved also records title as savingName.
  void putSavingStatus(const QString& title, const QString& preStr, bool saved);
  // Whether the content changed since it was last stored or opened.
  bool modified() const { return modified_; }
  void setModified(bool m) { modified_ = m; }
  // Decides and carries out the close rule; true when the window may close.
  bool chkSave();
  // Loads a table from a file; with delFile the file is removed afterwards, also when loading failed.
  bool loadADOFile(Table& table, const QString& fname, bool delFile);

 signals:
  // The window is closing; fname is its project file (empty for a new project).
  void closedWithFile(const QString& fname);

 protected:
  void closeEvent(QCloseEvent* e) override;
  AppServices& app_;

 private:
  ProjectType type_;
  bool modified_ = false;
  bool opened_ = false;
  QString openedFrom_;  // the text file the window was taken in from
};

class TnetAdjustForm : public TQuaberForm {
  Q_OBJECT
 public:
  using TQuaberForm::TQuaberForm;

  virtual bool adjustNet() { return false; }
  virtual bool chkPairs() { return false; }
  virtual int chkLoopClosure() { return 0; }
  virtual void drawOutCadMap(const QString& /*fname*/) {}
  virtual void drawScreenMap() {}
  virtual void OutReport() {}
  virtual void saveNetResult() {}
  // Network projects are always stored under their own extension.
  QString storedFileName(const QString& chosen) const override;

  // Writes the network result file (names, coordinates, qxx·kmo); false with a message on failure.
  bool saveNetData(const QString& fname, const std::vector<std::string>& pnts, const std::vector<double>& x,
                   const std::vector<double>& y, const std::vector<std::vector<double>>& qxx, double kmo);
};

}  // namespace orvik::gui
