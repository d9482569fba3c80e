// The breakthrough-error window ("隧道测量贯通误差预计"): the tunnel's position on a road's centre
// line, the outside estimate from the adjusted control network, the inside traverse design and the
// XML report. Each button hands the boxes to the core and writes its results back; the window
// keeps no project file of its own.
#pragma once

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <optional>

#include "gui/quaber_form.h"
#include "projects/tunnel/breakthrough.h"
#include "projects/tunnel/breakthrough_report.h"

namespace orvik::gui {

class TTTEform : public TQuaberForm {
  Q_OBJECT
 public:
  explicit TTTEform(AppServices& app, QWidget* parent = nullptr);

  enum Page { positionPage, outsidePage, insidePage, reportPage };

  bool saveContent(const QString& fname) override;
  bool openPrjFile(const QString& fname) override;
  bool openTxtFile(const QStringList& txt) override;
  QString defaultFileExtname() const override { return "xml"; }
  bool asksBeforeClosing() const override { return false; }
  // No project file: the caption stays the window's own.
  void initialForm(const QString& fname) override;

  // The buttons' commands, with the files given instead of asked for where they take one.
  bool loadRoad(const QString& fname);     // "选择中线数据"
  bool loadNetwork(const QString& fname);  // "获取&Q"
  bool locate();                           // "查询"
  void updateSightDistance();              // width, clearance or radius changed
  void portalChanged(bool entrance);       // a portal point or backsight chosen
  bool estimateOuter();                    // the outside estimate of the method chosen
  void takeOuterEstimate();                // "取"
  void computeInnerRemainder();            // "算"
  bool simulate();                         // "模拟导线"
  void computeFactors();                   // "计算"
  bool estimatePrecision();                // "估算"
  bool buildReport(const QString& fname);  // "报告": build, show and save
  bool saveTree(const QString& fname);     // "保存XML结果"

  const BreakthroughState& state() const { return s_; }
  QTabWidget* pages() const { return pages_; }

 private:
  QWidget* buildPositionPage();
  QWidget* buildOutsidePage();
  QWidget* buildInsidePage();
  QWidget* buildReportPage();
  QLineEdit* box(const QString& name, const QString& text = {}, const QString& hint = {});
  // The boxes the user may have edited into the state.
  void readBoxes();
  void showPosition();
  void showPortal(bool entrance);
  void showTraverse();
  void readTraverse();
  void setMethod(OuterMethod m);
  void message(const QString& text, bool red = true);
  XmlNode treeToNode(const QTreeWidgetItem* item) const;

  BreakthroughState s_;
  TunnelRoad road_;
  std::optional<ControlNetworkFile> net_;

  QTabWidget* pages_ = nullptr;
  QLabel* roadLabel_ = nullptr;
  QLineEdit *entranceK_, *exitK_, *breakthroughK_, *gx_, *gy_, *planeAzimuth_;
  QLineEdit *entranceLength_, *exitLength_, *totalLength_, *width_, *clearance_, *radius_;
  QLabel* sight_ = nullptr;
  QLabel* netLabel_ = nullptr;
  struct SideBoxes {
    QComboBox *point, *backsight;
    QLineEdit *distance, *azimuth, *backsightLength, *azimuthError, *adopted;
  } entrance_{}, exit_{};
  QButtonGroup* method_ = nullptr;
  QLineEdit *m0_, *lateral_, *longitudinal_, *total_, *outerUsed_, *inner_;
  QLineEdit *straight_, *curve_, *sumRx_, *sumDy_, *denominator_, *single_, *double_, *adopted_;
  QButtonGroup* computation_ = nullptr;
  QTableWidget* traverse_ = nullptr;
  QLineEdit* tunnelName_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  QLabel* status_ = nullptr;
};

}  // namespace orvik::gui
