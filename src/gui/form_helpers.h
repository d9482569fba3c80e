// Small pieces every project window uses: text conversions between the core's UTF-8 lists and Qt,
// message lines to the message pane, radio-button groups, file filters and the questions of a
// running computation as the main window's dialogs.
#pragma once

#include <QButtonGroup>
#include <QColor>
#include <QGroupBox>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "base/text_helpers.h"
#include "engine/prompter.h"
#include "gui/quaber_form.h"
#include "shell/msg_lines.h"

namespace orvik::gui {

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
QStringList toQt(const TStringList& lines);
TStringList fromQt(const QStringList& lines);
// The lines of an editor's text; trailing empty lines are dropped.
TStringList fromQt(const QString& text);

QColor colourOf(MsgColor c);
// The lines of a text file (UTF-8 or GBK); a file that cannot be read is reported in red in the
// message pane and gives nothing.
std::optional<TStringList> readLinesOrReport(AppServices& app, const QString& path);

// Message lines to the message pane; a red line or one marked as an alarm beeps.
void showLines(AppServices& app, const MsgLines& lines);

// A push button with the object name the tests find it by, and its hint when given.
QPushButton* namedButton(const QString& text, const char* name, const QString& hint = {});

// A group of exclusive choices with the given caption; the buttons' ids are their indexes.
QGroupBox* radioGroup(const QString& caption, const QStringList& items, QButtonGroup*& group, QWidget* owner,
                      int columns = 1);
void check(QButtonGroup* g, int id);

// "name|*.ext|name|*.ext" as Qt's "name (*.ext);;name (*.ext)".
QString qtFilter(const char* pipeFilter);

// The questions of a long computation ("continue iterating?") as the main window's dialogs.
class WindowPrompter : public Prompter {
 public:
  explicit WindowPrompter(AppServices& app) : app_(app) {}
  bool askYesNo(const std::string& text) override;
  PromptAnswer askYesNoCancel(const std::string& text) override;

 private:
  AppServices& app_;
};

}  // namespace orvik::gui
