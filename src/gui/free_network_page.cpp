// The plane window's page "自由网变换": the comparison with an earlier survey. The core computes;
// the page routes the buttons and shows the table.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

#include "gui/form_helpers.h"
#include "gui/plane_form.h"
#include "gui/table_view.h"
#include "projects/plane/network_comparison.h"
#include "shell/table_exchange.h"

namespace orvik::gui {

namespace {

// Checks every model column against the field index, because column positions need not equal field
// indexes. Each column showing that field is hidden or shown.
void hideField(TableView* grid, const char* field, bool hidden) {
  const int f = grid->table().fieldIndex(field);
  for (int c = 0; c < grid->tableModel()->columnCount(); ++c)
    if (grid->tableModel()->fieldOfColumn(c) == f) grid->setColumnHidden(c, hidden);
}

// The chart of "图": dx and dy (mm) of every point against its earlier y, as two lines with marks.
class DifferenceChart : public QWidget {
 public:
  // Takes the series by value and moves it in, so the chart keeps its own copy after the dialog
  // that holds it is opened.
  explicit DifferenceChart(std::vector<DifferencePoint> series) : series_(std::move(series)) {
    setMinimumSize(480, 300);
  }
  // The page reads this to publish the point count as the chart's "points" property.
  const std::vector<DifferencePoint>& series() const { return series_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    // The plot area is the widget inset by 64 px on the left, 36 px at the top, 56 px on the right
    // and 48 px at the bottom, which leaves room for the value labels, the yd labels and the
    // legend.
    const QRectF plot = QRectF(rect()).adjusted(64, 36, -56, -48);
    p.setPen(Qt::black);
    p.drawRect(plot);
    p.drawText(QRectF(plot.left(), plot.bottom() + 22, plot.width(), 20), Qt::AlignCenter, "yd (m)");
    p.drawText(QRectF(4, 4, 200, 20), Qt::AlignLeft, "较差 (mm)");
    // Returning here keeps front() and back() below from being called on an empty series.
    if (series_.empty()) {
      p.drawText(plot, Qt::AlignCenter, "没有可绘制的较差");
      return;
    }
    // The horizontal range runs from the first point's yd to the last point's yd, not from the
    // smallest yd to the largest. lo and hi start at 0, so the zero line always lies inside the
    // value range.
    double y0 = series_.front().yd, y1 = series_.back().yd, lo = 0, hi = 0;
    // For example, dx values 1.5 and -2 with a dy of 3 give lo = -2 and hi = 3.
    for (const DifferencePoint& d : series_) lo = std::min({lo, d.dx, d.dy}), hi = std::max({hi, d.dx, d.dy});
    // A single point, or equal end values, would make the divisor in at() zero. Widening by 1 on
    // each side puts a lone point at yd 100 in the middle of a 99..101 axis.
    if (!(y1 > y0)) y0 -= 1, y1 += 1;
    // In the same way, all-zero differences are drawn on a -1..1 scale.
    if (!(hi > lo)) lo -= 1, hi += 1;
    // Maps yd linearly across the plot width. It maps the value upward from the bottom edge,
    // because screen y grows downward.
    auto at = [&](double yd, double v) {
      return QPointF(plot.left() + (yd - y0) / (y1 - y0) * plot.width(),
                     plot.bottom() - (v - lo) / (hi - lo) * plot.height());
    };
    p.setPen(QPen(Qt::gray, 1, Qt::DashLine));
    p.drawLine(at(y0, 0), at(y1, 0));
    p.setPen(Qt::black);
    // Three value labels, at lo, zero and hi, right-aligned in the left margin with two decimals.
    for (double v : {lo, 0.0, hi})
      p.drawText(QRectF(0, at(y0, v).y() - 10, plot.left() - 6, 20), Qt::AlignRight | Qt::AlignVCenter,
                 QString::number(v, 'f', 2));
    // Only the two ends of the yd axis are labelled, with three decimals.
    for (double y : {y0, y1})
      p.drawText(QRectF(at(y, lo).x() - 60, plot.bottom() + 2, 120, 20), Qt::AlignCenter,
                 QString::number(y, 'f', 3));
    // The points' names along the top edge, while they fit.
    if (series_.size() <= 40) {
      QFont small = p.font();
      small.setPointSizeF(small.pointSizeF() * 0.8);
      // save() and restore() keep the smaller font and the grey pen from reaching the curves and
      // the legend.
      p.save();
      p.setFont(small);
      p.setPen(Qt::darkGray);
      for (const DifferencePoint& d : series_)
        p.drawText(QRectF(at(d.yd, hi).x() - 40, plot.top() + 2, 80, 16), Qt::AlignCenter,
                   QString::fromStdString(d.name));
      p.restore();
    }
    // Pointers to members let one loop draw both curves: dx in blue and dy in red.
    const struct {
      double DifferencePoint::*value;
      QColor colour;
      const char* label;
    } lines[] = {{&DifferencePoint::dx, Qt::blue, "dx"}, {&DifferencePoint::dy, Qt::red, "dy"}};
    int legend = 0;
    for (const auto& line : lines) {
      QPainterPath path;
      for (std::size_t i = 0; i < series_.size(); ++i) {
        const QPointF q = at(series_[i].yd, series_[i].*line.value);
        // The first point starts the path and each later point extends it.
        i == 0 ? path.moveTo(q) : path.lineTo(q);
      }
      p.setPen(QPen(line.colour, 1.5));
      p.drawPath(path);
      for (const DifferencePoint& d : series_) p.drawEllipse(at(d.yd, d.*line.value), 2.5, 2.5);
      // Legend keys sit 20 px from the top. dx starts 90 px left of the plot's right edge and dy
      // starts 45 px further right.
      const QPointF key(plot.right() - 90 + 45 * legend++, 20);
      p.drawLine(key, key + QPointF(16, 0));
      p.drawText(key + QPointF(20, 5), line.label);
    }
  }

