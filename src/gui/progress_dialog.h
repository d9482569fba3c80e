// A computation's progress as a modal dialog with a cancel button. It shows only when the work
// takes longer than a moment; while it runs, the window keeps painting and the button answers.
#pragma once

#include <QProgressDialog>

#include "base/progress.h"

namespace orvik::gui {

class ProgressDialog : public Progress {
 public:
  ProgressDialog(QWidget* parent, const QString& title);
  bool step(const std::string& stage, int done, int total) override;
  bool cancelled() const { return dialog_.wasCanceled(); }

 private:
  QProgressDialog dialog_;
};

}  // namespace orvik::gui
