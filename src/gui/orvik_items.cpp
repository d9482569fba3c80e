/*
 * Builds the project-type chooser: a two-column grid of buttons, one per project type, with the
 * open button below them. Clicking a type button makes that index current and emits newProject.
 * The open button emits openProject for the current index. An event filter on every button sends
 * Space, Return and Enter to keyPressEvent, so these keys act on the current index instead of
 * clicking the focused button.
 */
#include "gui/orvik_items.h"

#include <QGridLayout>
#include <QKeyEvent>

namespace orvik::gui {

TOrvikItems::TOrvikItems(int currentIndex, std::function<bool(ProjectType)> available, QWidget* parent)
    : QWidget(parent), current_(currentIndex) {
  setObjectName("TOrvikItems");
  setWindowTitle("Orvik项目");
  setAttribute(Qt::WA_DeleteOnClose);
  auto* grid = new QGridLayout(this);
  for (int i = 0; i < kProjectTypeCount; ++i) {
    const ProjectTypeInfo& info = projectTypeInfo(i);
    auto* b = new QPushButton(QString::fromUtf8(info.chooserCaption), this);
    b->setObjectName(QString("itemButton%1").arg(i));
    b->setMinimumSize(150, 44);
    // Unavailable types keep their button and grid cell but are disabled, so index i always
    // matches button i and projectTypeInfo(i).
    if (!available(info.type)) {
      b->setEnabled(false);
      b->setToolTip("此类项目的窗口尚未提供");
    }
    connect(b, &QPushButton::clicked, this, [this, i] {
      current_ = i;
      emit newProject(i);
    });
    b->installEventFilter(this);
    buttons_[static_cast<std::size_t>(i)] = b;
    // Two buttons per row: index 0 goes to row 0 column 0, index 1 to row 0 column 1, and index 3
    // to row 1 column 1.
    grid->addWidget(b, i / 2, i % 2);
  }
  open_ = new QPushButton("打开&O", this);
  open_->setObjectName("openButton");
  open_->setMinimumSize(150, 44);
  connect(open_, &QPushButton::clicked, this, [this] { emit openProject(current_); });
  open_->installEventFilter(this);
  // The open button spans both columns in row kProjectTypeCount / 2. With 6 types, rows 0 to 2
  // hold the types and it takes row 3.
  grid->addWidget(open_, kProjectTypeCount / 2, 0, 1, 2);
  setFocusPolicy(Qt::StrongFocus);
}

bool TOrvikItems::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
      // The key is handled as the chooser's own key and the event is consumed. Space on a focused
      // type button therefore opens the last clicked type, not the focused one, because only a
      // click changes current_.
      keyPressEvent(static_cast<QKeyEvent*>(e));
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

void TOrvikItems::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Space:
      emit openProject(current_);
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      emit newProject(current_);
      return;
    default:
      QWidget::keyPressEvent(e);
  }
}

}  // namespace orvik::gui
