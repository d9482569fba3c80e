// The levelling project window ("水准平差"): observation text, single and paired runs, closures,
// heights and repeat-survey comparison, bound to the levelling project of the core.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

#include "graphics/quab_map.h"
#include "gui/quaber_form.h"
#include "gui/table_view.h"
#include "projects/levelling/level_commands.h"
#include "projects/levelling/level_project.h"
#include "projects/levelling/level_records.h"

namespace orvik::gui {

class THtform : public TnetAdjustForm {
  Q_OBJECT
 public:
  explicit THtform(AppServices& app, QWidget* parent = nullptr);
  ~THtform() override;

  bool saveContent(const QString& fname) override;
  bool openPrjFile(const QString& fname) override;
  bool openTxtFile(const QStringList& txt) override;
  QString defaultFileExtname() const override { return "htr"; }

  bool adjustNet() override;
  bool chkPairs() override;
  int chkLoopClosure() override;
  void OutReport() override;

  // "平差" of the observation page: the engine adjustment of the observation text.
  void engineAdjust();
  // "导入": the observation text into the single-run table.
  void importText();

  LevelProject& project() { return project_; }
  QTabWidget* pages() const { return pages_; }
  QPlainTextEdit* in1Editor() const { return in1_; }
  QTreeWidget* loopTree() const { return tree_; }
  // The drawing of the "图表" page (made again whenever the page is shown).
  const TQuabMap& chart() const { return chart_; }
  void drawChart();
  QLabel* closureLabel() const { return muLabel_; }
  // The options as the controls show them, and the other way round.
  LevelOptions optionsFromControls() const;
  void optionsToControls(const LevelOptions& o);

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  QWidget* buildObservationPage();
  QWidget* buildRecordPage();
  QWidget* buildComparePage();
  TableView* addTable(Table& t);
  void syncToProject();
  // The levelling lines of the digital-level records shown on the "观测数据" page.
  std::vector<TlevelLine> readRecords();
  void showFromProject();
  void show(const MsgLines& lines);

  LevelProject project_;
  TQuabMap chart_;
  class TQuabMapCanvas* chartCanvas_ = nullptr;
  QTabWidget* pages_;
  QPlainTextEdit* in1_;
  QTreeWidget* tree_;
  QLabel* muCaption_;
  QLabel* muLabel_;
  QList<TableView*> views_;
  QButtonGroup *weight_, *dataType_, *netType_, *distanceType_, *grade_, *scheme_;
  QLineEdit* gradeM_;
  QCheckBox *overwrite_, *robust_, *preMoUse_, *routes_, *loops_, *nearest_, *copyCompare_, *clearTree_;
  QDoubleSpinBox *robustK_, *robustLimit_, *preMo_;
  QString recordFile_;
  QPlainTextEdit* recordText_;
  QCheckBox* perStation_;
  QLineEdit *prjname_, *company_, *surveyors_, *instrument_, *weather_, *imaging_, *road_;
  QSpinBox* perPage_;
};

}  // namespace orvik::gui
