/*
 * Implements the read-only message pane: showinfo appends each line as its own coloured text block
 * at the end, scrolls to it and may beep, unless suppressed. Dropped text is split at newlines and
 * goes through the same showinfo; lines() reads the blocks back.
 */
#include "gui/message_pane.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>

namespace orvik::gui {

MessagePane::MessagePane(QWidget* parent) : QTextEdit(parent) {
  setReadOnly(true);
  setObjectName("infoRichedit");
  setLineWrapMode(QTextEdit::NoWrap);
  // A read-only editor refuses drops on its viewport, where they arrive.
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
}

void MessagePane::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasText()) e->acceptProposedAction();
}

void MessagePane::dragMoveEvent(QDragMoveEvent* e) {
  if (e->mimeData()->hasText()) e->acceptProposedAction();
}

void MessagePane::dropEvent(QDropEvent* e) {
  if (!e->mimeData()->hasText()) return;
  showinfo(e->mimeData()->text().split('\n'));
  e->acceptProposedAction();
}

void MessagePane::showinfo(const QStringList& lines, const QColor& colour, bool alarm) {
  if (suppressed_) return;
  QTextCursor c(document());
  c.movePosition(QTextCursor::End);
  QTextCharFormat f;
  f.setForeground(colour);
  for (const QString& l : lines) {
    // An empty document already holds one empty block, so the first line fills it and each later
    // line opens a new block.
    if (!document()->isEmpty()) c.insertBlock();
    c.insertText(l, f);
  }
  setTextCursor(c);
  ensureCursorVisible();
  if (alarm) QApplication::beep();
}

QStringList MessagePane::lines() const {
  QStringList out;
  // Without this check an empty pane would report one empty line.
  if (document()->isEmpty()) return out;
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) out << b.text();
  return out;
}

}  // namespace orvik::gui
