// The road centre-line window ("线路计算"): the three ways of entering the alignment, the element
// table, the chain breaks, the coordinate table and the grade table, bound to the road project of
// the core. Every button runs a core command; the window only shows tables and messages.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>

#include "gui/quaber_form.h"
#include "gui/table_view.h"
#include "projects/road/road_commands.h"

namespace orvik::gui {

class TquabermapFrm;
class RoadCalcPage;
class RoadOutputPage;
class RoadRouteList;

class TroadForm : public TQuaberForm {
  Q_OBJECT
 public:
  explicit TroadForm(AppServices& app, QWidget* parent = nullptr);

  // The pages in the order they are shown.
  enum Page {
    intersectionPage,
    highwayPage,
    elementPage,
    chainPage,
    stakePage,
    gradePage,
    calcPage,
    outputPage
  };

  bool saveContent(const QString& fname) override;
  bool openPrjFile(const QString& fname) override;
  bool openTxtFile(const QStringList& txt) override;
  QString defaultFileExtname() const override { return "rd"; }
  QString saveAsTitle() const override { return "选择一个文件名"; }
  QString storedFileName(const QString& chosen) const override;
  // The "线路" menu and "绘图" of the graphics menu.
  bool handleCommand(const QString& command) override;

  // "转换": the input method of the page shown (the element page when another page is shown)
  // into the element table.
  void convertAlignment();
  // A core command with the stake controls; messages to the pane, tables reloaded.
  bool runCommand(const std::string& command);
  // "屏幕图示": the centre line in a text-graphics window; nullptr when there is nothing to draw.
  TquabermapFrm* drawScreenMap();

  RoadProject& project() { return project_; }
  QTabWidget* pages() const { return pages_; }
  QLabel* hintLabel() const { return hint_; }
  TableView* view(const Table& t) const;
  // The stake controls as a core request.
  StakeRequest stakeRequest() const;

  RoadCalcPage* calc() const { return calc_; }
  RoadOutputPage* output() const { return output_; }
  RoadRouteList* routes() const { return routes_; }
  AppServices& app() { return app_; }
  void show(const MsgLines& lines);
  void reloadTables();
  // "→" with "图示": a marked and named point on the last screen map (drawn first when none is open).
  void markOnScreenMap(coor_2 p, const QString& name);
  // A file of "线路管理": opened in this window after the question about unsaved changes.
  void openRoute(const QString& path);

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  QWidget* tablePage(std::initializer_list<Table*> tables, QLayout* controls);
  QWidget* buildChainPage();
  QWidget* buildStakePage();
  QWidget* buildGradePage();
  QLayout* convertButtonRow();
  friend class RoadCalcPage;
  TableView* addTable(Table& t);
  void showPageOfProject();
  // "当里程值不带链名时" set to "附加默认的链名：": the default chain name before a text without "K".
  QString withDefaultChainName(const QString& text) const;

  RoadProject project_;
  QTabWidget* pages_;
  QLabel* hint_;
  QList<TableView*> views_;
  QCheckBox *ignoreNames_ = nullptr, *centre_ = nullptr, *side_ = nullptr, *bothSides_ = nullptr,
            *heights_ = nullptr, *azimuths_ = nullptr, *dropZeros_ = nullptr;
  QLineEdit *from_ = nullptr, *to_ = nullptr, *step_ = nullptr, *offset_ = nullptr, *outerChainage_ = nullptr,
            *innerChainage_ = nullptr;
  QLabel* offsetLabel_ = nullptr;
  QButtonGroup* bareChainage_ = nullptr;  // "当里程值不带链名时": 0 "附加默认的链名：", 1 "不附加"
  QLineEdit* defaultChain_ = nullptr;
  RoadCalcPage* calc_ = nullptr;
  RoadOutputPage* output_ = nullptr;
  RoadRouteList* routes_ = nullptr;
  QPointer<TquabermapFrm> roadmap_;
};

}  // namespace orvik::gui
