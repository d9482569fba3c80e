/*
 * Converts instrument observation records into Orvik's observation format. The folder browser on
 * the left feeds file names into the input box (Memo1), and each format tab holds the options for
 * one instrument. The arrow button passes the input text, the "直接提取" tick and the options of every
 * tab to convertInputBox, then appends the lines it returns to the observation box (hMemo). Three
 * more commands work on the observation box text: deleting H lines, separating height differences
 * into Memo2, and extracting fore/back-sight heights into h3Memo; findings are reported through
 * the application's message lines. The tick says whether the input text is file names or raw data:
 * adding files clears it and viewing a file's raw data sets it.
 */
#include "gui/station_data_page.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "base/safe_save.h"
#include "gui/form_helpers.h"

namespace orvik::gui {

namespace {

QPlainTextEdit* textBox(const QString& name) {
  auto* box = new QPlainTextEdit;
  box->setObjectName(name);
  // No wrapping, so each record shows as a single line and its columns stay aligned.
  box->setLineWrapMode(QPlainTextEdit::NoWrap);
  return box;
}

QPushButton* commandButton(const QString& caption, const QString& name, const QString& hint = {}) {
  auto* b = new QPushButton(caption);
  b->setObjectName(name);
  if (!hint.isEmpty()) b->setToolTip(hint);
  return b;
}

QDoubleSpinBox* toleranceBox(double value) {
  auto* b = new QDoubleSpinBox;
  // Tolerances allow 0 to 999 with one decimal, which is enough for both the arc-second and the
  // millimetre limits.
  b->setRange(0, 999);
  b->setDecimals(1);
  b->setValue(value);
  return b;
}

QSpinBox* errorBox(int value) {
  auto* b = new QSpinBox;
  // Whole numbers 0 to 1000, used for the TCAS fixed (mm) and scale (ppm) errors.
  b->setRange(0, 1000);
  b->setValue(value);
  return b;
}

QLabel* note(const QString& text) {
  auto* l = new QLabel(text);
  l->setWordWrap(true);
  return l;
}

// A caption above a box, in a column without margins.
QWidget* titled(const QString& caption, QWidget* box, QLayout* commands = nullptr) {
  auto* w = new QWidget;
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(new QLabel(caption));
  if (commands) l->addLayout(commands);
  // Stretch 1 gives the box all the spare height; the caption and the command row keep their
  // natural height.
  l->addWidget(box, 1);
  return w;
}

}  // namespace

// The save-as callback may be empty; the "保存&W" button checks it before calling.
StationDataPage::StationDataPage(AppServices& app, std::function<void()> saveProjectAs, QWidget* parent)
    : QWidget(parent), app_(app), saveProjectAs_(std::move(saveProjectAs)) {
  memo1_ = textBox("Memo1");
  memo1_->setPlaceholderText("每行一个文件名；或原始数据本身(选中“直接提取”)");
  direct_ = new QCheckBox("直接提取");
  direct_->setObjectName("directInput");
  direct_->setToolTip("输入框中的文字就是原始数据，不是文件名");

  auto* inputCommands = new QHBoxLayout;
  QPushButton* choose = commandButton("选择文件", "chooseFiles");
  QPushButton* view = commandButton("查看原始数据", "viewRawData", "在输入框中显示文件列表中选中文件的内容");
  QPushButton* clear = commandButton("清空", "clearInput");
  QPushButton* save = commandButton("保存", "saveInput", "把输入框的文字保存到文件");
  for (QPushButton* b : {choose, view, clear, save}) inputCommands->addWidget(b);
  inputCommands->addStretch();
  connect(choose, &QPushButton::clicked, this, [this] { chooseFiles(); });
  // With no file selected the path is empty and viewRawData does nothing.
  connect(view, &QPushButton::clicked, this, [this] { viewRawData(selectedFile()); });
  // Clearing leaves the "直接提取" tick as it was.
  connect(clear, &QPushButton::clicked, memo1_, &QPlainTextEdit::clear);
  connect(save, &QPushButton::clicked, this, [this] { saveInput(); });

  auto* inputPanel = new QWidget;
  auto* il = new QVBoxLayout(inputPanel);
  il->setContentsMargins(0, 0, 0, 0);
  il->addWidget(buildFormats());
  auto* inputHead = new QHBoxLayout;
  inputHead->addWidget(new QLabel("输入(文件名或原始数据)"));
  inputHead->addStretch();
  inputHead->addWidget(direct_);
  il->addLayout(inputHead);
  il->addLayout(inputCommands);
  il->addWidget(memo1_, 1);

  auto* arrow = commandButton("→", "ButtonFSDI", "转换为Orvik的观测数据格式");
  arrow->setFixedWidth(36);
  arrow->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  connect(arrow, &QPushButton::clicked, this, [this] { convert(); });

  auto* split = new QSplitter(Qt::Horizontal);
  split->addWidget(buildBrowser());
  split->addWidget(inputPanel);
  split->addWidget(arrow);
  split->addWidget(buildResults());
  split->setStretchFactor(0, 2);
  split->setStretchFactor(1, 4);
  // The arrow column has stretch 0, so it keeps its fixed 36 px while the other three panes share
  // resizing 2:4:6.
  split->setStretchFactor(2, 0);
  split->setStretchFactor(3, 6);
  split->setSizes({220, 430, 36, 640});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(split);
}

QWidget* StationDataPage::buildBrowser() {
  auto* panel = new QWidget;
  auto* l = new QVBoxLayout(panel);
  l->setContentsMargins(0, 0, 0, 0);
  drives_ = new QComboBox;
  drives_->setObjectName("driveList");
  // One entry per file-system root, shown as an absolute path so showFolder can match it with
  // findText.
  for (const QFileInfo& d : QDir::drives()) drives_->addItem(d.absoluteFilePath());
  dirModel_ = new QFileSystemModel(this);
  dirModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  // An empty root path lets the model reach the whole file system, so index(folder) can resolve
  // any folder passed to showFolder.
  dirModel_->setRootPath(QString());
  dirs_ = new QTreeView;
  dirs_->setObjectName("directoryList");
  dirs_->setModel(dirModel_);
  dirs_->setHeaderHidden(true);
  // Only the name column stays; size, type and date are hidden.
  for (int c = 1; c < dirModel_->columnCount(); ++c) dirs_->hideColumn(c);
  fileModel_ = new QFileSystemModel(this);
  fileModel_->setFilter(QDir::Files);
  files_ = new QListView;
  files_->setObjectName("fileList");
  files_->setModel(fileModel_);
  files_->setToolTip("双击把文件名加入输入框");
  // The folders load in the background: the current one is shown once its parents are there.
  connect(dirModel_, &QFileSystemModel::directoryLoaded, this, [this] { scrollToFolder(); });
  connect(drives_, &QComboBox::textActivated, this, [this](const QString& d) { showFolder(d); });
  connect(dirs_, &QTreeView::clicked, this,
          [this](const QModelIndex& i) { showFolder(dirModel_->filePath(i)); });
  connect(files_, &QListView::doubleClicked, this,
          [this](const QModelIndex& i) { addInputFiles({fileModel_->filePath(i)}); });
  l->addWidget(drives_);
  l->addWidget(dirs_, 1);
  l->addWidget(files_, 1);
  // The browser opens on the process's current folder.
  showFolder(QDir::currentPath());
  return panel;
}

void StationDataPage::scrollToFolder() {
  // After the model has sorted the rows it just loaded (it does so on a short timer of its own).
  QTimer::singleShot(100, this, [this] {
    const QModelIndex at = dirs_->currentIndex();
    // Every ancestor of the current folder is expanded, from its parent up to the root, so the row
    // can be scrolled to.
    for (QModelIndex up = at.parent(); up.isValid(); up = up.parent()) dirs_->expand(up);
    dirs_->scrollTo(at, QAbstractItemView::PositionAtCenter);
  });
}

void StationDataPage::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Re-centres the current folder each time the page is shown.
  scrollToFolder();
}

