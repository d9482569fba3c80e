#include "gui/progress_dialog.h"

#include <QCoreApplication>

namespace orvik::gui {

ProgressDialog::ProgressDialog(QWidget* parent, const QString& title)
    : dialog_(QString(), "取消", 0, 0, parent) {
  dialog_.setWindowTitle(title);
  dialog_.setWindowModality(Qt::WindowModal);
  dialog_.setMinimumDuration(500);
  dialog_.setAutoClose(false);
  dialog_.setAutoReset(false);
}

bool ProgressDialog::step(const std::string& stage, int done, int total) {
  dialog_.setLabelText(QString::fromStdString(stage) + " " + QString::number(done));
  // Beyond the expected total the bar shows that work goes on rather than a wrong fraction.
  dialog_.setMaximum(total > 0 && done <= total ? total : 0);
  dialog_.setValue(total > 0 && done <= total ? done : 0);
  QCoreApplication::processEvents();
  return !dialog_.wasCanceled();
}

}  // namespace orvik::gui
