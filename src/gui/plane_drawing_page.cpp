// The plane window's page "图表&R": the plan in a text-graphics window ("屏幕图形"), the plan as a
// DXF drawing ("C&AD网图") and the batch report ("输出"). The core builds all three; the page
// keeps its choices in the window's options.
#include <algorithm>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "graphics/dxf_export.h"
#include "gui/form_helpers.h"
#include "gui/options_form.h"
#include "gui/plane_form.h"
#include "gui/progress_dialog.h"
#include "gui/quabermap_form.h"
#include "projects/plane/network_drawing.h"
#include "projects/plane/window_adjust.h"

namespace orvik::gui {

namespace {

// A check box bound to a Boolean option of the window.
QCheckBox* optionBox(const QString& caption, bool& option) {
  // The box writes into option through a reference captured by the lambda, so the option must
  // outlive the box. Here every option is a field of the window's project options.
  auto* box = new QCheckBox(caption);
  box->setChecked(option);
  // The box itself is the connection's context, so the connection ends when the box is destroyed.
  QObject::connect(box, &QCheckBox::toggled, box, [&option](bool on) { option = on; });
  return box;
}

template <class Spin, class T>
Spin* optionSpin(T& option, T low, T high) {
  auto* spin = new Spin;
  // The range is set before the value so the value is not clamped to the box's default range. On a
  // QSpinBox, whose default range is 0 to 99, a stored 150 would otherwise become 99.
  spin->setRange(low, high);
  spin->setValue(option);
  // qOverload<T> selects the valueChanged signal that carries T.
  QObject::connect(spin, qOverload<T>(&Spin::valueChanged), spin, [&option](T v) { option = v; });
  return spin;
}

// A sample of "屏幕绘图参数": its caption in the colour (and size) it stands for.
QPushButton* sampleButton(const QString& caption, const char* name) {
  auto* b = new QPushButton(caption);
  b->setObjectName(name);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// The size is shown within a readable range; the spin box beside holds the exact value.
void showSample(QPushButton* b, int colour, int pointSize = 0) {
  // A pointSize of 0 adds no size, which is how the line sample is drawn. Sizes are clamped, so
  // 200 shows at 20pt and 4 shows at 9pt.
  b->setStyleSheet(
      QString("color:%1;%2")
          .arg(fromBgr(colour).name(),
               pointSize > 0 ? QString(" font-size:%1pt;").arg(std::clamp(pointSize, 9, 20)) : QString()));
}

}  // namespace

QWidget* Tpmainform::buildDrawingPage() {
  PlaneOptions& o = project_.options;
  auto* page = new QWidget;
  page->setObjectName("drawingPage");
  auto* layout = new QHBoxLayout(page);

  auto* screen = new QGroupBox("屏幕绘图参数");
  auto* sl = new QGridLayout(screen);
  sl->addWidget(optionBox("点名", o.scnDrwPntName), 0, 0);
  auto* nameSize = optionSpin<QSpinBox>(o.scnpntNameSize, 1, 200);
  sl->addWidget(nameSize, 0, 1);
  sl->addWidget(optionBox("点位符号", o.scnDrwPntPos), 1, 0);
  auto* symbolSize = optionSpin<QSpinBox>(o.scnpntSize, 1, 200);
  sl->addWidget(symbolSize, 1, 1);
  sl->addWidget(optionBox("连线", o.scnDrwLine), 2, 0);
  sl->addWidget(optionBox("点位误差椭圆", o.scnDrwPntErr), 3, 0);
  sl->addWidget(optionBox("观测值类型", o.scnDrwDataType), 4, 0);
  // The samples: a click opens the font or colour dialog; what is chosen is kept in the options.
  auto* nameSample = sampleButton("控制点", "nameSample");
  auto* knownSample = sampleButton("已知点", "knownSample");
  auto* symbolSample = sampleButton("△○", "symbolSample");
  auto* lineSample = sampleButton("───", "lineSample");
  // The buttons are captured by value and the options by reference, so each call redraws from the
  // current option values. It runs once now and again on every size change and after every sample
  // click.
  auto showSamples = [&o, nameSample, knownSample, symbolSample, lineSample] {
    showSample(nameSample, o.scnpntNameColor, o.scnpntNameSize);
    showSample(knownSample, o.scnKnownPntColor, o.scnpntNameSize);
    showSample(symbolSample, o.scnpntColor, o.scnpntSize);
    showSample(lineSample, o.scnLineColor);
  };
  showSamples();
  // Cancelling the colour dialog gives an invalid colour. The stored colour is then left unchanged
  // and the lambda returns false.
  auto pickColour = [this](int& colour, const QString& title) {
    const QColor c = QColorDialog::getColor(fromBgr(colour), this, title);
    if (c.isValid()) colour = toBgr(c);
    return c.isValid();
  };
  auto pickSize = [this](QSpinBox* size, const QString& title) {
    bool ok = false;
    // The font dialog opens with the window's font family at the spin box's size. Only the chosen
    // point size is kept. A font with no point size, such as one sized in pixels, is ignored.
    const QFont f = QFontDialog::getFont(&ok, QFont(font().family(), size->value()), this, title);
    // setValue emits valueChanged, which updates the option through optionSpin and redraws the
    // samples.
    if (ok && f.pointSize() > 0) size->setValue(f.pointSize());
    return ok;
  };
  connect(nameSize, &QSpinBox::valueChanged, this, showSamples);
  connect(symbolSize, &QSpinBox::valueChanged, this, showSamples);
  // "控制点" and "△○" ask for the size first, then the colour; the other two for the colour.
  struct Sample {
    QPushButton* button;
    QSpinBox* size;
    int* colour;
  };
  for (const Sample& sample :
       {Sample{nameSample, nameSize, &o.scnpntNameColor}, Sample{knownSample, nullptr, &o.scnKnownPntColor},
        Sample{symbolSample, symbolSize, &o.scnpntColor}, Sample{lineSample, nullptr, &o.scnLineColor}})
    connect(sample.button, &QPushButton::clicked, this, [sample, pickSize, pickColour, showSamples] {
      const QString title = sample.button->text();
      // If the size dialog is cancelled, no colour is asked for. The known-point and line samples
      // have no size box, so a click on them goes straight to the colour dialog.
      if (!sample.size || pickSize(sample.size, title)) pickColour(*sample.colour, title);
      showSamples();
    });
  auto* samples = new QGridLayout;
  samples->addWidget(nameSample, 0, 0);
  samples->addWidget(knownSample, 0, 1);
  samples->addWidget(symbolSample, 1, 0);
  samples->addWidget(lineSample, 1, 1);
  sl->addLayout(samples, 5, 0, 1, 2);
  auto* screenButton = button("屏幕图形", "drawScreenMap");
  connect(screenButton, &QPushButton::clicked, this, [this] { drawScreenMap(); });
  sl->addWidget(screenButton, 6, 0, 1, 2);
  sl->setRowStretch(7, 1);
  layout->addWidget(screen);

  auto* cad = new QGroupBox("C&AD网图");
  auto* cl = new QGridLayout(cad);
  cl->addWidget(optionBox("点名,字高:", o.cadPntName), 0, 0);
  cl->addWidget(optionSpin<QSpinBox>(o.cadFontHeightOfPoint, 1, 1000), 0, 1);
  cl->addWidget(optionBox("点与线,点尺寸:", o.cadPointAndLine), 1, 0);
  cl->addWidget(optionSpin<QSpinBox>(o.cadPointSize, 1, 1000), 1, 1);
  cl->addWidget(optionBox("重新计算近似坐标", o.cadRecalProxiateCoord), 2, 0, 1, 2);
  cl->addWidget(optionBox("注方向观测值,字高：", o.cadValueOfAngle), 3, 0);
  cl->addWidget(optionSpin<QSpinBox>(o.cadFontHeightOfAngle, 1, 1000), 3, 1);
  cl->addWidget(optionBox("注距离观测值", o.cadValueOfDist), 4, 0, 1, 2);
  cl->addWidget(new QLabel("a="), 5, 0, Qt::AlignRight);
  cl->addWidget(optionSpin<QSpinBox>(o.cadValueOfA, 1, 1000), 5, 1);
  cl->addWidget(new QLabel("b="), 6, 0, Qt::AlignRight);
  auto* b = optionSpin<QDoubleSpinBox>(o.cadValueOfB, 0.1, 1000.0);
  cl->addWidget(b, 6, 1);
  auto* cadButton = button("C&AD网图", "drawOutCadMap");
  connect(cadButton, &QPushButton::clicked, this, [this] { writeCadMap(); });
  cl->addWidget(cadButton, 7, 0, 1, 2);
  cl->setRowStretch(8, 1);
  layout->addWidget(cad);

  auto* report = new QGroupBox("批量报表");
  auto* rl = new QGridLayout(report);
  // The check boxes start from the parts stored in the options.
  BatchReportRequest chosen = batchReportRequestOf(o);
  reportParts_.clear();
  for (int k = 0; k < kReportPartCount; ++k) {
    auto* box = new QCheckBox(reportPartCaption(ReportPart(k)));
    box->setChecked(chosen.parts[std::size_t(k)]);
    // Each toggle reads the request from the options again and changes only part k. The other
    // parts' stored choices are kept.
    connect(box, &QCheckBox::toggled, this, [this, k](bool on) {
      BatchReportRequest r = batchReportRequestOf(project_.options);
      r.parts[std::size_t(k)] = on;
      storeBatchReportParts(r, project_.options);
    });
    reportParts_.push_back(box);
    // Parts fill columns of six, so k = 7 lands in row 1, column 1.
    rl->addWidget(box, k % 6, k / 6);
  }
  auto* all = new QCheckBox("全选");
  all->setObjectName("selectAll");
  connect(all, &QCheckBox::toggled, this, [this](bool on) {
    // Each box's own toggled handler stores its part, so "全选" sets or clears every part in the
    // options. The "全选" box is placed in row 6, below the six rows of parts.
    for (QCheckBox* box : reportParts_) box->setChecked(on);
  });
  rl->addWidget(all, 6, 0);
  rl->addWidget(new QLabel("输出到"), 7, 0);
  reportTarget_ = new QComboBox;
  reportTarget_->setObjectName("reportTarget");
  reportTarget_->addItems({"Ms Word", "Ms Excel"});
  // Only a stored value of 1 selects "Ms Excel"; any other value shows "Ms Word". After that the
  // combo index is stored as it is.
  reportTarget_->setCurrentIndex(o.MsOfficeServer == 1 ? 1 : 0);
  connect(reportTarget_, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this](int i) { project_.options.MsOfficeServer = i; });
  rl->addWidget(reportTarget_, 7, 1);
  auto* out = button("输出", "OutReport");
  connect(out, &QPushButton::clicked, this, [this] { OutReport(); });
  rl->addWidget(out, 8, 0, 1, 2);
  rl->setRowStretch(9, 1);
  layout->addWidget(report);
  layout->addStretch(1);
  return page;
}

TQuaberForm* Tpmainform::showScreenMap() {
  // The table edits are copied into the project before anything is computed from it.
  syncToProject();
  // Missing approximate coordinates are computed first. The tables are then reloaded so the new
  // coordinates are shown.
  if (planNeedsApproxCoords(project_.dm)) {
    show(calcApproxCoordsCommand(project_.dm, project_.in2, project_.options));
    reloadTables();
  }
  MsgLines scanned;
  const PlaneNetwork net = planNetwork(project_.dm, project_.in2, project_.options, scanned);
  const TStringList lines = networkPlanLines(project_.dm, net, planDrawOptionsOf(project_.options));
  // With nothing to draw, a red message is shown and no window is opened.
  if (lines.empty()) {
    app_.showinfo({kNoPointsToDraw}, Qt::red, true);
    return nullptr;
  }
  QStringList text;
  for (const std::string& l : lines) text << qs(l);
  // With "文本图形输出添加到已有文件" the plan goes after the lines of a file the user picks.
  QString appendTo;
  if (app_.options().TxtImgAppend2ExistsFile)
    appendTo = app_.askOpenFileName("添加到文本图形文件", "文本图形文件 (*.tm *.txt);;所有文件 (*)");
  auto* map = new TquabermapFrm(app_);
  // If no file was picked or appending fails, the window opens with the plan alone.
  if (appendTo.isEmpty() || !map->appendToFile(appendTo, text)) map->openTxtFile(text);
  map->setWindowTitle("边角网图：" + QFileInfo(savingName).fileName());
  app_.showProjectWindow(map);
  map->canvas()->fitAll();
  return map;
}

bool Tpmainform::writeCadMap(const QString& fname) {
  syncToProject();
  QString path = fname;
  // An empty fname means the user is asked for a path. Cancelling returns false before any
  // coordinates are recalculated, so the tables stay as they were.
  if (path.isEmpty()) path = app_.askExportFileName("C&AD网图", "DXF文件 (*.dxf)", "dxf");
  if (path.isEmpty()) return false;
  if (project_.options.cadRecalProxiateCoord) {
    show(calcApproxCoordsCommand(project_.dm, project_.in2, project_.options));
    reloadTables();
  }
  MsgLines out;
  const PlaneNetwork net = planNetwork(project_.dm, project_.in2, project_.options, out);
  TStringList dxf;
  std::string why;
  // Failures are reported by their text: from cadPlanDxf through why, and from saveDxfFile as a
  // caught exception. Both leave no success message and return false.
  if (!cadPlanDxf(project_.dm, net, cadPlanOptionsOf(project_.options), dxf, &why)) {
    app_.showinfo({qs(why)}, Qt::red, true);
    return false;
  }
  try {
    saveDxfFile(path.toStdString(), dxf);
  } catch (const std::exception& e) {
    app_.showinfo({qs(e.what())}, Qt::red, true);
    return false;
  }
  app_.showinfo({"网图已输出到 " + path});
  return true;
}

void Tpmainform::OutReport() { batchReport(); }

bool Tpmainform::batchReport(const QString& given) {
  syncToProject();
  BatchReportRequest r = batchReportRequestOf(project_.options);
  // The target stored in the options selects both the file type asked for and the report written.
  const bool excel = r.target == ReportTarget::Excel;
  QString path = given;
  if (path.isEmpty())
    path = excel ? app_.askExportFileName("输出", "Excel文件 (*.xlsx)", "xlsx")
                 : app_.askExportFileName("输出", "Word文件 (*.docx)", "docx");
  if (path.isEmpty()) return false;
  // The report carries the closure page's current list and angle error, so it uses whatever the
  // last closure search or manual loop left.
  r.closureLines = closureListText(closureLines_, closureAngleError());
  r.networkSummary = project_.netInfo;
  std::string error;
  bool written = false;
  {
    ProgressDialog progress(this, "输出");
    written = writeBatchReport(project_.dm, r, path.toStdString(), &progress, &error);
  }
  if (!written) {
    // A cancelled report passes false as the last argument, while other failures pass true.
    app_.showinfo({qs(error)}, Qt::red, error != kReportCancelled);
    return false;
  }
  app_.showinfo({"报表已输出到 " + path});
  return true;
}

}  // namespace orvik::gui