void StationDataPage::showFolder(const QString& folder) {
  // An empty path or a path that is not an existing folder changes nothing.
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;
  dirs_->setCurrentIndex(dirModel_->index(folder));
  scrollToFolder();
  // setRootPath returns the folder's index in the file model, and the list uses it as its root so
  // it shows that folder's files.
  files_->setRootIndex(fileModel_->setRootPath(folder));
  // The folder's root selects the matching drive entry, e.g. "C:/data/a" gives "C:/"; if no entry
  // matches, the combo box is left as it is.
  const int drive = drives_->findText(QDir(folder).rootPath());
  if (drive >= 0) drives_->setCurrentIndex(drive);
}

QWidget* StationDataPage::buildFormats() {
  formats_ = new QTabWidget;
  formats_->setObjectName("formatTabs");

  auto* fsdi = new QWidget;
  auto* fl = new QVBoxLayout(fsdi);
  withHeights_ = new QCheckBox("带高程");
  withHeights_->setObjectName("fsdiWithHeights");
  fl->addWidget(withHeights_);
  auto* checks = new QGroupBox("外业测量数据检查");
  auto* cl = new QFormLayout(checks);
  // A default-constructed RoundTolerances gives the starting value of each of the five boxes.
  const RoundTolerances t;
  cl->addRow("半测回归零差(\")", halfRoundClosure_ = toleranceBox(t.halfRoundClosure));
  cl->addRow("方向2C互差(\")", twoC_ = toleranceBox(t.twoCollimation));
  cl->addRow("各测回归零后方向差(\")", roundDirections_ = toleranceBox(t.roundDirections));
  cl->addRow("半测回间距离较差(mm)", halfRoundDistance_ = toleranceBox(t.halfRoundDistance));
  cl->addRow("测回间距离较差(mm)", roundDistances_ = toleranceBox(t.roundDistances));
  fl->addWidget(checks);
  formats_->addTab(fsdi, "FSDI");

  auto* tcas = new QWidget;
  auto* tl = new QVBoxLayout(tcas);
  tl->addWidget(note("TCAS的PG0格式数据转换为Orvik观测数据格式"));
  tl->addWidget(radioGroup("转换数据", {"高差观测数据", "平面观测数据"}, tcasData_, this, 2));
  // optionsFromControls reads id 1 as plane data, so the TCAS tab starts on plane conversion.
  check(tcasData_, 1);
  auto* errors = new QFormLayout;
  // Both TCAS error terms start at 2.
  errors->addRow("固定误差(mm)", fixedError_ = errorBox(2));
  errors->addRow("比例误差(ppm)", scaleError_ = errorBox(2));
  tl->addLayout(errors);
  tl->addStretch();
  formats_->addTab(tcas, "TCAS");

  auto* pcy = new QWidget;
  auto* pl = new QVBoxLayout(pcy);
  pl->addWidget(note("南方平差易控制网数据文件转换为Orvik观测数据格式"));
  auto* groups = new QHBoxLayout;
  groups->addWidget(radioGroup("数据", {"平面数据", "高程数据"}, pcyData_, this));
  groups->addWidget(radioGroup("观测边长", {"距离", "测站数"}, pcyLength_, this));
  pl->addLayout(groups);
  pl->addStretch();
  formats_->addTab(pcy, "南方平差易");

  auto* suc = new QWidget;
  auto* sl = new QVBoxLayout(suc);
  sl->addWidget(note("Trimble 手簿记录的多测回观测数据转换为Orvik观测数据"));
  dropHeights_ = new QCheckBox("不取高差数据");
  dropHeights_->setObjectName("sucDropHeights");
  sl->addWidget(dropHeights_);
  // SUC has no limit boxes of its own; it uses the five on the FSDI tab.
  sl->addWidget(note("限差按“FSDI”页的“外业测量数据检查”"));
  sl->addStretch();
  formats_->addTab(suc, "SUC");
  // A maximum vertical size stops the tabs from growing, so the input box below gets the spare
  // height.
  formats_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  return formats_;
}

