/*
 * Holds the project windows in an MDI area and routes menu and toolbar commands to the active one.
 * It keeps the recent-files menu, the docked message pane and a per-run Word document, and it
 * hands project windows file dialogs, questions and messages through AppServices. The dialogs and
 * questions give way to the provider callbacks when these are set. The constructor loads the
 * options and builds the menus, and start() then loads the history, opens the start-up file,
 * starts the version check and shows the chooser. Closing the frame asks every project to save
 * before the history is written and the temporary files are removed.
 */
#include "gui/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include "gui/form_helpers.h"
#include "gui/gps_form.h"
#include "gui/level_form.h"
#include "gui/options_form.h"
#include "gui/plane_form.h"
#include "gui/quabermap_form.h"
#include "gui/road_form.h"
#include "gui/tool_form.h"
#include "gui/tunnel_breakthrough_form.h"
#include "gui/tunnel_section_form.h"
#include "gui/version_check.h"
#include "shell/table_exchange.h"
#include "shell/temp_files.h"
#include "shell/xlsx_export.h"

namespace orvik::gui {

// One function-local static map, built on first call and shared by every TMainForm.
// registerProjectWindow adds to it, so a type without an entry here can still get a window later.
std::map<ProjectType, TMainForm::WindowFactory>& TMainForm::factories() {
  static std::map<ProjectType, WindowFactory> f = {
      {ProjectType::Text, [](AppServices& app) -> TQuaberForm* { return new Ttoolform(app); }},
      {ProjectType::TextGraphics, [](AppServices& app) -> TQuaberForm* { return new TquabermapFrm(app); }},
      {ProjectType::Levelling, [](AppServices& app) -> TQuaberForm* { return new THtform(app); }},
      {ProjectType::Plane, [](AppServices& app) -> TQuaberForm* { return new Tpmainform(app); }},
      {ProjectType::Gps, [](AppServices& app) -> TQuaberForm* { return new TGPSmainForm(app); }},
      {ProjectType::Road, [](AppServices& app) -> TQuaberForm* { return new TroadForm(app); }},
      {ProjectType::TunnelSection, [](AppServices& app) -> TQuaberForm* { return new TtpMainForm(app); }}};
  return f;
}

// operator[] followed by assignment replaces any factory already stored for the type, so
// registering twice is harmless and the last one wins.
void TMainForm::registerProjectWindow(ProjectType type, WindowFactory factory) {
  factories()[type] = std::move(factory);
}

// Passed to the chooser, which uses it to tell which project types can be created.
bool TMainForm::hasProjectWindow(ProjectType type) { return factories().count(type) > 0; }

TMainForm::TMainForm(SettingsStore& store, QString dataDir, QWidget* parent)
    : QMainWindow(parent), store_(store), dataDir_(std::move(dataDir)) {
  setObjectName("TMainForm");
  setWindowTitle("工程测量通用软件Orvik");
  // As large as suits the work, never larger than the screen (a laptop's 1366 × 768).
  const QSize room = screen() ? screen()->availableGeometry().size() : QSize(1200, 800);
  // Example: with an available area of 1366 × 728, room minus the margin is 1326 × 668, and
  // boundedTo(1200 × 800) gives a 1200 × 668 window.
  resize(QSize(1200, 800).boundedTo(room - QSize(40, 60)));
  setAcceptDrops(true);

  // Settings: defaults first, then whatever is stored (created with the defaults on a first run).
  loadAppOptions(store_, options_);
  // Writes the store out at once, so what loadAppOptions left there persists even if the program
  // ends abnormally.
  store_.flush();
  programDir_ = QCoreApplication::applicationDirPath();
  // The data folder must exist before the temporary report name and the history file are placed in
  // it.
  QDir().mkpath(dataDir_);
  // One report document per run. applyOptions replaces it when restartMsOffice is set.
  docx_ = std::make_unique<DocxOutput>(uniqueTempName(dataDir_.toStdString(), "Orvik报告", ".docx"));

  mdi_ = new QMdiArea(this);
  mdi_->setObjectName("mdiArea");
  mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(mdi_);

  pane_ = new MessagePane(this);
  paneDock_ = new QDockWidget("信息", this);
  paneDock_->setObjectName("infoDock");
  paneDock_->setWidget(pane_);
  paneDock_->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  // placeMessagePane reads options_, so it has to run after loadAppOptions.
  placeMessagePane();

  // The static map keeps this entry after the first construction. Later frames just overwrite it
  // with the same factory.
  registerProjectWindow(ProjectType::TunnelBreakthrough,
                        [](AppServices& app) -> TQuaberForm* { return new TTTEform(app); });
  // Must come before start(): the history entries are inserted into fileMenu_, and the version
  // lambda writes to versionLabel_. Both are created here.
  buildMenus();
  statusBar()->showMessage("就绪");

  // The default opens exported files with the desktop's handler. openWritten calls it only while
  // it is set and the option allows it.
  openExternally = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
}

TMainForm::~TMainForm() = default;

QString TMainForm::historyFilePath() const { return QDir(dataDir_).filePath(kHistoryFileName); }

void TMainForm::start(const QString& startupFile) {
  // The history is read only when recording is on, and at most historyFileSum entries are kept.
  if (options_.recordHistFile) {
    recent_.load(historyFilePath().toStdString(), options_.historyFileSum);
    rebuildHistoryMenu();
  }
  const QString pending = startupFile.trimmed();
  if (!pending.isEmpty()) openProjectFile(pending);  // errors while opening are reported in the pane
  if (options_.autochkUpdate) {
    // With no stored address, or only blanks, no version check is started.
    const QString address = qs(store_.readString(kAppOptionsKey, kUpdateAddressName).value_or(""));
    if (!address.trimmed().isEmpty()) {
      versionCheck_ = new VersionCheck(this);
      connect(versionCheck_, &VersionCheck::newerVersion, this,
              [this](const QString& label, const QString& hint, const QString& address, int tag) {
                // The label shows a link whose href is only "#". The real address is kept in
                // versionAddress_ and opened by the linkActivated handler made in buildMenus. The
                // label text is HTML-escaped so it cannot inject markup.
                versionLabel_->setText("<a href=\"#\">" + label.toHtmlEscaped() + "</a>");
                versionLabel_->setToolTip(hint);
                versionLabel_->setProperty("tag", tag);
                versionAddress_ = address;
                versionLabel_->show();
              });
      versionCheck_->start(address);
    }
  }
  // The chooser also appears when a start-up file was given but no project window ended up open,
  // for example when opening it failed.
  if (pending.isEmpty() || projects().isEmpty()) showChooser();
}

// ---------------------------------------------------------------------------------------------
// Menus and commands

QAction* TMainForm::addCommand(QMenu* menu, const QString& caption, std::function<void()> run,
                               const QString& shortcut) {
  QAction* a = menu->addAction(caption);
  if (!shortcut.isEmpty()) a->setShortcut(QKeySequence(shortcut));
  connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
  // The lookup key drops '&', so "新建&N" is found as "新建N". Only the first action with a key is
  // stored. "保存" exists in both the file and the table menu, so command("保存") and the toolbar
  // button always mean the file save.
  QString key = caption;
  key.remove('&');
  if (!commands_.count(key)) commands_[key] = a;
  return a;
}

// Returns nullptr for an unknown caption. Callers that trigger the result directly rely on the
// caption existing.
QAction* TMainForm::command(const QString& caption) const {
  QString key = caption;
  key.remove('&');
  const auto it = commands_.find(key);
  return it == commands_.end() ? nullptr : it->second;
}

void TMainForm::buildMenus() {
  fileMenu_ = menuBar()->addMenu("文件&F");
  fileMenu_->setToolTipsVisible(true);  // the recent entries show their full path
  addCommand(
      fileMenu_, "新建&N", [this] { showChooser(); }, "Ctrl+N");
  // Re-creates whatever type newProject or the chooser last used, through lastIndex_.
  addCommand(fileMenu_, "新建上次项目", [this] { newProject(static_cast<ProjectType>(lastIndex_)); });
  addCommand(
      fileMenu_, "&O打开...",
      [this] {
        const QString f =
            askOpenFileName(kOpenAnyDialogTitle, openFilter(static_cast<ProjectType>(lastIndex_)));
        if (!f.isEmpty()) openProjectFile(f);
      },
      "Ctrl+O");
  addCommand(
      fileMenu_, "保存", [this] { saveActive(false); }, "Ctrl+S");
  addCommand(fileMenu_, "另存为", [this] { saveActive(true); });
  fileMenu_->addSeparator();
  // Recent projects are inserted here (position 6).
  fileMenu_->addSeparator();
  addCommand(fileMenu_, "关闭窗体", [this] {
    if (QMdiSubWindow* w = mdi_->activeSubWindow()) w->close();
  });
  addCommand(fileMenu_, "退出", [this] { close(); });

  QMenu* process = menuBar()->addMenu("计算&P");
  addCommand(process, "选择项目", [this] { showChooser(); });
  process->addSeparator();
  addCommand(
      process, "处理",
      [this] {
        // Net windows run their adjustment. Every other project gets the caption as a generic
        // command and warns when it does not know it.
        if (TnetAdjustForm* w = activeNetWindow()) {
          w->adjustNet();
        } else if (TQuaberForm* p = activeProjectOrWarn("处理")) {
          if (!p->handleCommand("处理")) noSuchCommand(p, "处理");
        }
      },
      "F9");
  addCommand(process, "闭合差", [this] {
    if (TnetAdjustForm* w = activeNetWindowOrWarn("闭合差")) w->chkLoopClosure();
  });
  addCommand(process, "重复检查", [this] {
    if (TnetAdjustForm* w = activeNetWindowOrWarn("重复检查")) w->chkPairs();
  });
  addCommand(process, "输出报告", [this] {
    if (TnetAdjustForm* w = activeNetWindowOrWarn("输出报告")) w->OutReport();
  });
  addCommand(process, "保存控制网数据", [this] {
    if (TnetAdjustForm* w = activeNetWindowOrWarn("保存控制网数据")) w->saveNetResult();
  });

  QMenu* graphics = menuBar()->addMenu("图形&G");
  // The lambdas capture the string-literal pointer itself, which stays valid for the whole
  // program.
  for (const char* c : {"绘图", "放大", "缩小", "量距", "量角", "导出图形"})
    addCommand(graphics, c, [this, c] { routeGraphicsCommand(c); });

  QMenu* road = menuBar()->addMenu("线路&R");
  for (const char* c : {"重新计算积木中线", "断链推算", "计算坐标", "保存线路平面数据", "保存线路纵坡数据",
                        "积木法定义→文本"}) {
    QAction* a = addCommand(road, c, [this, c] { routeToActive(c); });
    if (a->text() == "重新计算积木中线") {
      a->setToolTip("重新计算积木中线的转角、里程");
      a->setStatusTip(a->toolTip());
    }
  }

  QMenu* tunnel = menuBar()->addMenu("隧道&U");
  for (const char* c :
       {"导入(实测)TXT数据文件", "导入(实测)图形数据", "导出(实测)到TXT文件", "保存(实测)图形数据"})
    addCommand(tunnel, c, [this, c] { routeToActive(c); });

  QMenu* table = menuBar()->addMenu("表格&T");
  addCommand(table, "打开", [this] { tableOpen(); });
  addCommand(table, "保存", [this] { tableSave(); });
  addCommand(table, "清空记录", [this] { tableClear(); });
  addCommand(table, "重建表格", [this] { tableRebuild(); });
  table->addSeparator();
  addCommand(table, "导出到剪贴板", [this] { tableToClipboard(); });
  addCommand(table, "剪贴板中导入", [this] { tableFromClipboard(); });
  addCommand(table, "复制坐标", [this] { copyCoordinates(); });
  addCommand(table, "粘贴坐标", [this] { pasteCoordinates(); });
  addCommand(table, "剪贴板中制表符替换为逗号", [this] { rewriteClipboard('\t', ','); });
  addCommand(table, "剪贴板中逗号替换为制表符", [this] { rewriteClipboard(',', '\t'); });
  table->addSeparator();
  addCommand(table, "导出到Excel", [this] { exportExcel(); });
  addCommand(table, "导出到Word", [this] { exportWord(); });

  QMenu* tools = menuBar()->addMenu("工具&S");
  // Shown modeless-to-code but modal to the user. applyOptions runs through the callback whenever
  // the options window hands back new settings.
  addCommand(tools, "设置", [this] {
    auto* f = new ToptionsFrm(
        store_, [this](const TappOptions& o) { applyOptions(o); }, this);
    f->setModal(true);
    f->show();
  });

  QMenu* windows = menuBar()->addMenu("窗口&W");
  addCommand(windows, "层叠", [this] { mdi_->cascadeSubWindows(); });
  addCommand(windows, "平铺", [this] { mdi_->tileSubWindows(); });

  QToolBar* bar = addToolBar("工具栏");
  bar->setObjectName("mainToolbar");
  // Reuses the menu actions by caption, so each button shares shortcut, state and handler with its
  // menu entry. Every listed caption was registered above.
  for (const char* c : {"新建&N", "&O打开...", "保存", "处理", "闭合差", "重复检查", "输出报告", "绘图",
                        "导出图形", "导出到Excel", "导出到Word"})
    bar->addAction(command(c));

  versionLabel_ = new QLabel(this);
  versionLabel_->setObjectName("versionLabel");
  versionLabel_->hide();
  connect(versionLabel_, &QLabel::linkActivated, this, [this] {
    if (!versionAddress_.isEmpty()) QDesktopServices::openUrl(QUrl(versionAddress_));
  });
  // Hidden until the version check reports a newer version, then shown at the right of the menu
  // bar.
  menuBar()->setCornerWidget(versionLabel_);
}

void TMainForm::rebuildHistoryMenu() {
  // Old entries are removed before new ones are made. The menu is then back to its fixed layout,
  // and index 6 is again the second separator.
  for (QAction* a : historyActions_) {
    fileMenu_->removeAction(a);
    // New entries reuse the names "histfile0", "histfile1" and so on. Clearing the name keeps a
    // dying entry from being found under the same name as its replacement.
    a->setObjectName(QString());  // it may be the entry being triggered: delete it later
    a->deleteLater();
  }
  historyActions_.clear();
  const QList<QAction*> existing = fileMenu_->actions();
  // If the menu were shorter, a null "before" would make insertAction append at the end.
  QAction* before = existing.size() > 6 ? existing[6] : nullptr;
  const auto& files = recent_.files();
  // The list length and historyFileSum both bound the loop. For example, 12 stored files with a
  // sum of 8 show only the first 8.
  for (std::size_t k = 0; k < files.size() && static_cast<int>(k) < options_.historyFileSum; ++k) {
    const QString path = qs(files[k]);
    const bool gone = !QFileInfo::exists(path);
    // Files that no longer exist stay listed with a marker. Clicking one removes it from the
    // history instead of opening it.
    auto* a = new QAction(QFileInfo(path).fileName() + (gone ? "（文件不存在）" : ""), fileMenu_);
    a->setObjectName(QString("histfile%1").arg(k));
    a->setToolTip(gone ? path + "（文件不存在）" : path);
    a->setStatusTip(a->toolTip());
    connect(a, &QAction::triggered, this, [this, path] {
      if (QFileInfo::exists(path)) {
        // Only a successful open closes the chooser. A failed open leaves it as it was.
        if (openProjectFile(path) && chooser_) chooser_->parentWidget()->close();
      } else {
        showinfo({QString("文件不存在：%1，已从最近项目中删除。").arg(path)}, Qt::darkYellow);
        // This rebuilds the menu from inside the triggered entry's own slot, which is why
        // rebuildHistoryMenu deletes entries later rather than at once.
        mngHistoryFiles(path, false);
      }
    });
    fileMenu_->insertAction(before, a);
    historyActions_ << a;
  }
}

// recent_ decides whether the path is added or removed. The menu is always rebuilt afterwards so
// it matches the list.
void TMainForm::mngHistoryFiles(const QString& prjFile, bool add) {
  recent_.mngHistoryFiles(prjFile.toStdString(), add);
  rebuildHistoryMenu();
}

void TMainForm::placeMessagePane() {
  // Removing first lets a changed position take effect. Adding a dock that is already docked would
  // not move it.
  removeDockWidget(paneDock_);
  // infoRicheditPos 1 puts the pane on the left and 2 on the right. Any other value puts it at the
  // bottom.
  const Qt::DockWidgetArea area = options_.infoRicheditPos == 1   ? Qt::LeftDockWidgetArea
                                  : options_.infoRicheditPos == 2 ? Qt::RightDockWidgetArea
                                                                  : Qt::BottomDockWidgetArea;
  addDockWidget(area, paneDock_);
  paneDock_->show();
  // On a laptop screen the pane below takes a few lines only; the project windows need the room.
  if (area == Qt::BottomDockWidgetArea) {
    const int screenHeight = screen() ? screen()->availableGeometry().height() : 1000;
    // Screens under 900 pixels high get a 110-pixel pane, taller ones a 170-pixel pane. Only the
    // bottom position is sized.
    resizeDocks({paneDock_}, {screenHeight < 900 ? 110 : 170}, Qt::Vertical);
  }
}

void TMainForm::applyOptions(const TappOptions& o) {
  options_ = o;
  placeMessagePane();
  // With a fresh document per output, the next export starts a new file; otherwise this run's
  // document is reused.
  if (options_.restartMsOffice)
    docx_ = std::make_unique<DocxOutput>(uniqueTempName(dataDir_.toStdString(), "Orvik报告", ".docx"));
  // Rebuilt because historyFileSum may have changed. It also rebuilds when history recording is
  // off, using whatever recent_ holds.
  rebuildHistoryMenu();
}

// ---------------------------------------------------------------------------------------------
// Project windows

QList<TQuaberForm*> TMainForm::projects() const {
  QList<TQuaberForm*> out;
  // Only sub-windows whose widget casts to TQuaberForm count. Other sub-windows in the area are
  // skipped.
  for (QMdiSubWindow* w : mdi_->subWindowList())
    if (auto* f = qobject_cast<TQuaberForm*>(w->widget())) out << f;
  return out;
}

TQuaberForm* TMainForm::activeProject() const {
  QMdiSubWindow* w = mdi_->activeSubWindow();
  // activeSubWindow is null while the frame itself is not the active window, for example behind a
  // dialog. The current sub-window still names the project the user last worked in.
  if (!w) w = mdi_->currentSubWindow();
  return w ? qobject_cast<TQuaberForm*>(w->widget()) : nullptr;
}

// Null both when no project is open and when the active project is not a net-adjustment window.
TnetAdjustForm* TMainForm::activeNetWindow() const { return qobject_cast<TnetAdjustForm*>(activeProject()); }

// The plane window draws its network plan ("绘图") and writes it as DXF ("导出图形").
void TMainForm::routeGraphicsCommand(const QString& command) {
  // Only the plane window answers "绘图" and "导出图形" directly. Every other window, and any other
  // graphics command, goes through handleCommand.
  if (auto* plane = qobject_cast<Tpmainform*>(activeProject())) {
    if (command == "绘图") return plane->drawScreenMap();
    if (command == "导出图形") return plane->drawOutCadMap({});
  }
  routeToActive(command);
}

void TMainForm::routeToActive(const QString& command) {
  if (TQuaberForm* p = activeProjectOrWarn(command))
    if (!p->handleCommand(command)) noSuchCommand(p, command);
}

TQuaberForm* TMainForm::activeProjectOrWarn(const QString& command) {
  TQuaberForm* p = activeProject();
  if (!p) showinfo({QString("“%1”：没有打开的项目窗口，请先新建或打开项目。").arg(command)}, Qt::darkYellow);
  return p;
}

// Two distinct warnings: one when no project is open, and one when the active project has no such
// net command.
TnetAdjustForm* TMainForm::activeNetWindowOrWarn(const QString& command) {
  TQuaberForm* p = activeProjectOrWarn(command);
  if (!p) return nullptr;
  auto* net = qobject_cast<TnetAdjustForm*>(p);
  if (!net) noSuchCommand(p, command);
  return net;
}

void TMainForm::noSuchCommand(TQuaberForm* p, const QString& command) {
  showinfo({QString("当前窗口“%1”没有“%2”命令。").arg(p->windowTitle(), command)}, Qt::darkYellow);
}

// The project's own file folder wins. Otherwise the folder last picked in a dialog is used, which
// stays empty until one is remembered.
QString TMainForm::startFolder() const {
  if (TQuaberForm* p = activeProject(); p && !p->suggestedSaveName().isEmpty())
    return QFileInfo(p->suggestedSaveName()).absolutePath();
  return lastFolder_;
}

void TMainForm::rememberFolder(const QString& file) {
  if (!file.isEmpty()) lastFolder_ = QFileInfo(file).absolutePath();
}

TQuaberForm* TMainForm::addProjectWindow(TQuaberForm* form) {
  QMdiSubWindow* sub = mdi_->addSubWindow(form);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  // A window that closes with a file reports it, so the file moves to the top of the history.
  connect(form, &TQuaberForm::closedWithFile, this, [this](const QString& f) { childClosed(f); });
  // A window larger than the frame's free area fills it, so nothing of it is hidden (its pages
  // scroll where they are tall).
  const QSize wanted = form->size();
  // Activating the layout first makes the viewport size current before it is measured.
  if (layout()) layout()->activate();
  const QSize room = mdi_->viewport()->size();
  sub->show();
  // The difference is only known after show(). Example: a 900 × 700 form in an 8 × 30 frame gives
  // a 908 × 730 sub-window. In a 1000 × 600 viewport it is too tall, so it is maximized.
  const QSize frame = sub->size() - form->size();  // title bar and borders
  sub->resize(wanted + frame);
  // A viewport of 200 × 150 or smaller is treated as not yet laid out, and the window is then left
  // at its own size.
  if (room.width() > 200 && room.height() > 150 &&
      (sub->width() > room.width() || sub->height() > room.height()))
    sub->showMaximized();
  mdi_->setActiveSubWindow(sub);
  return form;
}

TQuaberForm* TMainForm::newProject(ProjectType type) {
  // lastIndex_ changes even when no factory exists, so "新建上次项目" will repeat the failing type.
  lastIndex_ = static_cast<int>(type);
  const auto it = factories().find(type);
  if (it == factories().end()) {
    showinfo({QString("“%1”的项目窗口尚未提供。")
                  .arg(QString::fromUtf8(projectTypeInfo(type).chooserCaption).remove('&'))},
             Qt::red, true);
    return nullptr;
  }
  // The frame itself is the AppServices every project window is given.
  TQuaberForm* form = addProjectWindow(it->second(*this));
  form->initialForm(QString());
  return form;
}

TQuaberForm* TMainForm::openAsType(const QString& fname, ProjectType type) {
  // A file already open is not opened twice: its window comes forward.
  const QFileInfo wanted(fname);
  // A match needs the same project type and the same file, either the file it saves to or the one
  // it was opened from. QFileInfo equality compares the paths. The same file opened as another
  // type gets a new window.
  for (TQuaberForm* p : projects())
    if (p->projectType() == type && ((!p->savingName.isEmpty() && QFileInfo(p->savingName) == wanted) ||
                                     (!p->openedFrom().isEmpty() && QFileInfo(p->openedFrom()) == wanted))) {
      mdi_->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(p->parentWidget()));
      showinfo({QString("“%1”已经打开。").arg(fname)});
      return p;
    }
  // The folder is remembered even when the open fails later.
  rememberFolder(fname);
  const auto it = factories().find(type);
  if (it == factories().end()) {
    showinfo({QString("“%1”的项目窗口尚未提供，无法打开：%2")
                  .arg(QString::fromUtf8(projectTypeInfo(type).chooserCaption).remove('&'), fname)},
             Qt::red, true);
    return nullptr;
  }
  TQuaberForm* form = addProjectWindow(it->second(*this));
  form->initialForm(fname);
  if (!form->opened()) {
    // Opening failed; the window reported why. An empty window of that type stays open only when
    // it was asked for, so close it.
    form->parentWidget()->close();
    return nullptr;
  }
  // Only successful opens enter the history, always as absolute paths.
  mngHistoryFiles(QFileInfo(fname).absoluteFilePath(), true);
  return form;
}

