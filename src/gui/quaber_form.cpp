/*
 * Carries the life cycle every project window shares: the title and file name at start, save-as
 * with an overwrite check, the close rule, and table loading. It also gives the network windows
 * their fixed extension and their result file. initialForm sets savingName and contentSaved
 * through putSavingStatus. saveContentAs and chkSave read those fields and the modified flag to
 * choose between calling the subclass's saveContent directly or after a dialog. closeEvent relies
 * on chkSave, and all messages and dialogs go through AppServices.
 */
#include "gui/quaber_form.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include "shell/net_result_file.h"

namespace orvik::gui {

void AppServices::showProjectWindow(TQuaberForm* form) { form->show(); }

TQuaberForm::TQuaberForm(AppServices& app, ProjectType type, QWidget* parent)
    : QWidget(parent), app_(app), type_(type) {
  // The widget is deleted once a close is accepted, so no pointer to it may be kept past
  // closedWithFile.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(projectTypeInfo(type).windowClass);
}

QString TQuaberForm::titlePrefix() const { return QString::fromUtf8(projectTypeInfo(type_).titlePrefix); }

bool TQuaberForm::saveContentAs() {
  const QString fname = app_.askSaveFileName(defaultFileExtname(), saveAsTitle());
  if (fname.isEmpty()) return false;
  // The dialog asked about the name typed; the file written may carry another extension.
  const QString target = storedFileName(fname);
  // Overwriting the window's own current file asks nothing; answering No to the question cancels
  // the whole save.
  if (QFileInfo::exists(target) && QFileInfo(target) != QFileInfo(savingName) &&
      !app_.askYesNo(QString("文件“%1”已存在，是否替换？").arg(target)))
    return false;
  return saveContent(fname);
}

QString TQuaberForm::suggestedSaveName() const {
  if (!savingName.isEmpty()) return savingName;
  // For a window taken in from text, e.g. "/d/net.txt" on a network window, this gives
  // "/d/net.pxy".
  return openedFrom_.isEmpty() ? QString() : storedFileName(openedFrom_);
}

bool TQuaberForm::isOwnProjectFile(const QString& fname) const {
  return QFileInfo(fname).suffix().compare(defaultFileExtname(), Qt::CaseInsensitive) == 0;
}

void TQuaberForm::initialForm(const QString& fname) {
  // openPrjFile is called only for a non-empty name; a failed open leaves the window as a new,
  // unsaved project.
  opened_ = !fname.isEmpty() && openPrjFile(fname);
  if (opened_ && !isOwnProjectFile(fname)) {
    openedFrom_ = QFileInfo(fname).absoluteFilePath();
    // Taken in from another file: the title names it, but saving asks for a project name.
    putSavingStatus(QFileInfo(fname).fileName(), titlePrefix(), false);
    savingName.clear();
  } else {
    // A new project or a failed open gets an empty title, shown as the new-project caption, and is
    // not marked saved.
    putSavingStatus(opened_ ? fname : QString(), titlePrefix(), opened_);
  }
  // Cleared last, so changes made while loading do not count as edits.
  setModified(false);
}

void TQuaberForm::putSavingStatus(const QString& title, const QString& preStr, bool saved) {
  const QString shown = title.isEmpty() ? QStringLiteral("新项目") : title;
  setWindowTitle(preStr.isEmpty() ? shown : preStr + "-" + shown);
  contentSaved = saved;
  // An unsaved status leaves savingName as it was, which is why initialForm clears it itself for
  // text it took in.
  if (saved) {
    savingName = title;
    setModified(false);
  }
}

bool TQuaberForm::chkSave() {
  if (!asksBeforeClosing()) return true;
  // Cancel keeps the window open, No closes it without saving, and Yes lets it close only when the
  // save succeeds.
  switch (closeActionFor(contentSaved, modified_, savingName.toStdString())) {
    case CloseAction::Close:
      return true;
    case CloseAction::AskSave: {
      const int answer = app_.askYesNoCancel("项目内容已更改，是否保存？");
      if (answer == QMessageBox::Cancel) return false;
      if (answer == QMessageBox::Yes) return saveContent(savingName);
      return true;
    }
    case CloseAction::AskSaveAs: {
      const int answer = app_.askYesNoCancel("项目内容已更改，是否保存？");
      if (answer == QMessageBox::Cancel) return false;
      if (answer == QMessageBox::Yes) return saveContentAs();
      return true;
    }
  }
  return true;
}

void TQuaberForm::closeEvent(QCloseEvent* e) {
  if (!chkSave()) {
    e->ignore();
    return;
  }
  // An unsaved project reports an empty name.
  emit closedWithFile(contentSaved ? savingName : QString());
  e->accept();
}

bool TQuaberForm::loadADOFile(Table& table, const QString& fname, bool delFile) {
  bool ok = true;
  try {
    const TableLoadReport r = table.loadFromFile(fname.toStdString());
    QStringList lines;
    for (const std::string& m : r.messages()) lines << QString::fromStdString(m);
    // Load messages are warnings shown in dark yellow; an exception is shown in red with the alarm
    // and makes the result false.
    if (!lines.isEmpty()) app_.showinfo(lines, Qt::darkYellow);
  } catch (const std::exception& ex) {
    app_.showinfo({QString::fromStdString(ex.what())}, Qt::red, true);
    ok = false;
  }
  // The file is removed whether or not the load succeeded.
  if (delFile) QFile::remove(fname);
  return ok;
}

QString TnetAdjustForm::storedFileName(const QString& chosen) const {
  const QFileInfo f(chosen);
  // Only the last suffix is replaced: "a.b.txt" becomes "a.b.pxy" for a window whose extension is
  // pxy.
  return f.dir().filePath(f.completeBaseName() + "." + defaultFileExtname());
}

bool TnetAdjustForm::saveNetData(const QString& fname, const std::vector<std::string>& pnts,
                                 const std::vector<double>& x, const std::vector<double>& y,
                                 const std::vector<std::vector<double>>& qxx, double kmo) {
  std::string error;
  if (orvik::saveNetData(fname.toStdString(), pnts, x, y, qxx, kmo, &error)) return true;
  app_.showinfo({"保存控制网数据失败：" + QString::fromStdString(error)}, Qt::red, true);
  return false;
}

}  // namespace orvik::gui