QWidget* StationDataPage::buildResults() {
  hMemo_ = textBox("hMemo");
  memo2_ = textBox("Memo2");
  h3Memo_ = textBox("h3Memo");

  auto* resultCommands = new QHBoxLayout;
  QPushButton* saveAs = commandButton("保存&W", "saveProjectAs", "项目另存为");
  QPushButton* copy = commandButton("全选+拷贝", "copyResult");
  QPushButton* deleteH = commandButton("删H", "deleteHeightLines", "删除第二项为H的行(第一行除外)");
  for (QPushButton* b : {saveAs, copy, deleteH}) resultCommands->addWidget(b);
  resultCommands->addStretch();
  connect(saveAs, &QPushButton::clicked, this, [this] {
    if (saveProjectAs_) saveProjectAs_();
  });
  connect(copy, &QPushButton::clicked, this, [this] {
    hMemo_->selectAll();
    hMemo_->copy();
  });
  connect(deleteH, &QPushButton::clicked, this, [this] { deleteHeightLines(); });

  auto* separateRow = new QHBoxLayout;
  QPushButton* separate = commandButton("分离高差数据", "separateHeights", "CPIII点间的高差");
  separateRow->addWidget(separate);
  separateRow->addStretch();
  connect(separate, &QPushButton::clicked, this, [this] { separateHeightDifferences(); });
  auto* extractRow = new QHBoxLayout;
  QPushButton* extract =
      commandButton("提取前后视高差", "extractHeights", "三角高程：后视点至各前视点的高差");
  extractRow->addWidget(extract);
  extractRow->addWidget(new QLabel("距离取前后视距离之和"));
  extractRow->addStretch();
  connect(extract, &QPushButton::clicked, this, [this] { extractForeBackHeights(); });

  auto* heights = new QSplitter(Qt::Vertical);
  heights->addWidget(titled("点间高差", memo2_, separateRow));
  heights->addWidget(titled("三角高程高差", h3Memo_, extractRow));
  auto* split = new QSplitter(Qt::Horizontal);
  split->addWidget(titled("观测数据", hMemo_, resultCommands));
  split->addWidget(heights);
  return split;
}

