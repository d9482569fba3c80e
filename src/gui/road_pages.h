// The road window's calculator page "计算" (single point, detail traverse, stake-out, pile caps,
// over the coordinate table), its output page (batch reports and the CAD drawing) and the route
// list "线路管理". Every button runs a core function; the pages only read and write boxes.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <array>
#include <map>
#include <optional>

#include "projects/road/road_detail_points.h"
#include "projects/road/road_drawing.h"
#include "projects/road/road_reports.h"

namespace orvik::gui {

class TroadForm;
class TableView;

// The small picture of the detail page: the current direction black through the centre, the
// target direction red from the centre inside a red circle; up is north.
class TraverseCompass : public QWidget {
 public:
  explicit TraverseCompass(QWidget* parent = nullptr);
  void setDirections(double currentRad, std::optional<double> targetRad);
  QSize sizeHint() const override { return {60, 60}; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  double current_ = 0.0;
  std::optional<double> target_;
};

class RoadCalcPage : public QWidget {
  Q_OBJECT
 public:
  explicit RoadCalcPage(TroadForm& form);

  enum SubPage { singlePointPage, detailPage, stakeOutPage };
  QTabWidget* subPages() const { return sub_; }

  // "↓": the point of the chainage, offset and angle boxes; false when it could not be given.
  bool computeForward();
  // "↑": chainage and offset of the X, Y boxes.
  bool computeInverse();
  // "作承台中心".
  bool addPileCap();
  // The detail traverse from the boxes; "计算错误!" in the target X box when it cannot.
  void recomputeTraverse();
  // "↑" and "→" of the detail page.
  void takeTargetAsCurrent();
  void appendTarget();
  // "&F→".
  void computeStakeOut();

  QLineEdit* box(const char* name) const;
  QPushButton* button(const char* name) const;
  QCheckBox* tick(const char* name) const;
  TableView* table() const { return table_; }

 private:
  QWidget* buildSinglePoint();
  QWidget* buildDetail();
  QWidget* buildStakeOut();
  void copyTo(const char* xBox, const char* yBox);

  TroadForm& form_;
  QTabWidget* sub_;
  TableView* table_;
  TraverseCompass* compass_ = nullptr;
  QLabel* currentName_ = nullptr;
  QButtonGroup* stakeRows_ = nullptr;  // "当前", "全部"
};

// "批量报表", "屏幕图示" and "CAD绘图".
class RoadOutputPage : public QWidget {
  Q_OBJECT
 public:
  explicit RoadOutputPage(TroadForm& form);

  RoadReportChoice reportChoice() const;
  bool reportToExcel() const;
  RoadCadOptions cadOptions() const;
  // Whether an item of "屏幕图示" is ticked ("线路中心线", "交点连线", "交点", "曲控点", "细部点", "公里桩").
  bool screenMapItem(const QString& item) const;
  std::array<bool, kRoadMapItemCount> mapItems() const;
  // A click on a sample: the font dialog, then the colour dialog; what is chosen is kept in the
  // window's options. The font and colour given instead of asking, when given (tests).
  bool chooseMapSample(std::size_t item, const QFont* font = nullptr, const QColor* colour = nullptr);
  QPushButton* mapSample(std::size_t item) const { return mapSamples_[item]; }
  // Asks for the file and writes the report or the drawing; false when cancelled or failed.
  bool writeReport(const QString& path = {});
  bool writeDrawing(const QString& path = {});

 private:
  TroadForm& form_;
  QCheckBox* reportBoxes_[kRoadReportTableCount] = {};
  QButtonGroup* target_ = nullptr;     // "Ms Word", "Ms Excel"
  QButtonGroup* labelSide_ = nullptr;  // "右侧", "左侧"
  std::map<QString, QCheckBox*> cadBoxes_;
  std::map<QString, QLineEdit*> cadSizes_;
  std::map<QString, QCheckBox*> mapBoxes_;
  std::array<QPushButton*, kRoadMapItemCount> mapSamples_{};
  void showMapSamples();
};

// "线路管理": the ".rd" files of a folder; double-clicking the group asks for the folder,
// double-clicking a file opens it in the window.
class RoadRouteList : public QGroupBox {
  Q_OBJECT
 public:
  explicit RoadRouteList(TroadForm& form);
  void setFolder(const QString& folder);
  const QString& folder() const { return folder_; }
  QListWidget* list() const { return list_; }

 protected:
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  TroadForm& form_;
  QString folder_;
  QListWidget* list_;
};

}  // namespace orvik::gui