TQuaberForm* TMainForm::openProjectFile(const QString& fname) {
  // The type comes from the file name alone. openAsType reports types without a window.
  return openAsType(fname, projectTypeForFile(fname.toStdString()));
}

void TMainForm::showChooser() {
  // At most one chooser exists. Asking again brings the existing one forward.
  if (chooser_) {
    mdi_->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(chooser_->parentWidget()));
    return;
  }
  chooser_ = new TOrvikItems(lastIndex_, [](ProjectType t) { return hasProjectWindow(t); });
  connect(chooser_, &TOrvikItems::newProject, this, [this](int index) {
    if (newProject(static_cast<ProjectType>(index)) && chooser_) chooser_->parentWidget()->close();
  });
  connect(chooser_, &TOrvikItems::openProject, this, [this](int index) { openWithChooserIndex(index); });
  QMdiSubWindow* sub = mdi_->addSubWindow(chooser_, Qt::Dialog);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->show();
  chooser_->setFocus();
}

QString TMainForm::openFilter(ProjectType first) {
  // Every project type's files, the chosen type's entry first; the file's extension decides.
  auto patterns = [](const ProjectTypeInfo& info) {
    QStringList p;
    for (const char* e : info.extensions) p << "*." + QString(e).toLower() << "*." + QString(e);
    return p;
  };
  QStringList all, entries;
  for (int i = 0; i < kProjectTypeCount; ++i) {
    const ProjectTypeInfo& info = projectTypeInfo(i);
    // Types without file extensions get no entry.
    if (info.extensions.empty()) continue;
    all << patterns(info);
    const QString entry = QString::fromUtf8(info.titlePrefix) + "项目 (" + patterns(info).join(' ') + ")";
    if (info.type == first)
      entries.prepend(entry);
    else
      entries << entry;
  }
  // The all-types entry is put in front, so the chosen type's entry ends up second, followed by
  // the other types, text files and all files.
  entries.prepend("Orvik项目 (" + all.join(' ') + ")");
  entries << "文本文件 (*.txt *.TXT)"
          << "所有文件 (*)";
  return entries.join(";;");
}

