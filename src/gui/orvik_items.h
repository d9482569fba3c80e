// The project-type chooser ("Orvik项目"): one button per project type and "打开&O".
#pragma once

#include <QPushButton>
#include <QWidget>
#include <array>
#include <functional>

#include "shell/project_types.h"

namespace orvik::gui {

class TOrvikItems : public QWidget {
  Q_OBJECT
 public:
  // available(t): whether the window of project type t exists in this build.
  TOrvikItems(int currentIndex, std::function<bool(ProjectType)> available, QWidget* parent = nullptr);

  int currentIndex() const { return current_; }
  QPushButton* button(int index) const { return buttons_[static_cast<std::size_t>(index)]; }
  QPushButton* openButton() const { return open_; }

 signals:
  // A new, empty project of type index is wanted.
  void newProject(int index);
  // Open a file as a project of type index (the open dialog follows).
  void openProject(int index);

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  // Space and Enter on a focused button act for the whole chooser, not as a click.
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  std::array<QPushButton*, kProjectTypeCount> buttons_{};
  QPushButton* open_ = nullptr;
  int current_ = 0;
};

}  // namespace orvik::gui