InstrumentFormat StationDataPage::format() const {
  // Tab indices follow the order tabs are added: 0 FSDI, 1 TCAS, 2 南方平差易, 3 SUC; any other index,
  // including -1, falls back to FSDI.
  switch (formats_->currentIndex()) {
    case 1:
      return InstrumentFormat::Tcas;
    case 2:
      return InstrumentFormat::Pingchayi;
    case 3:
      return InstrumentFormat::Suc;
    default:
      return InstrumentFormat::Fsdi;
  }
}

ConversionOptions StationDataPage::optionsFromControls() const {
  ConversionOptions o;
  // The five values go in the same order as the RoundTolerances fields used in buildFormats.
  o.tolerances = {halfRoundClosure_->value(), twoC_->value(), roundDirections_->value(),
                  halfRoundDistance_->value(), roundDistances_->value()};
  // Every tab's controls are read, whichever tab is current.
  o.fsdiWithHeights = withHeights_->isChecked();
  o.tcasPlane = tcasData_->checkedId() == 1;
  o.tcasFixedError = fixedError_->value();
  o.tcasScaleError = scaleError_->value();
  o.pingchayiHeights = pcyData_->checkedId() == 1;
  o.pingchayiSetups = pcyLength_->checkedId() == 1;
  o.sucDropHeights = dropHeights_->isChecked();
  return o;
}

void StationDataPage::report(const ConversionResult& r, const QString& what) {
  MsgLines out;
  int rejected = 0;
  // Each finding becomes one line, shown in red when its record was rejected.
  for (const ConversionFinding& f : r.findings) {
    addMsg(out, describeFinding(f), f.rejected ? MsgColor::Red : MsgColor::Normal);
    if (f.rejected) ++rejected;
  }
  // For example, 120 result lines with 3 rejected records gives "…：得到120行，3处记录未采用" in red; with
  // none rejected the tail is left off and the line is green.
  const std::string summary = what.toStdString() + "：得到" + std::to_string(r.lines.size()) + "行" +
                              (rejected ? "，" + std::to_string(rejected) + "处记录未采用" : std::string());
  addMsg(out, summary, rejected ? MsgColor::Red : MsgColor::Green);
  showLines(app_, out);
}

