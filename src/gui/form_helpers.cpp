/*
 * Implements the window helpers: converting between the core's std::string line lists and Qt
 * strings, turning message lines into coloured entries in the message pane, building named buttons
 * and radio groups whose button ids are their indexes, rewriting pipe-separated file filters for
 * Qt's file dialogs, and passing a computation's questions on to the main window's dialogs. The
 * functions keep no state of their own. The text helpers return new lists, and the widget builders
 * return widgets for the caller to place and own.
 */
#include "gui/form_helpers.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QRadioButton>

#include "shell/text_file.h"

namespace orvik::gui {

QPushButton* namedButton(const QString& text, const char* name, const QString& hint) {
  auto* b = new QPushButton(text);
  b->setObjectName(name);
  // An empty hint leaves the tooltip untouched.
  if (!hint.isEmpty()) b->setToolTip(hint);
  return b;
}

QStringList toQt(const TStringList& lines) {
  QStringList out;
  for (const std::string& l : lines) out << qs(l);
  return out;
}

TStringList fromQt(const QStringList& lines) {
  TStringList out;
  out.reserve(static_cast<std::size_t>(lines.size()));
  for (const QString& l : lines) out.push_back(l.toStdString());
  return out;
}

TStringList fromQt(const QString& text) {
  TStringList out = fromQt(text.split('\n'));
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

QColor colourOf(MsgColor c) {
  switch (c) {
    case MsgColor::Red:
      return Qt::red;
    case MsgColor::Green:
      return QColor(0, 128, 0);
    case MsgColor::Blue:
      return Qt::blue;
    default:
      return Qt::black;
  }
}

std::optional<TStringList> readLinesOrReport(AppServices& app, const QString& path) {
  try {
    return readTextFile(path.toStdString()).lines;
  } catch (const std::exception& e) {
    // Any std::exception thrown while reading is shown as its what() text, in red and with the
    // alarm on, and the caller gets an empty optional.
    app.showinfo({qs(e.what())}, Qt::red, true);
    return std::nullopt;
  }
}

void showLines(AppServices& app, const MsgLines& lines) {
  for (const MsgLine& m : lines)
    app.showinfo({qs(m.text)}, colourOf(m.color), m.alarm || m.color == MsgColor::Red);
}

QGroupBox* radioGroup(const QString& caption, const QStringList& items, QButtonGroup*& group, QWidget* owner,
                      int columns) {
  auto* box = new QGroupBox(caption);
  auto* grid = new QGridLayout(box);
  group = new QButtonGroup(owner);
  for (int i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(items[i]);
    group->addButton(b, i);
    grid->addWidget(b, i / columns, i % columns);
  }
  group->button(0)->setChecked(true);
  return box;
}

void check(QButtonGroup* g, int id) {
  if (QAbstractButton* b = g->button(id)) b->setChecked(true);
}

QString qtFilter(const char* pipeFilter) {
  const QStringList parts = QString::fromUtf8(pipeFilter).split('|');
  QStringList out;
  // Names and patterns are taken in pairs, and an odd last entry has no pattern, so it is dropped.
  // For example, "Text|*.txt|All|*" gives "Text (*.txt);;All (*)".
  for (int i = 0; i + 1 < parts.size(); i += 2) out << parts[i] + " (" + parts[i + 1] + ")";
  return out.join(";;");
}

bool WindowPrompter::askYesNo(const std::string& text) { return app_.askYesNo(qs(text)); }

PromptAnswer WindowPrompter::askYesNoCancel(const std::string& text) {
  switch (app_.askYesNoCancel(qs(text))) {
    case QMessageBox::Yes:
      return PromptAnswer::Yes;
    case QMessageBox::No:
      return PromptAnswer::No;
    // Any button code other than Yes or No is reported as Cancel.
    default:
      return PromptAnswer::Cancel;
  }
}

}  // namespace orvik::gui
