// The GPS window's closure page ("闭合环") and repeated-baseline page ("重复基线"): their settings,
// the checks of the core, and the instances or vectors of the row clicked.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "base/text_helpers.h"
#include "gui/form_helpers.h"
#include "gui/gps_form.h"

namespace orvik::gui {

namespace {

// Gives the box an object name and a starting state, which the callers take from the stored
// options or loop controls.
QCheckBox* namedCheck(const QString& text, const char* name, bool on) {
  auto* c = new QCheckBox(text);
  c->setObjectName(name);
  c->setChecked(on);
  return c;
}

// Edit for a numeric option that is stored as text; the 48-pixel cap keeps these short numbers
// from widening the settings grid.
QLineEdit* numberBox(const std::string& text, const char* name) {
  auto* e = new QLineEdit(qs(text));
  e->setObjectName(name);
  e->setMaximumWidth(48);
  return e;
}

// A false red clears the style sheet, so a verdict that turned red once does not stay red after a
// later clean run.
void setVerdict(QLabel* label, const std::string& text, bool red) {
  label->setText(qs(text));
  label->setStyleSheet(red ? "color: red" : "");
}

}  // namespace

// Seeds every control from project_.options and project_.loopControls but writes nothing back;
// loopSettingsFromControls copies the controls into those two structs each time a check runs or a
// row is clicked.
QWidget* TGPSmainForm::buildLoopPage() {
  const GpsOptions& o = project_.options;
  const LoopPageControls& c = project_.loopControls;
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* settings = new QGridLayout;
  loopVectors_ = new QSpinBox;
  loopVectors_->setObjectName("loopCount");
  loopVectors_->setRange(3, 6);
  // LoopCount is text: textToFloat then the int cast truncates, and the clamp keeps it in the spin
  // box's 3..6 range, e.g. "2.9" becomes 2 and then 3, and "8" becomes 6.
  loopVectors_->setValue(std::clamp(static_cast<int>(textToFloat(o.LoopCount)), 3, 6));
  synchronous_ = namedCheck("同步环", "synchronous", o.chksynchro);
  asynchronous_ = namedCheck("异步环", "asynchronous", o.chkasynchro);
  searchLoops_ = namedCheck("重新搜索环线", "searchLoops", o.reseaerchLoops);
  sortKey_ = new QComboBox;
  sortKey_->setObjectName("loopSort");
  sortKey_->addItems({"Wx", "Wy", "Wz", "Ws"});
  // The enum value is the combo index, and loopSettingsFromControls casts the index back, so the
  // order of Wx, Wy, Wz, Ws must follow ClosureSortKey.
  sortKey_->setCurrentIndex(static_cast<int>(c.sortKey));
  descending_ = namedCheck("降序", "descending", c.descending);
  showPassed_ = namedCheck("显示合限", "showPassed", c.showPassed);
  clearStatistics_ = namedCheck("清除上次统计结果", "clearStatistics", c.clearStatistics);
  chordFormula_ = new QComboBox;
  chordFormula_->setObjectName("chordFormula");
  chordFormula_->addItems({"σ=√(a×a + bD×bD)", "σ=a + bD"});
  // Same index and enum round trip as the sort key: the two formula items must stay in
  // ChordFormula's order.
  chordFormula_->setCurrentIndex(static_cast<int>(c.chordFormula));
  chordA_ = numberBox(o.fixedError, "chordA");
  chordB_ = numberBox(o.scaleError, "chordB");
  kSynchronous_ = numberBox(o.synchroLoopErrtime, "kSynchronous");
  kAsynchronous_ = numberBox(o.asynchroLoopErrtime, "kAsynchronous");

  settings->addWidget(new QLabel("闭合环边数"), 0, 0);
  settings->addWidget(loopVectors_, 0, 1);
  settings->addWidget(synchronous_, 0, 2);
  settings->addWidget(asynchronous_, 0, 3);
  settings->addWidget(searchLoops_, 0, 4);
  settings->addWidget(new QLabel("排序"), 0, 5);
  settings->addWidget(sortKey_, 0, 6);
  settings->addWidget(descending_, 0, 7);
  settings->addWidget(showPassed_, 0, 8);
  settings->addWidget(clearStatistics_, 0, 9, 1, 2);
  settings->addWidget(new QLabel("弦长精度"), 1, 0);
  settings->addWidget(chordFormula_, 1, 1, 1, 2);
  settings->addWidget(new QLabel("a(mm)="), 1, 3);
  settings->addWidget(chordA_, 1, 4);
  settings->addWidget(new QLabel("b(ppm)="), 1, 5);
  settings->addWidget(chordB_, 1, 6);
  settings->addWidget(new QLabel("同步环限差：Δ=(√N)×σ÷K,  K="), 2, 0, 1, 3);
  settings->addWidget(kSynchronous_, 2, 3);
  settings->addWidget(new QLabel("异步环限差：Δ=(√N)×σ×K,  K="), 2, 4, 1, 3);
  settings->addWidget(kAsynchronous_, 2, 7);
  auto* run = namedButton("检查", "loopCheckButton");
  connect(run, &QPushButton::clicked, this, [this] { chkLoopClosure(); });
  deleteWhich_ = new QComboBox;
  deleteWhich_->setObjectName("deleteWhich");
  deleteWhich_->addItems({"合格项", "不合格项"});
  auto* remove = namedButton("删除", "loopDeleteButton");
  connect(remove, &QPushButton::clicked, this, [this] {
    // Index 0 deletes the passing rows and index 1 the failing ones; all tables reload even when
    // nothing was removed, but only a positive count marks the project modified.
    const int n = deleteLoopRows(project_.dm, deleteWhich_->currentIndex() == 0);
    reloadTables();
    if (n > 0) setModified(true);
  });
  settings->addWidget(run, 2, 8);
  settings->addWidget(new QLabel("结果中的"), 2, 9);
  settings->addWidget(deleteWhich_, 2, 10);
  settings->addWidget(remove, 2, 11);
  settings->setColumnStretch(12, 1);
  layout->addLayout(settings);

  loops_ = addTable(project_.dm.ADO_closure);
  loopDetail_ = addTable(project_.dm.ADO_cloDetail);
  loopDetail_->setToolTip(
      "括号中的四个字符代表wx,wy,wz和ws的超限情况，为'x'时表示超限\n有'x'时表示有坐标增量超限，有'X'"
      "时表示环长闭合差超限");
  auto* statistics = addTable(project_.dm.ADO_closstatic);
  // The same legend as the detail table's tooltip, shown as a wrapping label above that table.
  auto* detailHint = new QLabel(
      "括号中的四个字符代表wx,wy,wz和ws的超限情况，为'x'时表示超限；"
      "有'x'时表示有坐标增量超限，有'X'时表示环长闭合差超限");
  detailHint->setWordWrap(true);
  auto* lower = new QWidget;
  auto* lowerLayout = new QVBoxLayout(lower);
  lowerLayout->setContentsMargins(0, 0, 0, 0);
  lowerLayout->addWidget(detailHint);
  lowerLayout->addWidget(loopDetail_, 1);
  auto* split = new QSplitter(Qt::Vertical);
  // loops_ must stay a direct child of this splitter, and the splitter a direct child of the page,
  // because chkLoopClosure reaches the page through two parentWidget steps.
  split->addWidget(loops_);
  split->addWidget(lower);
  split->addWidget(statistics);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  split->setStretchFactor(2, 1);
  layout->addWidget(split, 1);
  loopVerdict_ = new QLabel;
  loopVerdict_->setObjectName("loopVerdict");
  layout->addWidget(loopVerdict_);
  // Clicking a loop recomputes its instances.
  connect(loops_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& i) {
    // An invalid index, as when the current cell is cleared, has no row to show.
    if (!i.isValid()) return;
    // Reading the settings here also stores the current controls into the project options; only
    // the detail table is reloaded, not every view.
    showLoopInstances(project_.dm, loopSettingsFromControls(), static_cast<std::size_t>(i.row()));
    loopDetail_->tableModel()->reload();
  });
  return page;
}

