/*
 * Builds the options dialog as five tabs of controls over the application settings record. The
 * constructor fills the controls from the stored record through toControls, and fromControls reads
 * them back into a fresh record. apply stores that record together with the update address and the
 * open-exported flag, flushes the store, reloads the record and hands the reloaded copy to the
 * applied callback. restoreDefaults only resets the controls and stores nothing until apply. The
 * line colour is kept in colour_ as a packed integer, apart from any control.
 */
#include "gui/options_form.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace orvik::gui {

namespace {
// These helpers create unparented controls; each becomes owned by the dialog once a layout adds
// it.
QSpinBox* spin(int lo, int hi) {
  auto* s = new QSpinBox;
  s->setRange(lo, hi);
  return s;
}
QDoubleSpinBox* dspin(double lo, double hi, int decimals) {
  auto* s = new QDoubleSpinBox;
  s->setRange(lo, hi);
  s->setDecimals(decimals);
  return s;
}
QComboBox* combo(const QStringList& items) {
  auto* c = new QComboBox;
  c->addItems(items);
  return c;
}
}  // namespace

// The integer keeps red in the low byte, green in the next and blue in bits 16 to 23: 0x0000FF
// gives (255,0,0) and 0xFF0000 gives (0,0,255). toBgr packs the same way, so the pair round-trips
// any colour, dropping alpha.
QColor fromBgr(int bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }
int toBgr(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

QString colourButtonStyle(const QColor& c) {
  // The caption stays readable on any colour: white on dark, black on light.
  const QColor text = c.lightnessF() < 0.5 ? Qt::white : Qt::black;
  return QString("background-color:%1; color:%2").arg(c.name(), text.name());
}

namespace {}  // namespace

ToptionsFrm::ToptionsFrm(SettingsStore& store, std::function<void(const TappOptions&)> applied,
                         QWidget* parent)
    : QDialog(parent), store_(store), applied_(std::move(applied)) {
  setObjectName("ToptionsFrm");
  setWindowTitle("选项");
  // The dialog deletes itself when closed, so a plain pointer to it dangles after close.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* tabs = new QTabWidget(this);
  tabs->setObjectName("pages");

  // 常规
  auto* general = new QWidget;
  auto* g = new QFormLayout(general);
  restartMsOffice_ = new QCheckBox("每次输出文档或表格时新建Word/Excel文件");
  restartAutoCAD_ = new QCheckBox("每次绘图时重新启动CAD");
  out2ExistsFile_ = new QCheckBox("数据报告添加到已有文档");
  wordSpeedUp_ = new QCheckBox("输出报告时一次写完整个文档");
  recordHistFile_ = new QCheckBox("记录最近打开的项目");
  // The range clamps the number of recent projects this dialog can store to 1..99.
  historyFileSum_ = spin(1, 99);
  // fromControls stores the combo index itself, so reordering these items changes the meaning of
  // values already stored.
  autoCadOutType_ = combo({"AutoCAD绘图环境", "DXF文件"});
  infoPos_ = combo({"底部", "左侧", "右侧"});
  openExported_ = new QCheckBox("导出文件后用系统默认程序打开");
  g->addRow(openExported_);
  g->addRow(restartMsOffice_);
  g->addRow(out2ExistsFile_);
  g->addRow(wordSpeedUp_);
  g->addRow(restartAutoCAD_);
  g->addRow("绘图输出到:", autoCadOutType_);
  g->addRow("信息窗口位置:", infoPos_);
  g->addRow(recordHistFile_);
  g->addRow("最近项目个数:", historyFileSum_);
  tabs->addTab(general, "常规");

  // 小数位: kept and stored; no computation reads it, so the group is shown disabled.
  auto* decimals = new QWidget;
  auto* dl = new QVBoxLayout(decimals);
  auto* group = new QGroupBox("输出小数位数");
  group->setEnabled(false);
  auto* d = new QFormLayout(group);
  coorDec_ = spin(0, 12);
  distDec_ = spin(0, 12);
  azimDec_ = spin(0, 12);
  distVDec_ = spin(0, 12);
  distErrDec_ = spin(0, 12);
  d->addRow("坐标(m):", coorDec_);
  d->addRow("距离(m):", distDec_);
  d->addRow("方位角(d.mmssss):", azimDec_);
  d->addRow("距离改正数(mm):", distVDec_);
  d->addRow("距离误差(mm,\"):", distErrDec_);
  dl->addWidget(group);
  auto* why = new QLabel(
      "这些小数位数只作保存，不参与计算。表格与导出的小数位由各列的显示格式决定，导出时数值保持全部精度。");
  why->setObjectName("decimalsNote");
  why->setWordWrap(true);
  dl->addWidget(why);
  dl->addStretch();
  tabs->addTab(decimals, "小数位");

  // 图形
  auto* graphics = new QWidget;
  auto* gr = new QFormLayout(graphics);
  // A loaded value outside 0.1..100 is clamped by the spin box, and that clamped value is what
  // apply writes back.
  pointNameFontHeight_ = dspin(0.1, 100, 2);
  pointHeight_ = dspin(0.1, 100, 2);
  lineType_ = combo({"实线", "虚线", "点线", "点划线", "双点划线"});
  // Only the index into this list is stored, not the width: index 0 is 0.1mm and index 13 is
  // 3.0mm.
  lineWidth_ = combo({"0.1mm", "0.2mm", "0.3mm", "0.4mm", "0.5mm", "0.6mm", "0.7mm", "0.8mm", "0.9mm",
                      "1.0mm", "1.2mm", "1.5mm", "2.0mm", "3.0mm"});
  mapScale_ = dspin(1, 500, 1);
  colourButton_ = new QPushButton("颜色...");
  txtImgAppend_ = new QCheckBox("文本图形输出添加到已有文件");
  closeNotNotify_ = new QCheckBox("关闭图形窗口时不提示保存");
  // A cancelled colour dialog returns an invalid colour, which leaves colour_ and the button style
  // unchanged.
  connect(colourButton_, &QPushButton::clicked, this, [this] {
    const QColor c = QColorDialog::getColor(fromBgr(colour_), this, "控制点连线颜色");
    if (c.isValid()) {
      colour_ = toBgr(c);
      colourButton_->setStyleSheet(colourButtonStyle(c));
    }
  });
  gr->addRow("点名字高(mm):", pointNameFontHeight_);
  gr->addRow("控制点符号大小(mm):", pointHeight_);
  gr->addRow("屏幕线型:", lineType_);
  gr->addRow("屏幕线宽:", lineWidth_);
  gr->addRow("控制点连线颜色:", colourButton_);
  gr->addRow("屏幕图缩放步长(%):", mapScale_);
  gr->addRow(txtImgAppend_);
  gr->addRow(closeNotNotify_);
  tabs->addTab(graphics, "图形");

  // 表格
  auto* tables = new QWidget;
  auto* t = new QFormLayout(tables);
  dbgridOverWrite_ = new QCheckBox("覆盖(关键字段)相同数据");
  // Index 4 (其它) takes the separator from the free text box; indices 0 to 3 map through
  // separatorOfChoice.
  separator_ = combo({"，（逗号）", " （空格）", "制表符", "：（冒号）", "其它"});
  otherSeparator_ = new QLineEdit;
  otherSeparator_->setMaxLength(255);
  // The text box is usable only while 其它 is chosen. toControls also sets this directly, because
  // setting an unchanged index emits no signal.
  connect(separator_, &QComboBox::currentIndexChanged, this,
          [this](int i) { otherSeparator_->setEnabled(i == 4); });
  t->addRow(dbgridOverWrite_);
  t->addRow("导出文本的分隔符:", separator_);
  t->addRow("其它分隔符:", otherSeparator_);
  tabs->addTab(tables, "表格");

  // 更新
  auto* update = new QWidget;
  auto* u = new QFormLayout(update);
  autochkUpdate_ = new QCheckBox("启动时检查新版本");
  updateUrl_ = new QLineEdit;
  updateUrl_->setPlaceholderText("版本页面地址（为空时不检查）");
  u->addRow(autochkUpdate_);
  u->addRow("版本页面:", updateUrl_);
  tabs->addTab(update, "更新");

  // The & marks the following letter as the Alt shortcut.
  auto* applyButton = new QPushButton("应用&A");
  auto* defaultsButton = new QPushButton("默认值&D");
  auto* closeButton = new QPushButton("关闭&C");
  applyButton->setObjectName("applyButton");
  defaultsButton->setObjectName("defaultsButton");
  closeButton->setObjectName("closeButton");
  connect(applyButton, &QPushButton::clicked, this, &ToptionsFrm::apply);
  connect(defaultsButton, &QPushButton::clicked, this, &ToptionsFrm::restoreDefaults);
  connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(applyButton);
  buttons->addWidget(defaultsButton);
  buttons->addWidget(closeButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs);
  layout->addLayout(buttons);

  // The update address and the open-exported flag are kept outside TappOptions and read
  // separately, as empty and true when absent.
  TappOptions o;
  loadAppOptions(store_, o);
  toControls(o);
  updateUrl_->setText(
      QString::fromStdString(store_.readString(kAppOptionsKey, kUpdateAddressName).value_or("")));
  openExported_->setChecked(store_.readBool(kAppOptionsKey, kOpenExportedName).value_or(true));
}

TappOptions ToptionsFrm::fromControls() const {
  TappOptions o;
  o.restartMsOffice = restartMsOffice_->isChecked();
  o.restartAutoCAD = restartAutoCAD_->isChecked();
  o.out2ExistsFile = out2ExistsFile_->isChecked();
  o.wordSpeedUp = wordSpeedUp_->isChecked();
  o.coorDecNum = coorDec_->value();
  o.distDecNum = distDec_->value();
  o.azimDecNum = azimDec_->value();
  o.distVDecNum = distVDec_->value();
  o.distErrDecNum = distErrDec_->value();
  o.AutoCadOutType = autoCadOutType_->currentIndex();
  o.infoRicheditPos = infoPos_->currentIndex();
  o.historyFileSum = historyFileSum_->value();
  o.recordHistFile = recordHistFile_->isChecked();
  o.pointNameFontHeight = pointNameFontHeight_->value();
  o.pointHeight = pointHeight_->value();
  o.TxtImgAppend2ExistsFile = txtImgAppend_->isChecked();
  o.closeNotNotify = closeNotNotify_->isChecked();
  o.ScrLineType = lineType_->currentIndex();
  o.ScrLineWidth = lineWidth_->currentIndex();
  o.pointLineColor = colour_;
  o.ScrMapScale = mapScale_->value();
  o.dbgridOverWrite = dbgridOverWrite_->isChecked();
  // Choice 4 takes the typed text as it stands, even when it is empty.
  o.outTextSpaceStr = separator_->currentIndex() < 4 ? separatorOfChoice(separator_->currentIndex())
                                                     : otherSeparator_->text().toStdString();
  o.autochkUpdate = autochkUpdate_->isChecked();
  return o;
}

void ToptionsFrm::toControls(const TappOptions& o) {
  restartMsOffice_->setChecked(o.restartMsOffice);
  restartAutoCAD_->setChecked(o.restartAutoCAD);
  out2ExistsFile_->setChecked(o.out2ExistsFile);
  wordSpeedUp_->setChecked(o.wordSpeedUp);
  coorDec_->setValue(o.coorDecNum);
  distDec_->setValue(o.distDecNum);
  azimDec_->setValue(o.azimDecNum);
  distVDec_->setValue(o.distVDecNum);
  distErrDec_->setValue(o.distErrDecNum);
  autoCadOutType_->setCurrentIndex(o.AutoCadOutType);
  infoPos_->setCurrentIndex(o.infoRicheditPos);
  historyFileSum_->setValue(o.historyFileSum);
  recordHistFile_->setChecked(o.recordHistFile);
  pointNameFontHeight_->setValue(o.pointNameFontHeight);
  pointHeight_->setValue(o.pointHeight);
  txtImgAppend_->setChecked(o.TxtImgAppend2ExistsFile);
  closeNotNotify_->setChecked(o.closeNotNotify);
  lineType_->setCurrentIndex(o.ScrLineType);
  lineWidth_->setCurrentIndex(o.ScrLineWidth);
  colour_ = o.pointLineColor;
  colourButton_->setStyleSheet(colourButtonStyle(fromBgr(colour_)));
  mapScale_->setValue(o.ScrMapScale);
  dbgridOverWrite_->setChecked(o.dbgridOverWrite);
  // A negative choice means the stored separator matches none of the four fixed ones, so it is
  // shown under 其它 with its text in the box.
  const int choice = separatorChoice(o.outTextSpaceStr);
  separator_->setCurrentIndex(choice < 0 ? 4 : choice);
  otherSeparator_->setText(choice < 0 ? QString::fromStdString(o.outTextSpaceStr) : QString());
  otherSeparator_->setEnabled(choice < 0);
  autochkUpdate_->setChecked(o.autochkUpdate);
}

// The callback gets the record read back from the flushed store rather than the controls' values,
// so it sees what a later start-up would load.
void ToptionsFrm::apply() {
  saveAppOptions(store_, fromControls());
  store_.writeString(kAppOptionsKey, kUpdateAddressName, updateAddress().toStdString());
  store_.writeBool(kAppOptionsKey, kOpenExportedName, openExported());
  store_.flush();
  TappOptions back;
  loadAppOptions(store_, back);
  if (applied_) applied_(back);
}

void ToptionsFrm::restoreDefaults() {
  // Only the controls change: the update address field keeps its text, and nothing reaches the
  // store until apply.
  toControls(TappOptions{});
  openExported_->setChecked(true);
}

}  // namespace orvik::gui
