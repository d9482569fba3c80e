// The plane window's page "自由网变换": the comparison with an earlier survey. The core computes;
// the page routes the buttons and shows the table.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/form_helpers.h"
#include "gui/plane_form.h"
#include "gui/table_view.h"
#include "projects/plane/network_comparison.h"
#include "shell/table_exchange.h"

namespace orvik::gui {

namespace {

void hideField(TableView* grid, const char* field, bool hidden) {
  const int f = grid->table().fieldIndex(field);
  for (int c = 0; c < grid->tableModel()->columnCount(); ++c)
    if (grid->tableModel()->fieldOfColumn(c) == f) grid->setColumnHidden(c, hidden);
}

}  // namespace

QWidget* Tpmainform::buildFreeNetworkPage() {
  Table& table = project_.dm.ADO_free;
  auto* page = new QWidget;
  auto* l = new QHBoxLayout(page);
  TableView* grid = addTable(table);
  grid->setObjectName("freeGrid");
  l->addWidget(grid, 1);

  auto* side = new QVBoxLayout;
  QPushButton* copy = button("&Y拷贝坐标", "copyCoordinates");
  side->addWidget(copy);
  auto* importRow = new QHBoxLayout;
  QPushButton* import = button("载入坐标", "loadCoordinates");
  auto* format = new QLineEdit(kDefaultImportFormat);
  format->setObjectName("importFormat");
  importRow->addWidget(import);
  importRow->addWidget(new QLabel("格式："));
  importRow->addWidget(format);
  side->addLayout(importRow);

  auto* transformFirst = new QCheckBox("先自由变换");
  transformFirst->setObjectName("transformFirst");
  auto* selectAll = new QCheckBox("全选");
  selectAll->setObjectName("selectAllStable");
  auto* compareRow = new QHBoxLayout;
  compareRow->addWidget(button("&P比较", "compareButton"));
  compareRow->addWidget(transformFirst);
  side->addLayout(compareRow);
  auto* fitRow = new QHBoxLayout;
  fitRow->addWidget(button("比较", "similarityButton"));
  QPushButton* adopt = button("采用变换结果", "adoptButton");
  fitRow->addWidget(adopt);
  side->addLayout(fitRow);
  side->addWidget(selectAll);
  auto* split = new QCheckBox("较差分解到纵横向");
  split->setObjectName("splitDifferences");
  side->addWidget(split);
  auto* cleanRow = new QHBoxLayout;
  QPushButton* clean = button("清理点", "cleanButton");
  auto* onlyInvalid = new QCheckBox("仅无效点");
  onlyInvalid->setObjectName("onlyInvalid");
  onlyInvalid->setChecked(true);
  cleanRow->addWidget(clean);
  cleanRow->addWidget(onlyInvalid);
  side->addLayout(cleanRow);
  auto* filterRow = new QHBoxLayout;
  auto* filter = new QComboBox;
  filter->setObjectName("rowFilter");
  filter->addItems({"全部", "奇数点(左侧)", "偶数点(右侧)"});
  filterRow->addWidget(new QLabel("显示点"));
  filterRow->addWidget(filter, 1);
  side->addLayout(filterRow);
  QPushButton* chart = button("图", "chartButton");
  side->addWidget(chart);

  auto* files = new QGroupBox("复测项目原测坐标成果文件");
  auto* fl = new QGridLayout(files);
  auto* fileList = new QListWidget;
  fileList->setObjectName("earlierFiles");
  fl->addWidget(fileList, 0, 0, 1, 2);
  QPushButton* add = button("添加...", "addEarlierFile");
  QPushButton* query = button("查询坐标", "readEarlierFile");
  query->setToolTip("把选中文件的坐标(点名,X,Y)读入原测坐标xd、yd");
  fl->addWidget(add, 1, 0);
  fl->addWidget(query, 1, 1);
  side->addWidget(files, 1);
  auto* sideBox = new QWidget;
  sideBox->setLayout(side);
  sideBox->setMaximumWidth(300);
  l->addWidget(sideBox);

  // "先自由变换" shows the quasi-stable column and "采用变换结果" with its own state; the split
  // columns only while the differences are split.
  auto showTransformed = [grid, adopt, selectAll](bool on) {
    adopt->setVisible(on);
    selectAll->setVisible(on);
    hideField(grid, "pf", !on);
  };
  showTransformed(false);
  hideField(grid, "T", true);
  hideField(grid, "N", true);
  auto applyFilter = [grid, filter] {
    const Table& t = grid->table();
    const auto f = static_cast<FreeRowFilter>(filter->currentIndex());
    for (std::size_t r = 0; r < t.rowCount(); ++r)
      grid->setRowHidden(int(r), !freeRowShown(t.asString(r, "name"), f));
  };
  auto refresh = [this, grid, applyFilter] {
    grid->tableModel()->reload();
    applyFilter();
    setModified(true);
  };

  connect(transformFirst, &QCheckBox::toggled, this, showTransformed);
  connect(copy, &QPushButton::clicked, this, [this, refresh] {
    copyAdjustedCoordinates(project_.dm);
    refresh();
  });
  connect(import, &QPushButton::clicked, this, [this, format, refresh] {
    const TextImportResult r =
        orvik::textToTable(project_.dm.ADO_free, splitBy(format->text().toStdString(), ","),
                           QGuiApplication::clipboard()->text().toStdString(), true);
    if (!r.ok) show({MsgLine{r.error, MsgColor::Red}});
    refresh();
  });
  connect(page->findChild<QPushButton*>("compareButton"), &QPushButton::clicked, this,
          [this, transformFirst, refresh] {
            if (transformFirst->isChecked())
              show(compareOnStablePoints(project_.dm));
            else
              compareDirect(project_.dm.ADO_free);
            refresh();
          });
  connect(page->findChild<QPushButton*>("similarityButton"), &QPushButton::clicked, this, [this, refresh] {
    show(compareBySimilarity(project_.dm.ADO_free));
    refresh();
  });
  connect(adopt, &QPushButton::clicked, this, [this] {
    show(adoptTransformedResult(project_.dm, optionsFromControls()));
    reloadTables();
    setModified(true);
  });
  connect(split, &QCheckBox::toggled, this, [this, grid, refresh](bool on) {
    if (on) {
      show(splitAlongLine(project_.dm.ADO_free));
      refresh();
    }
    hideField(grid, "T", !on);
    hideField(grid, "N", !on);
  });
  connect(clean, &QPushButton::clicked, this, [this, onlyInvalid, refresh] {
    cleanComparisonRows(project_.dm.ADO_free, onlyInvalid->isChecked());
    refresh();
  });
  connect(filter, &QComboBox::currentIndexChanged, this, applyFilter);
  connect(selectAll, &QCheckBox::toggled, this, [this, refresh](bool on) {
    markAllStable(project_.dm.ADO_free, on);
    refresh();
  });
  connect(chart, &QPushButton::clicked, this, [this] { notYet("图"); });
  connect(add, &QPushButton::clicked, this, [this, fileList] {
    const QString f = app_.askOpenFileName("选择原测网坐标成果文件", "坐标文件 (*.csv *.txt);;所有文件 (*)");
    if (!f.isEmpty()) fileList->addItem(f);
  });
  connect(query, &QPushButton::clicked, this, [this, fileList, refresh] {
    if (!fileList->currentItem()) return;
    MsgLines out;
    loadEarlierCoordinates(project_.dm.ADO_free, fileList->currentItem()->text().toStdString(), out);
    show(out);
    refresh();
  });
  return page;
}

}  // namespace orvik::gui
