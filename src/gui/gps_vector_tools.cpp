// The editing row of the GPS window's 3-D vector page: "删除基线" by point or by length,
// "修改为新点名", "改为新时段名" and "导出基线数据".
#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>

#include "base/safe_save.h"
#include "base/text_helpers.h"
#include "gui/form_helpers.h"
#include "gui/gps_form.h"
#include "projects/gps/vector_edit.h"

namespace orvik::gui {

namespace {

// Creates a line edit with an object name, capped at `width` pixels (80 unless given). It is used
// for the point-name, length and rename boxes.
QLineEdit* shortBox(const char* name, int width = 80) {
  auto* e = new QLineEdit;
  e->setObjectName(name);
  e->setMaximumWidth(width);
  return e;
}

}  // namespace

// Builds a grid in three rows. Row 0 holds delete-by-point in columns 0–5 and delete-by-length in
// 6–10. Row 1 holds the rename boxes and buttons, plus the export controls in 8–10. Row 2 holds
// the name-file check box. Column 11 stretches so the controls stay packed to the left.
QWidget* TGPSmainForm::buildVectorTools() {
  auto* tools = new QWidget;
  auto* grid = new QGridLayout(tools);
  grid->setContentsMargins(0, 0, 0, 0);

  // Delete by point: "含"/"不含", "类似".
  auto* pointName = shortBox("deletePointName");
  auto* include = new QRadioButton("含");
  auto* exclude = new QRadioButton("不含");
  // "含" is the default, and the group keeps the two radios exclusive. Its ids 0/1 are not read;
  // the click handler asks the "含" button directly.
  include->setChecked(true);
  auto* pointGroup = new QButtonGroup(tools);
  pointGroup->addButton(include, 0);
  pointGroup->addButton(exclude, 1);
  auto* pointPartial = new QCheckBox("类似");
  pointPartial->setObjectName("deletePointPartial");
  auto* byPoint = namedButton("删除基线", "deleteByPointButton");
  connect(byPoint, &QPushButton::clicked, this, [=, this] {
    const std::string name = trim(pointName->text().toStdString());
    // A name that is empty after trimming does nothing, without any message.
    if (name.empty()) return;
    const bool inc = include->isChecked();
    // The returned count of deleted baselines feeds the message, and only a positive count marks
    // the window modified.
    const int n = deleteVectorsByPoint(project_.dm.ADO_vct, name, inc, pointPartial->isChecked());
    MsgLines out;
    addMsg(out, deletedByPointText(n, inc, name));
    show(out);
    reloadTables();
    if (n > 0) setModified(true);
  });
  grid->addWidget(new QLabel("点名"), 0, 0);
  grid->addWidget(pointName, 0, 1);
  grid->addWidget(include, 0, 2);
  grid->addWidget(exclude, 0, 3);
  grid->addWidget(pointPartial, 0, 4);
  grid->addWidget(byPoint, 0, 5);

  // Delete by length: "短于"/"长于".
  auto* length = shortBox("deleteLength");
  auto* shorter = new QRadioButton("短于");
  auto* longer = new QRadioButton("长于");
  // "长于" is the default, so a click deletes baselines longer than the typed length unless "短于" is
  // chosen.
  longer->setChecked(true);
  auto* lengthGroup = new QButtonGroup(tools);
  lengthGroup->addButton(shorter, 0);
  lengthGroup->addButton(longer, 1);
  auto* byLength = namedButton("删除基线", "deleteByLengthButton");
  connect(byLength, &QPushButton::clicked, this, [=, this] {
    const std::string text = trim(length->text().toStdString());
    const auto len = parseFloat(text);
    MsgLines out;
    // Text that is not a number, or a negative length such as "-5", is refused in red before any
    // row is touched. Zero is accepted.
    if (!len || *len < 0) {
      addMsg(out, "长度不是数值: " + text, MsgColor::Red);
      show(out);
      return;
    }
    const int n = deleteVectorsByLength(project_.dm.ADO_vct, *len, longer->isChecked());
    // The message quotes the length as typed, e.g. "100.0", not the parsed value.
    addMsg(out, deletedByLengthText(n, longer->isChecked(), text));
    show(out);
    reloadTables();
    if (n > 0) setModified(true);
  });
  grid->addWidget(new QLabel("长度(m)"), 0, 6);
  grid->addWidget(length, 0, 7);
  grid->addWidget(shorter, 0, 8);
  grid->addWidget(longer, 0, 9);
  grid->addWidget(byLength, 0, 10);

  // Rename points or sessions.
  auto* oldName = shortBox("oldName");
  auto* newName = shortBox("newName");
  auto* renamePartial = new QCheckBox("类似");
  renamePartial->setObjectName("renamePartial");
  auto* renamePoints = namedButton("修改为新点名", "renamePointsButton");
  auto* renameSessions = namedButton("改为新时段名", "renameSessionsButton");
  auto* byFile = new QCheckBox("点名对照文件");
  byFile->setObjectName("renameByFile");
  byFile->setToolTip("文件格式：新点名，旧点名");
  // Shared by both rename buttons: `points` chooses point renaming over session renaming.
  auto rename = [=, this](bool points) {
    // Only point renaming uses the name file; with the box ticked, session renaming still uses the
    // two name boxes.
    if (points && byFile->isChecked()) {
      const QString f = app_.askOpenFileName("选择点名对照文件", "文本文件 (*.txt);;所有文件 (*)");
      if (f.isEmpty()) return;
      show(renameVectorPointsByFile(project_.dm.ADO_vct, f.toStdString()));
      reloadTables();
      // The file route returns messages rather than a count, so it marks the window modified even
      // when nothing was renamed.
      setModified(true);
      return;
    }
    // Unlike the delete boxes, these names are passed on untrimmed, and empty values go through as
    // they are.
    const std::string from = oldName->text().toStdString(), to = newName->text().toStdString();
    const int n = points ? replaceVctPntName(project_.dm.ADO_vct, from, to, renamePartial->isChecked())
                         : replaceSsnName(project_.dm.ADO_vct, from, to, renamePartial->isChecked());
    MsgLines out;
    addMsg(out, renamedText(n, points));
    show(out);
    reloadTables();
    if (n > 0) setModified(true);
  };
  connect(renamePoints, &QPushButton::clicked, this, [rename] { rename(true); });
  connect(renameSessions, &QPushButton::clicked, this, [rename] { rename(false); });
  grid->addWidget(new QLabel("原名"), 1, 0);
  grid->addWidget(oldName, 1, 1);
  grid->addWidget(new QLabel("新名"), 1, 2);
  grid->addWidget(newName, 1, 3);
  grid->addWidget(renamePartial, 1, 4);
  grid->addWidget(renamePoints, 1, 5);
  grid->addWidget(renameSessions, 1, 6, 1, 2);
  grid->addWidget(byFile, 2, 4, 1, 2);

  // Export.
  auto* format = new QComboBox;
  format->setObjectName("exportFormat");
  format->addItems({"Orvik格式", "科傻格式", "EYGPS格式"});
  auto* toFile = new QCheckBox("到文件");
  toFile->setObjectName("exportToFile");
  auto* exportButton = namedButton("导出基线数据", "exportVectorsButton");
  connect(exportButton, &QPushButton::clicked, this, [=, this] {
    const TStringList lines =
        vctOut(project_.dm.ADO_vct, static_cast<VectorExportFormat>(format->currentIndex()), ",");
    MsgLines out;
    // Without "到文件" the lines go to the clipboard, joined with newlines and with no trailing
    // newline. The file output below adds one.
    if (!toFile->isChecked()) {
      QGuiApplication::clipboard()->setText(toQt(lines).join('\n'));
      addMsg(out, "基线向量数据已导出到系统剪贴板！");
      show(out);
      return;
    }
    const QString f = app_.askSaveFileName("txt", "导出基线数据");
    // A cancelled save dialog ends the export silently.
    if (f.isEmpty()) return;
    std::string error;
    // writeFileAtomic fills `error` on failure, which is shown in red after the path.
    if (writeFileAtomic(f.toStdString(), joinTexts(lines, "\n") + "\n", &error))
      addMsg(out, "基线向量数据已导出到" + f.toStdString());
    else
      addMsg(out, f.toStdString() + ": " + error, MsgColor::Red);
    show(out);
  });
  grid->addWidget(format, 1, 8);
  grid->addWidget(toFile, 1, 9);
  grid->addWidget(exportButton, 1, 10);
  grid->setColumnStretch(11, 1);
  return tools;
}

}  // namespace orvik::gui
