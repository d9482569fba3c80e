// The GPS window's project text ("导出项目", "导入项目") and the saving of extracted baseline
// reports ("按单个文件保存", "基线文件保存路径(单击选择)：").
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>

#include "base/safe_save.h"
#include "gui/form_helpers.h"
#include "gui/gps_form.h"
#include "projects/gps/gps_project_exchange.h"

namespace orvik::gui {

QWidget* TGPSmainForm::buildProjectTextRow() {
  auto* row = new QWidget;
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  QPushButton* exportButton = namedButton("导出项目", "exportProjectButton");
  QPushButton* importButton = namedButton("导入项目", "importProjectButton");
  // Both buttons call the slots directly; the bool the slots return is dropped by the signal
  // connection.
  connect(exportButton, &QPushButton::clicked, this, &TGPSmainForm::exportProject);
  connect(importButton, &QPushButton::clicked, this, &TGPSmainForm::importProject);
  l->addWidget(exportButton);
  l->addWidget(importButton);
  l->addStretch();
  return row;
}

QWidget* TGPSmainForm::buildVectorSaveRow() {
  auto* row = new QWidget;
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  saveEachFile_ = new QCheckBox("按单个文件保存");
  saveEachFile_->setObjectName("saveEachFile");
  // A flat button whose text shows the current folder; showSaveFolder can run only after it
  // exists.
  saveFolder_ = namedButton("", "vectorSaveFolder");
  saveFolder_->setFlat(true);
  showSaveFolder();
  connect(saveFolder_, &QPushButton::clicked, this, [this] {
    // The dialog asks for a file name, and only its folder is kept as vectorSavePath; a cancel
    // leaves the path unchanged.
    const QString f = app_.askExportFileName(kSaveVectorFileTitle, "基线文件 (*.vct);;所有文件 (*)", "vct");
    if (f.isEmpty()) return;
    project_.options.vectorSavePath = folderOf(f.toStdString());
    showSaveFolder();
  });
  l->addWidget(saveEachFile_);
  l->addWidget(saveFolder_, 1);
  return row;
}

void TGPSmainForm::showSaveFolder() {
  saveFolder_->setText("基线文件保存路径(单击选择)：" + qs(project_.options.vectorSavePath));
}

// Returns the stored path when isVectorSaveFolder accepts it, otherwise asks; an empty result
// means the dialog was cancelled, and extractVectors then extracts without saving.
std::string TGPSmainForm::vectorSaveFolder() {
  if (isVectorSaveFolder(project_.options.vectorSavePath)) return project_.options.vectorSavePath;
  const QString f = app_.askExportFileName(kSaveVectorFileTitle, "基线文件 (*.vct);;所有文件 (*)", "vct");
  if (f.isEmpty()) return "";
  project_.options.vectorSavePath = folderOf(f.toStdString());
  showSaveFolder();
  return project_.options.vectorSavePath;
}

// Returns false on a cancelled dialog or a failed write, whose error is shown in red with the file
// name.
bool TGPSmainForm::exportProject() {
  const std::string text = exportProjectText(project_.dm, app_.options().outTextSpaceStr);
  // The text goes to the clipboard before the file dialog, so it is there even if the user cancels
  // the save.
  QGuiApplication::clipboard()->setText(qs(text));
  const QString f = app_.askExportFileName(kExportProjectTitle, "文本文件 (*.txt);;所有文件 (*)", "txt");
  if (f.isEmpty()) return false;
  std::string error;
  if (!writeFileAtomic(f.toStdString(), text, &error)) {
    show({MsgLine{f.toStdString() + ": " + error, MsgColor::Red}});
    return false;
  }
  return true;
}

bool TGPSmainForm::importProject() {
  const QString f = app_.askOpenFileName("导入项目", "文本文件 (*.txt *.TXT);;所有文件 (*)");
  if (f.isEmpty()) return false;
  const auto lines = readLinesOrReport(app_, f);
  if (!lines) return false;
  bool ok = false;
  show(importProjectText(project_.dm, *lines, f.toStdString(), &ok));
  // Nothing is rebuilt or reloaded unless importProjectText set ok; on success
  // createEllipse(false) runs before the views reload.
  if (!ok) return false;
  project_.dm.createEllipse(false);
  reloadTables();
  setModified(true);
  return true;
}

}  // namespace orvik::gui
