// The frame a project-window test runs in: a main window with its own settings file and data
// folder in a temporary folder, nothing handed to other programs, every question answered No and
// the save dialog answered with saveAs_ (its title kept in saveTitle_).
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QTemporaryDir>
#include <memory>

#include "gui/main_window.h"
#include "gui/qt_settings_store.h"

namespace orvik::gui {

class FrameTest : public QObject {
 protected:
  QTemporaryDir dir_;
  std::unique_ptr<QtSettingsStore> store_;
  std::unique_ptr<TMainForm> w_;
  QString saveAs_;
  QString saveTitle_;  // the title of the last save dialog

  void startFrame() {
    store_ = std::make_unique<QtSettingsStore>(dir_.filePath("settings.ini"));
    w_ = std::make_unique<TMainForm>(*store_, dir_.filePath("data"));
    w_->openExternally = [](const QString&) {};
    w_->questionProvider = [](const QString&) { return int(QMessageBox::No); };
    w_->saveFileProvider = [this](const QString& title, const QString&) {
      saveTitle_ = title;
      return saveAs_;
    };
    w_->show();
    w_->start(QString());
  }
  // Closes the frame without questions about unsaved projects.
  void finishFrame() {
    for (TQuaberForm* p : w_->projects()) {
      p->contentSaved = true;
      p->setModified(false);
    }
    w_.reset();
  }
};

}  // namespace orvik::gui
