// The page "质量控制" of the network windows: the quality section of the last adjustment, its
// observation table and (plane networks) its pairs table, and the section's verdicts in the
// message pane.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "gui/quality_page.h"

#include "gui/form_helpers.h"
#include "gui/plane_form.h"
#include "projects/plane/window_adjust.h"

namespace orvik::gui {

namespace {

// A table of the quality section into a grid, read-only.
void fillGrid(QTableWidget* grid, const Table& t) {
  // clear() also removes the header labels, so the captions are set again. Every cell gets the
  // table's text form and is made read-only.
  grid->clear();
  grid->setColumnCount(t.fieldCount());
  QStringList captions;
  for (int c = 0; c < t.fieldCount(); ++c) captions << QString::fromStdString(t.fieldAt(c).title());
  grid->setHorizontalHeaderLabels(captions);
  grid->setRowCount(int(t.rowCount()));
  for (std::size_t r = 0; r < t.rowCount(); ++r)
    for (int c = 0; c < t.fieldCount(); ++c) {
      auto* item = new QTableWidgetItem(QString::fromStdString(t.asText(r, c)));
      item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      grid->setItem(int(r), c, item);
    }
  grid->resizeColumnsToContents();
}

QTableWidget* newGrid(const char* name) {
  auto* grid = new QTableWidget;
  grid->setObjectName(name);
  // Rows are a fixed 20 pixels high.
  grid->verticalHeader()->setDefaultSectionSize(20);
  return grid;
}

}  // namespace

// The button's lambda captures the page's widget pointers and the hooks by value, so each click
// reads the current settings anew.
QWidget* buildQualityPage(const QualityPageHooks& hooks) {
  auto* page = new QWidget;
  page->setObjectName("qualityPage");
  auto* l = new QHBoxLayout(page);
  auto* grids = new QSplitter(Qt::Vertical);
  QTableWidget* observations = newGrid("qualityObservations");
  QTableWidget* pairs = newGrid("qualityPairs");
  grids->addWidget(observations);
  grids->addWidget(pairs);
  // The pairs grid is always created but is shown only when hooks.pairs is set. The pairs text box
  // likewise stays hidden without it, and a stretch takes its place.
  pairs->setVisible(hooks.pairs);
  grids->setStretchFactor(0, 3);
  grids->setStretchFactor(1, 2);
  l->addWidget(grids, 1);

  auto* settings = new QGroupBox("粗差检验与可靠性");
  auto* sl = new QVBoxLayout(settings);
  auto* alpha = new QComboBox;
  alpha->setObjectName("qualityAlpha");
  // The item order sets the indexes that the compute handler maps to α0.
  for (const char* a : {"0.1%", "1%", "5%"}) alpha->addItem(a);
  sl->addWidget(new QLabel("显著水平α0:"));
  sl->addWidget(alpha);
  sl->addWidget(new QLabel("检验功效β0: 80%"));
  auto* iterative = new QCheckBox("逐次剔除检验");
  iterative->setObjectName("qualityIterative");
  iterative->setToolTip("剔除标准化残差最大且超限的观测值后重新平差，直到不再发现粗差");
  sl->addWidget(iterative);
  auto* pairText = new QPlainTextEdit;
  pairText->setObjectName("qualityPairText");
  if (hooks.pairs) {
    sl->addWidget(new QLabel("计算相对精度的点对(每行: 起点,终点):"));
    sl->addWidget(pairText, 1);
  } else {
    pairText->hide();
    sl->addStretch(1);
  }
  auto* compute = new QPushButton("质量控制");
  compute->setObjectName("qualityCompute");
  compute->setToolTip("多余观测分量、粗差探测、最小可探测粗差、点对相对精度");
  sl->addWidget(compute);
  settings->setMaximumWidth(260);
  l->addWidget(settings);

  QObject::connect(compute, &QPushButton::clicked, page, [=] {
    QualityOptions options;
    // Indexes 0, 1 and 2 give 0.001, 0.01 and 0.05, matching the listed "0.1%", "1%" and "5%".
    options.test.alpha0 = alpha->currentIndex() == 0 ? 0.001 : alpha->currentIndex() == 1 ? 0.01 : 0.05;
    options.iterative = iterative->isChecked();
    // Each line of the text box is one pair, and the lines are split on "\n" before readPointPairs
    // parses them.
    const auto asked = readPointPairs(splitBy(pairText->toPlainText().toStdString(), "\n"));
    const NetworkQuality q = hooks.compute(options, asked);
    // Both grids are emptied before anything is shown, so rows from an earlier run never remain
    // beside new verdicts.
    observations->setRowCount(0);
    pairs->setRowCount(0);
    // The verdicts go to the message pane, the tables to the grids.
    hooks.show(qualityVerdictMessages(q));
    // Without figures only the verdicts appear, and both grids stay empty.
    if (q.figures.rows.empty()) return;
    fillGrid(observations, qualityObservationTable(q));
    fillGrid(pairs, qualityPairTable(q));
  });
  return page;
}

QWidget* Tpmainform::buildQualityPage() {
  // For the plane window, the figures come from the project's data, the messages go to the
  // window's pane, and point pairs are enabled.
  return orvik::gui::buildQualityPage(
      {[this](const QualityOptions& o, const std::vector<std::pair<std::string, std::string>>& pairs) {
         return planeWindowQuality(project_.dm, o, pairs);
       },
       [this](const MsgLines& lines) { show(lines); }, true});
}

}  // namespace orvik::gui
