// The GPS window's coordinate-transformation page ("坐标转换"): the common-point table, the model
// and parameter choices, the parameter boxes and "转换".
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/form_helpers.h"
#include "gui/gps_form.h"
#include "projects/gps/coordinate_transform.h"

namespace orvik::gui {

// Lays out the page with the common-point table on the left, at stretch 3, and the model,
// parameter-count and given-parameter controls with "转换" on the right, at stretch 1.
QWidget* TGPSmainForm::buildTransformPage() {
  auto* page = new QWidget;
  auto* layout = new QHBoxLayout(page);
  auto* left = new QVBoxLayout;
  left->addWidget(addTable(project_.dm.ADO_coordTranverse), 1);
  auto* fromFile = new QPushButton("从文件添加");
  fromFile->setObjectName("transformFromFileButton");
  fromFile->setToolTip("每行：点名,X1,Y1,Z1[,X2,Y2,Z2]；有X2,Y2,Z2的点为采样点");
  connect(fromFile, &QPushButton::clicked, this, [this] {
    const QString f = app_.askOpenFileName("从文件添加", "坐标文件 (*.txt *.TXT *.csv);;所有文件 (*)");
    if (f.isEmpty()) return;
    const auto lines = readLinesOrReport(app_, f);
    if (!lines) return;
    MsgLines out;
    // loadCommonPoints returns how many points it took in. The messages and the table reload
    // happen in every case, but only a positive count marks the window modified.
    const int n = loadCommonPoints(project_.dm.ADO_coordTranverse, *lines, f.toStdString(), out);
    show(out);
    reloadTables();
    if (n > 0) setModified(true);
  });
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(fromFile);
  fileRow->addStretch();
  left->addLayout(fileRow);
  layout->addLayout(left, 3);

  auto* right = new QVBoxLayout;
  right->addWidget(
      radioGroup("转换模型", {"布尔莎(&Bursa)", "莫洛金斯基(&MOAOAeHCKii)"}, transformModel_, this, 1));
  // The first model and 7 parameters start out chosen. transformCoordinates reads id 1 of each
  // group as the second choice and any other id as the first.
  check(transformModel_, 0);
  right->addWidget(radioGroup("转换参数", {"&7参数", "&4参数"}, transformCount_, this, 2));
  check(transformCount_, 0);
  useGivenParameters_ = new QCheckBox("使用下列参数转换坐标");
  useGivenParameters_->setObjectName("useGivenParameters");
  right->addWidget(useGivenParameters_);
  auto* boxes = new QGridLayout;
  // Makes one labelled box per entry of kTransformFieldNames, stored by index in the 10 slots of
  // transformFields_ and named "parameter0", "parameter1" and so on. The name list must therefore
  // not outgrow the array.
  for (std::size_t i = 0; i < kTransformFieldNames.size(); ++i) {
    auto* e = new QLineEdit;
    e->setObjectName(QString("parameter%1").arg(i));
    transformFields_[i] = e;
    boxes->addWidget(new QLabel(kTransformFieldNames[i]), static_cast<int>(i), 0);
    boxes->addWidget(e, static_cast<int>(i), 1);
  }
  right->addLayout(boxes);
  auto* run = new QPushButton("转换");
  run->setObjectName("transformButton");
  connect(run, &QPushButton::clicked, this, &TGPSmainForm::transformCoordinates);
  right->addWidget(run);
  right->addStretch();
  layout->addLayout(right, 1);
  return page;
}

// Translates the controls into a TransformChoice: model 'M' only for id 1, else 'B'; 4 parameters
// only for id 1, else 7. An unchecked group (id -1) therefore falls back to Bursa and 7.
bool TGPSmainForm::transformCoordinates() {
  TransformChoice c;
  c.model = transformModel_->checkedId() == 1 ? 'M' : 'B';
  c.paramsum = transformCount_->checkedId() == 1 ? 4 : 7;
  c.useGiven = useGivenParameters_->isChecked();
  // Each box's text goes to the core exactly as typed; nothing is parsed or checked here.
  for (std::size_t i = 0; i < c.fields.size(); ++i) c.fields[i] = transformFields_[i]->text().toStdString();
  const TransformOutcome o = orvik::transformCoordinates(project_.dm, c);
  show(o.lines);
  // On failure the messages are still shown, but the boxes, the tables and the modified flag stay
  // as they were.
  if (!o.ok) return false;
  // On success the field texts returned by the core replace the boxes, so a later run with
  // "使用下列参数转换坐标" ticked starts from them.
  for (std::size_t i = 0; i < o.fields.size(); ++i) transformFields_[i]->setText(qs(o.fields[i]));
  reloadTables();
  setModified(true);
  return true;
}

}  // namespace orvik::gui