void StationDataPage::convert() {
  ConversionResult r;
  try {
    // The direct tick decides whether the text is read as raw data or as a list of file names.
    r = convertInputBox(format(), memo1_->toPlainText().toStdString(), direct_->isChecked(),
                        optionsFromControls());
  } catch (const std::exception& e) {
    // Input beyond memory, or a file system that fails under us: said, and the page goes on.
    MsgLines out;
    addMsg(out, std::string(formatCaption(format())) + "转换失败：" + e.what(), MsgColor::Red);
    showLines(app_, out);
    return;
  }
  // Results are appended, not replacing the box, so repeated conversions collect in hMemo; after
  // an exception nothing is appended.
  for (const std::string& l : r.lines) hMemo_->appendPlainText(qs(l));
  report(r, QString(formatCaption(format())) + "转换");
}

void StationDataPage::addInputFiles(const QStringList& paths) {
  // A cancelled file dialog gives an empty list, which leaves both the box and the tick unchanged.
  if (paths.isEmpty()) return;
  // File names are converted file by file, not as text.
  direct_->setChecked(false);
  // Native separators, so on Windows the names appear with backslashes.
  for (const QString& p : paths) memo1_->appendPlainText(QDir::toNativeSeparators(p));
  // The browser follows the folder of the first added file.
  showFolder(QFileInfo(paths.front()).absolutePath());
}

void StationDataPage::chooseFiles() {
  const QStringList paths =
      QFileDialog::getOpenFileNames(this, "选择文件", fileModel_->rootPath(), "所有文件 (*)");
  addInputFiles(paths);
}

QString StationDataPage::selectedFile() const {
  const QModelIndex i = files_->currentIndex();
  // Empty when no file is current, which viewRawData treats as nothing to do and saveInput as no
  // suggested name.
  return i.isValid() ? fileModel_->filePath(i) : QString();
}

void StationDataPage::viewRawData(const QString& path) {
  if (path.isEmpty()) return;
  const auto lines = readLinesOrReport(app_, path);
  // When the read fails nothing changes; the box and the tick stay as they were.
  if (!lines) return;
  // The file's lines replace the whole input box.
  memo1_->setPlainText(toQt(*lines).join('\n'));
  // The box now holds the data itself.
  direct_->setChecked(true);
}

void StationDataPage::saveInput() {
  // The selected file is offered as the name, so saving after viewing a file points at that same
  // file.
  const QString path = app_.askExportFileName("保存", "所有文件 (*)", QString(), selectedFile());
  if (path.isEmpty()) return;
  // Anything but Yes, including Cancel, stops the save after the name has already been chosen.
  if (app_.askYesNoCancel("真的要用修改后的数据覆盖原始数据吗？") != QMessageBox::Yes) return;
  std::string error;
  std::string text = memo1_->toPlainText().toStdString();
  // A missing final newline is added; empty text is written as an empty file.
  if (!text.empty() && text.back() != '\n') text += '\n';
  // Only a failure is reported, in red with the path; a successful save shows no message.
  if (!writeFileAtomic(path.toStdString(), text, &error)) {
    MsgLines out;
    addMsg(out, path.toStdString() + ": " + error, MsgColor::Red);
    showLines(app_, out);
  }
}

void StationDataPage::deleteHeightLines() {
  // The filtered lines replace the observation box in place.
  hMemo_->setPlainText(toQt(removeHeightLines(fromQt(hMemo_->toPlainText()))).join('\n'));
}

void StationDataPage::separateHeightDifferences() {
  // The observation box is only read; the result replaces Memo2 and the findings are reported
  // under this command's caption.
  const ConversionResult r = orvik::separateHeightDifferences(fromQt(hMemo_->toPlainText()));
  memo2_->setPlainText(toQt(r.lines).join('\n'));
  report(r, "分离高差数据");
}

void StationDataPage::extractForeBackHeights() {
  // Works like separating, but the result replaces h3Memo.
  const ConversionResult r = orvik::extractForeBackHeights(fromQt(hMemo_->toPlainText()));
  h3Memo_->setPlainText(toQt(r.lines).join('\n'));
  report(r, "提取前后视高差");
}

}  // namespace orvik::gui