void TMainForm::openWithChooserIndex(int index) {
  lastIndex_ = index;
  const QString f = askOpenFileName(kOpenAnyDialogTitle, openFilter(static_cast<ProjectType>(index)));
  if (f.isEmpty()) return;
  // Cancelling the dialog leaves the chooser open, and so does a failed open.
  if (openProjectFile(f) && chooser_) chooser_->parentWidget()->close();
}

void TMainForm::childClosed(const QString& fname) {
  // A window that was saved or opened from a file returns to the top of the history on close.
  if (!fname.isEmpty()) mngHistoryFiles(QFileInfo(fname).absoluteFilePath(), true);
  // The closing window is still in the list; with no other project left, the chooser comes back.
  QTimer::singleShot(0, this, [this] {
    if (projects().isEmpty() && !chooser_ && !isHidden()) showChooser();
  });
}

void TMainForm::saveActive(bool as) {
  TQuaberForm* p = activeProject();
  if (!p) return;
  // A plain save writes directly only when the project was saved before under a name. Otherwise it
  // falls back to Save As.
  if (!as && p->contentSaved && !p->savingName.isEmpty()) {
    p->saveContent(p->savingName);
  } else {
    p->saveContentAs();
  }
  // The history is updated only if the project reports itself saved afterwards. A cancelled Save
  // As adds nothing.
  if (p->contentSaved && !p->savingName.isEmpty())
    mngHistoryFiles(QFileInfo(p->savingName).absoluteFilePath(), true);
}