QWidget* TGPSmainForm::buildRepeatPage() {
  const GpsOptions& o = project_.options;
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* settings = new QHBoxLayout;
  searchPairs_ = namedCheck("重新搜索重复边", "searchPairs", o.researchRptLines);
  showComponents_ = namedCheck("显示分量", "showComponents", o.chkVctorBranch);
  // The over-limit switch is kept in project_.loopControls although its box sits on this page.
  showOverLimit_ = namedCheck("显示超限", "showOverLimit", project_.loopControls.showOverLimit);
  auto* run = namedButton("检查", "pairCheckButton");
  connect(run, &QPushButton::clicked, this, [this] { chkPairs(); });
  for (QWidget* w : std::initializer_list<QWidget*>{searchPairs_, showComponents_, showOverLimit_, run})
    settings->addWidget(w);
  settings->addStretch();
  layout->addLayout(settings);
  pairs_ = addTable(project_.dm.ADO_rptLine);
  pairDetail_ = addTable(project_.dm.ADO_rptDetail);
  auto* split = new QSplitter(Qt::Vertical);
  // As with loops_, chkPairs finds this page from pairs_ through the splitter, so this nesting
  // must stay.
  split->addWidget(pairs_);
  split->addWidget(pairDetail_);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  layout->addWidget(split, 1);
  pairSummary_ = new QLabel;
  pairSummary_->setObjectName("pairSummary");
  layout->addWidget(pairSummary_);
  connect(pairs_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& i) {
    if (!i.isValid()) return;
    // The clicked row index is passed as the pair's position, with the settings read from the
    // controls of both pages.
    showRepeatedVectors(project_.dm, loopSettingsFromControls(), static_cast<std::size_t>(i.row()));
    pairDetail_->tableModel()->reload();
  });
  return page;
}

