// The main window's message pane: report and error lines in colour, with an optional beep. Text
// dropped on it (a line dragged from a result list) is written there as lines.
#pragma once

#include <QColor>
#include <QStringList>
#include <QTextEdit>

namespace orvik::gui {

class MessagePane : public QTextEdit {
  Q_OBJECT
 public:
  explicit MessagePane(QWidget* parent = nullptr);

  // Appends the lines in the colour given; beeps when alarm is set. Nothing while suppressed.
  void showinfo(const QStringList& lines, const QColor& colour = Qt::black, bool alarm = false);
  void showinfo(const QString& line, const QColor& colour = Qt::black, bool alarm = false) {
    showinfo(QStringList{line}, colour, alarm);
  }
  void setSuppressed(bool s) { suppressed_ = s; }
  bool suppressed() const { return suppressed_; }
  // The plain text of every line shown (for tests and copying).
  QStringList lines() const;

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  bool suppressed_ = false;
};

}  // namespace orvik::gui