 private:
  std::vector<DifferencePoint> series_;
};

// Whether a Boolean cell's display text means true.
bool shownAsTrue(const QModelIndex& cell) {
  const QString t = cell.data(Qt::DisplayRole).toString().trimmed();
  // Empty text, "False" and "否" read as false. Anything else, such as "1" or "True", reads as
  // true.
  return !t.isEmpty() && t != "False" && t != "否";
}

// While a pf cell is current: any printable key toggles the floating check box instead of being
// typed into the grid.
class StableKeyFilter : public QObject {
 public:
  StableKeyFilter(QObject* parent, QCheckBox* box) : QObject(parent), box_(box) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    // Acts only while the check box is visible, that is, while a shown pf cell is current.
    if (e->type() == QEvent::KeyPress && box_->isVisible()) {
      const auto* k = static_cast<QKeyEvent*>(e);
      const QString t = k->text();
      // Shift is allowed, but Ctrl and Alt combinations pass on so that shortcuts still work.
      // Returning true swallows the key, so the grid never starts an edit with it.
      if (!t.isEmpty() && t.at(0).isPrint() && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        box_->toggle();
        return true;
      }
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  QCheckBox* box_;
};

}  // namespace

// The check box "拟稳点" over the current pf cell and "全选" beside it, shown only while the pf
// column is current.
void Tpmainform::addStablePointEditor(TableView* grid, const std::function<void()>& refresh) {
  // Both boxes are children of the viewport, so the geometry taken from visualRect() places them
  // directly over the cell.
  auto* box = new QCheckBox("拟稳点", grid->viewport());
  box->setObjectName("stableCheck");
  // The filled background covers the cell text underneath.
  box->setAutoFillBackground(true);
  auto* all = new QCheckBox("全选", grid->viewport());
  all->setObjectName("selectAllStable");
  all->setAutoFillBackground(true);
  box->hide();
  all->hide();
  const int pf = grid->table().fieldIndex("pf");
  // Recomputes visibility and position from the current cell. It runs again on every event that
  // can move the cell or change its value.
  auto place = [grid, box, all, pf] {
    const QModelIndex cell = grid->currentIndex();
    const bool onPf = cell.isValid() && grid->tableModel()->fieldOfColumn(cell.column()) == pf &&
                      !grid->isColumnHidden(cell.column());
    box->setVisible(onPf);
    all->setVisible(onPf);
    if (!onPf) return;
    const QRect r = grid->visualRect(cell);
    // Blocks toggled while the box is synced to the cell. Without this, syncing would write the
    // value back and mark the project as modified.
    const QSignalBlocker quiet(box);
    box->setChecked(shownAsTrue(cell));
    // The box is at least as wide as its own size hint, so a narrow column still shows the whole
    // label; "全选" follows 4 px to its right.
    box->setGeometry(r.left(), r.top(), std::max(r.width(), box->sizeHint().width()), r.height());
    all->setGeometry(box->geometry().right() + 4, r.top(), all->sizeHint().width(), r.height());
  };
  // A cell change, a model reset and either scroll bar each move or reveal the cell, so each one
  // repositions the boxes.
  connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this, place);
  connect(grid->tableModel(), &QAbstractItemModel::modelReset, this, place);
  connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, place);
  connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, this, place);
  // The grid is the filter's parent, so the filter lives and dies with the grid.
  grid->installEventFilter(new StableKeyFilter(grid, box));
  // Writes "1" or "0" into the current cell. The project is marked as modified only if the model
  // accepts the value.
  connect(box, &QCheckBox::toggled, this, [this, grid](bool on) {
    if (grid->model()->setData(grid->currentIndex(), on ? "1" : "0", Qt::EditRole)) setModified(true);
  });
  connect(all, &QCheckBox::toggled, this, [this, refresh, grid](bool on) {
    // Marks or clears every row's stable flag, reloads, then puts the current cell back so the
    // boxes return to the same pf cell.
    const QModelIndex keep = grid->currentIndex();
    markAllStable(project_.dm.ADO_free, on);
    refresh();
    grid->setCurrentIndex(keep);
  });
}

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
  // The format text is later split on commas into the list of fields that clipboard columns are
  // loaded into.
  auto* format = new QLineEdit(kDefaultImportFormat);
  format->setObjectName("importFormat");
  importRow->addWidget(import);
  importRow->addWidget(new QLabel("格式："));
  importRow->addWidget(format);
  side->addLayout(importRow);

  auto* transformFirst = new QCheckBox("先自由变换");
  transformFirst->setObjectName("transformFirst");
  auto* compareRow = new QHBoxLayout;
  // This button and "similarityButton" are kept only by object name. They are found with findChild
  // after sideBox has joined the page, so their names must stay unique on the page.
  compareRow->addWidget(button("&P比较", "compareButton"));
  compareRow->addWidget(transformFirst);
  side->addLayout(compareRow);
  auto* fitRow = new QHBoxLayout;
  fitRow->addWidget(button("比较", "similarityButton"));
  QPushButton* adopt = button("采用变换结果", "adoptButton");
  fitRow->addWidget(adopt);
  side->addLayout(fitRow);
  auto* split = new QCheckBox("较差分解到纵横向");
  split->setObjectName("splitDifferences");
  side->addWidget(split);
  auto* cleanRow = new QHBoxLayout;
  QPushButton* clean = button("清理点", "cleanButton");
  auto* onlyInvalid = new QCheckBox("仅无效点");
  onlyInvalid->setObjectName("onlyInvalid");
  // Checked by default, so a clean acts only on invalid points unless the user unticks it.
  onlyInvalid->setChecked(true);
  cleanRow->addWidget(clean);
  cleanRow->addWidget(onlyInvalid);
  side->addLayout(cleanRow);
  auto* filterRow = new QHBoxLayout;
  auto* filter = new QComboBox;
  filter->setObjectName("rowFilter");
  // The item order must match FreeRowFilter, because the current index is cast straight to that
  // enum.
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
  auto showTransformed = [grid, adopt](bool on) {
    adopt->setVisible(on);
    hideField(grid, "pf", !on);
  };
  showTransformed(false);
  hideField(grid, "T", true);
  hideField(grid, "N", true);
  // Treats table row r as grid row r and hides the rows whose names the chosen filter rejects.
  auto applyFilter = [grid, filter] {
    const Table& t = grid->table();
    const auto f = static_cast<FreeRowFilter>(filter->currentIndex());
    for (std::size_t r = 0; r < t.rowCount(); ++r)
      grid->setRowHidden(int(r), !freeRowShown(t.asString(r, "name"), f));
  };
  // The shared step after every change to the table. It reloads the model, applies the row filter
  // again to the reloaded rows and marks the project as modified.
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
    // Loads the clipboard text into the comparison table using the typed field list. A failure is
    // shown in red, and the grid is still refreshed.
    const TextImportResult r =
        orvik::textToTable(project_.dm.ADO_free, splitBy(format->text().toStdString(), ","),
                           QGuiApplication::clipboard()->text().toStdString(), true);
    if (!r.ok) show({MsgLine{r.error, MsgColor::Red}});
    refresh();
  });
  // With "先自由变换" ticked, the comparison runs through the stable points and reports messages.
  // Otherwise it compares directly and reports nothing.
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
    // The result is written into the project's data using the options read from the controls, so
    // every table is reloaded, not just this grid.
    show(adoptTransformedResult(project_.dm, optionsFromControls()));
    reloadTables();
    setModified(true);
  });
  // Switching on computes the split and shows T and N. Switching off only hides the columns and
  // leaves their values in the table.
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
  addStablePointEditor(grid, refresh);
  connect(chart, &QPushButton::clicked, this, [this, page, refresh] {
    // The series is taken before the refresh, and each click opens a new dialog with its own copy.
    std::vector<DifferencePoint> series = differenceChartSeries(project_.dm.ADO_free);
    refresh();  // the grid shows the rounded table
    auto* window = new QDialog(page);
    window->setObjectName("differenceChart");
    window->setWindowTitle("坐标较差图");
    // The dialog is parented to the page and deleted when closed, so repeated clicks do not pile
    // up hidden dialogs.
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* box = new QVBoxLayout(window);
    auto* chartView = new DifferenceChart(std::move(series));
    chartView->setObjectName("differenceChartView");
    chartView->setProperty("points", int(chartView->series().size()));
    box->addWidget(chartView);
    window->resize(720, 420);
    window->show();
  });
  connect(add, &QPushButton::clicked, this, [this, fileList] {
    const QString f = app_.askOpenFileName("选择原测网坐标成果文件", "坐标文件 (*.csv *.txt);;所有文件 (*)");
    // A cancelled dialog returns an empty name, which is not added.
    if (!f.isEmpty()) fileList->addItem(f);
  });
  connect(query, &QPushButton::clicked, this, [this, fileList, refresh] {
    // Without a selected file there is nothing to read from, so nothing happens.
    if (!fileList->currentItem()) return;
    MsgLines out;
    loadEarlierCoordinates(project_.dm.ADO_free, fileList->currentItem()->text().toStdString(), out);
    show(out);
    refresh();
  });
  return page;
}

}  // namespace orvik::gui
