/*
 * A plain text window: a fixed-pitch, non-wrapping editor whose edits mark the form modified. It
 * is loaded from a file's lines and written back as one text.
 */
#include "gui/tool_form.h"

#include <QFontDatabase>
#include <QVBoxLayout>

#include "gui/form_helpers.h"
#include "shell/temp_files.h"
#include "shell/text_file.h"

namespace orvik::gui {

Ttoolform::Ttoolform(AppServices& app, QWidget* parent) : TQuaberForm(app, ProjectType::Text, parent) {
  editor_ = new QPlainTextEdit(this);
  editor_->setObjectName("textEditor");
  editor_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(editor_);
  // Any change to the document marks the form modified, which is why openTxtFile blocks these
  // signals.
  connect(editor_->document(), &QTextDocument::contentsChanged, this, [this] { setModified(true); });
  resize(640, 420);
}

bool Ttoolform::saveContent(const QString& fname) {
  std::string error;
  QString text = editor_->toPlainText();
  // A missing final newline is added. Empty text stays empty.
  if (!text.isEmpty() && !text.endsWith('\n')) text += '\n';
  // On a write failure the error is shown in red and false is returned without updating the saving
  // status.
  if (!writeFileAtomic(fname.toStdString(), text.toStdString(), &error)) {
    app_.showinfo({"保存文件失败：" + fname + " " + QString::fromStdString(error)}, Qt::red, true);
    return false;
  }
  putSavingStatus(fname, titlePrefix(), true);
  return true;
}

bool Ttoolform::openPrjFile(const QString& fname) {
  const auto lines = readLinesOrReport(app_, fname);
  // A failed read gives no lines and so returns false.
  return lines && openTxtFile(toQt(*lines));
}

bool Ttoolform::openTxtFile(const QStringList& txt) {
  // Without the blocker, loading text would mark the form modified.
  const QSignalBlocker block(editor_->document());
  editor_->setPlainText(txt.join('\n'));
  return true;
}

}  // namespace orvik::gui
