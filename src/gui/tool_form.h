// The text window: any file that is not a project opens here as lines of text.
#pragma once

#include <QPlainTextEdit>

#include "gui/quaber_form.h"

namespace orvik::gui {

class Ttoolform : public TQuaberForm {
  Q_OBJECT
 public:
  explicit Ttoolform(AppServices& app, QWidget* parent = nullptr);

  bool saveContent(const QString& fname) override;
  bool openPrjFile(const QString& fname) override;
  bool openTxtFile(const QStringList& txt) override;
  QString defaultFileExtname() const override { return "txt"; }
  // Any text file is edited in place.
  bool isOwnProjectFile(const QString&) const override { return true; }

  QPlainTextEdit* editor() const { return editor_; }

 private:
  QPlainTextEdit* editor_;
};

}  // namespace orvik::gui