// Dereferences the controls of both the closure and the repeat page, so both pages must be built
// before any caller runs it; each call overwrites the stored options with what the controls show.
LoopCheckSettings TGPSmainForm::loopSettingsFromControls() {
  GpsOptions& o = project_.options;
  LoopPageControls& c = project_.loopControls;
  o.LoopCount = std::to_string(loopVectors_->value());
  o.chksynchro = synchronous_->isChecked();
  o.chkasynchro = asynchronous_->isChecked();
  o.reseaerchLoops = searchLoops_->isChecked();
  o.researchRptLines = searchPairs_->isChecked();
  o.chkVctorBranch = showComponents_->isChecked();
  // Numbers that do not read keep the option's previous value.
  for (auto [box, field] :
       {std::pair{chordA_, &GpsOptions::fixedError}, std::pair{chordB_, &GpsOptions::scaleError},
        std::pair{kSynchronous_, &GpsOptions::synchroLoopErrtime},
        std::pair{kAsynchronous_, &GpsOptions::asynchroLoopErrtime}}) {
    // A value is kept only if it parses and is above zero: " 3 " is stored as "3", while "0", "-2"
    // or "abc" put the stored text back into the box.
    const auto x = parseFloat(box->text().trimmed().toStdString());
    if (x && *x > 0)
      o.*field = box->text().trimmed().toStdString();
    else
      box->setText(qs(o.*field));
  }
  c.chordFormula = static_cast<ChordFormula>(chordFormula_->currentIndex());
  c.sortKey = static_cast<ClosureSortKey>(sortKey_->currentIndex());
  c.descending = descending_->isChecked();
  c.showPassed = showPassed_->isChecked();
  c.clearStatistics = clearStatistics_->isChecked();
  c.showOverLimit = showOverLimit_->isChecked();
  return loopCheckSettings(o, c);
}

// Runs the closure check with the current controls, lists findings in red and notes in blue, shows
// the message as the page verdict, reloads every table, marks the project modified whatever the
// outcome, brings the closure page forward and returns r.overLimit.
int TGPSmainForm::chkLoopClosure() {
  const LoopCheckResult r = checkLoopClosures(project_.dm, loopSettingsFromControls());
  MsgLines out;
  for (const std::string& f : r.findings) addMsg(out, f, MsgColor::Red);
  for (const std::string& n : r.notes) addMsg(out, n, MsgColor::Blue);
  if (!r.message.empty()) addAlarm(out, r.message, MsgColor::Red);
  show(out);
  // An empty message clears the verdict; any message is shown in red.
  setVerdict(loopVerdict_, r.message, !r.message.empty());
  reloadTables();
  setModified(true);
  pages_->setCurrentWidget(loops_->parentWidget()->parentWidget());
  return r.overLimit;
}

bool TGPSmainForm::chkPairs() {
  // Same flow as chkLoopClosure, but the summary is the verdict, red only when r.overLimit is
  // positive, and the result is true only when it is zero.
  const RepeatCheckResult r = checkRepeatedBaselines(project_.dm, loopSettingsFromControls());
  MsgLines out;
  for (const std::string& f : r.findings) addMsg(out, f, MsgColor::Red);
  if (!r.summary.empty()) addMsg(out, r.summary, r.overLimit > 0 ? MsgColor::Red : MsgColor::Normal);
  if (!r.message.empty()) addAlarm(out, r.message, MsgColor::Red);
  show(out);
  setVerdict(pairSummary_, r.summary, r.overLimit > 0);
  reloadTables();
  setModified(true);
  pages_->setCurrentWidget(pairs_->parentWidget()->parentWidget());
  return r.overLimit == 0;
}

}  // namespace orvik::gui