// ---------------------------------------------------------------------------------------------
// Services for the project windows

QString TMainForm::askSaveFileName(const QString& ext, const QString& title) {
  const QString filter = qtFilter(kSaveDialogFilter);
  // A set provider replaces the dialog completely. It gets only the title and filter, not the
  // suggested name or extension.
  if (saveFileProvider) return saveFileProvider(title, filter);
  // The dialog starts at the project's own file (or the one beside its text), or in the folder
  // last used.
  const TQuaberForm* p = activeProject();
  const QString suggested = p ? p->suggestedSaveName() : QString();
  QFileDialog dlg(this, title, suggested.isEmpty() ? startFolder() : suggested, filter);
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  // The project window asks before replacing, about the file it really writes.
  dlg.setOption(QFileDialog::DontConfirmOverwrite);
  dlg.setDefaultSuffix(ext);
  // Every filter naming "*.ext" is selected in turn, so the last matching one stays selected.
  for (const QString& f : filter.split(";;"))
    if (f.contains("*." + ext, Qt::CaseInsensitive)) dlg.selectNameFilter(f);
  return dlg.exec() == QDialog::Accepted ? dlg.selectedFiles().value(0) : QString();
}

QString TMainForm::askOpenFileName(const QString& title, const QString& filter) {
  if (openFileProvider) return openFileProvider(title, filter);
  const QString f = QFileDialog::getOpenFileName(this, title, startFolder(), filter);
  // A cancelled dialog returns an empty name, which rememberFolder ignores.
  rememberFolder(f);
  return f;
}

QString TMainForm::askExportFileName(const QString& title, const QString& filter, const QString& ext,
                                     const QString& suggested) {
  if (saveFileProvider) return saveFileProvider(title, filter);
  // Unlike askSaveFileName, the dialog keeps its own overwrite confirmation here.
  QFileDialog dlg(this, title, suggested.isEmpty() ? startFolder() : suggested, filter);
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setDefaultSuffix(ext);
  const QString f = dlg.exec() == QDialog::Accepted ? dlg.selectedFiles().value(0) : QString();
  rememberFolder(f);
  return f;
}

int TMainForm::askYesNoCancel(const QString& text) {
  // The provider's int is taken as a QMessageBox button value. askYesNo counts only Yes as yes.
  if (questionProvider) return questionProvider(text);
  return QMessageBox::question(this, windowTitle(), text,
                               QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
}

bool TMainForm::askYesNo(const QString& text) {
  if (questionProvider) return questionProvider(text) == QMessageBox::Yes;
  return QMessageBox::question(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

void TMainForm::showinfo(const QStringList& lines, const QColor& colour, bool alarm) {
  pane_->showinfo(lines, colour, alarm);
}

// The table commands act on the last table view registered here.
void TMainForm::registerCurrentTable(TableView* view) { currentTable_ = view; }

// Listed files are deleted when the frame closes, if they still exist then.
void TMainForm::addTempFile(const QString& path) { tempFiles_ << path; }

// ---------------------------------------------------------------------------------------------
// Closing and dropped files

void TMainForm::closeEvent(QCloseEvent* e) {
  for (TQuaberForm* p : projects()) {
    // Each project is brought forward before it asks, so the user sees which window's question it
    // is.
    mdi_->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(p->parentWidget()));
    // One refusal cancels the whole close. Projects that already passed keep their saved marks.
    if (!p->chkSave()) {
      e->ignore();
      return;
    }
    // Marked saved and unmodified after passing chkSave, so later checks of that project find
    // nothing to save.
    p->contentSaved = true;
    p->setModified(false);
  }
  // The history reaches the disk only here, when the frame closes with recording on.
  if (options_.recordHistFile) recent_.save(historyFilePath().toStdString(), options_.historyFileSum);
  for (const QString& f : tempFiles_)
    if (QFileInfo::exists(f)) QFile::remove(f);
  tempFiles_.clear();
  e->accept();
}

void TMainForm::dragEnterEvent(QDragEnterEvent* e) {
  // Anything carrying URLs is accepted. dropEvent then skips the ones that are not local files.
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* e) {
  for (const QUrl& u : e->mimeData()->urls())
    if (u.isLocalFile()) openProjectFile(u.toLocalFile());
  // More than one sub-window means at least one project sits beside the chooser, so the chooser is
  // closed.
  if (mdi_->subWindowList().size() > 1 && chooser_) chooser_->parentWidget()->close();
  e->acceptProposedAction();
}

// ---------------------------------------------------------------------------------------------
// Table commands

Table* TMainForm::currentTableOrWarn() {
  if (currentTable_) return &currentTable_->table();
  showinfo({"没有当前表格：请先单击要操作的表格。"}, Qt::darkYellow);
  return nullptr;
}

void TMainForm::tableOpen() {
  Table* t = currentTableOrWarn();
  if (!t) return;
  const QString f = askOpenFileName("打开表格", "表格文件 (*.json *.tbl);;所有文件 (*)");
  if (f.isEmpty()) return;
  try {
    // Load messages are shown as warnings and a thrown error as an alarm. The view is reloaded in
    // both cases, so it shows whatever the table holds afterwards.
    const TableLoadReport r = t->loadFromFile(f.toStdString());
    for (const std::string& m : r.messages()) showinfo({qs(m)}, Qt::darkYellow);
  } catch (const std::exception& ex) {
    showinfo({qs(ex.what())}, Qt::red, true);
  }
  currentTable_->tableModel()->reload();
}

void TMainForm::tableSave() {
  Table* t = currentTableOrWarn();
  if (!t) return;
  const QString f =
      askExportFileName("保存表格", "表格文件 (*.json)", "json", suggestedExportName(*t, "json"));
  if (f.isEmpty()) return;
  try {
    t->saveToFile(f.toStdString());
    showinfo({"表格已保存到:" + f});
  } catch (const std::exception& ex) {
    showinfo({qs(ex.what())}, Qt::red, true);
  }
}

void TMainForm::tableClear() {
  if (Table* t = currentTableOrWarn()) {
    t->clear();
    currentTable_->tableModel()->reload();
  }
}

void TMainForm::tableRebuild() {
  if (Table* t = currentTableOrWarn()) {
    // Rebuilding differs from clearing only in also dropping the table's filter.
    t->clear();
    t->clearFilter();
    currentTable_->tableModel()->reload();
  }
}

void TMainForm::tableToClipboard() {
  Table* t = currentTableOrWarn();
  if (!t) return;
  // The column separator comes from the options, not a fixed tab.
  const std::string text = tableToText(*t, tableInfo(*t), options_.outTextSpaceStr);
  QGuiApplication::clipboard()->setText(qs(text));
}

void TMainForm::tableFromClipboard() {
  Table* t = currentTableOrWarn();
  if (!t) return;
  const QString text = QGuiApplication::clipboard()->text();
  if (text.isEmpty()) return;
  const TextImportResult r =
      textToTable(*t, tableInfo(*t).fieldnames, text.toStdString(), options_.dbgridOverWrite);
  currentTable_->tableModel()->reload();
  if (r.ok) showinfo({QString("剪贴板中导入：新增%1行，修改%2行").arg(r.appended).arg(r.updated)});
}

namespace {
// The coordinate fields of a table: x, y and, when present, a height.
std::vector<int> coordinateFields(const Table& t) {
  std::vector<int> out;
  for (const char* n : {"x", "y"})
    if (t.fieldIndex(n) >= 0) out.push_back(t.fieldIndex(n));
  if (out.size() == 2)
    for (const char* n : {"h", "z"})
      if (t.fieldIndex(n) >= 0) {
        out.push_back(t.fieldIndex(n));
        break;
      }
  return out;
}
}  // namespace

void TMainForm::copyCoordinates() {
  Table* t = currentTableOrWarn();
  if (!t) return;
  const auto row = currentTable_->selectedRow();
  const auto fields = coordinateFields(*t);
  if (!row || fields.size() < 2) return;
  QStringList values;
  for (int f : fields) values << qs(t->asText(*row, f));
  // The values of the selected row are joined with tabs, in the order x, y, then the height.
  QGuiApplication::clipboard()->setText(values.join('\t'));
}

void TMainForm::pasteCoordinates() {
  Table* t = currentTableOrWarn();
  if (!t) return;
  const auto row = currentTable_->selectedRow();
  const auto fields = coordinateFields(*t);
  if (!row || fields.size() < 2) return;
  // Values go into the fields in order. "100 200" pasted onto x, y, h sets only x and y, and extra
  // values are ignored.
  const auto values = splitImportLine(QGuiApplication::clipboard()->text().trimmed().toStdString());
  for (std::size_t i = 0; i < fields.size() && i < values.size(); ++i) t->setText(*row, fields[i], values[i]);
  currentTable_->tableModel()->reload();
}

void TMainForm::rewriteClipboard(QChar from, QChar to) {
  QString text = QGuiApplication::clipboard()->text();
  // Every occurrence is replaced. An empty clipboard is written back as empty text.
  QGuiApplication::clipboard()->setText(text.replace(from, to));
}

QString TMainForm::suggestedExportName(const Table& t, const QString& ext) const {
  // Beside the project, named after it and the table.
  const TQuaberForm* p = activeProject();
  const QString folder = startFolder();
  const QString project = p ? p->suggestedSaveName() : QString();
  // Example: for project "net.htr" the name is "net-" followed by the table's sheet name and the
  // extension. With no project file it is just the sheet name.
  const QString base = project.isEmpty() ? QString() : QFileInfo(project).completeBaseName() + "-";
  const QString name = base + qs(sheetNameOf(t.title())) + "." + ext;
  return folder.isEmpty() ? name : QDir(folder).filePath(name);
}

void TMainForm::exportExcel() {
  Table* t = currentTableOrWarn();
  if (!t) return;
  const QString f =
      askExportFileName("导出到Excel", "Excel文件 (*.xlsx)", "xlsx", suggestedExportName(*t, "xlsx"));
  if (f.isEmpty()) return;
  std::string error;
  // On failure the library fills error, which is shown as an alarm. Nothing is opened then.
  if (!exportTableToXlsx(*t, f.toStdString(), &error)) {
    showinfo({"导出到Excel失败：" + qs(error)}, Qt::red, true);
    return;
  }
  showinfo({"表格已导出到:" + f});
  openWritten(f);
}

void TMainForm::exportWord() {
  Table* t = currentTableOrWarn();
  if (!t) return;
  // With this option every Word export first asks for an existing document, and the table is sent
  // into that one. Cancelling exports nothing.
  if (options_.out2ExistsFile) {
    const QString existing = askOpenFileName("选择已有的Word文档", "Word文档 (*.docx)");
    if (existing.isEmpty()) return;
    docx_->setExistingFile(existing.toStdString());
  }
  std::string error;
  if (!docx_->sendTable(*t, &error)) {
    showinfo({"导出到Word失败：" + qs(error)}, Qt::red, true);
    return;
  }
  const QString target = qs(docx_->target());
  showinfo({"表格已导出到:" + target});
  openWritten(target);
}

void TMainForm::openWritten(const QString& path) {
  // A missing stored option counts as true, so exported files open unless the user turned this
  // off.
  if (openExternally && store_.readBool(kAppOptionsKey, kOpenExportedName).value_or(true))
    openExternally(path);
}

}  // namespace orvik::gui
