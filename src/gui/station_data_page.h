// The sub-page "测站数据" of the plane window: instrument record files (or their text) in, observation
// lines out, and the height differences derived from them. All computing is the core's.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileSystemModel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeView>
#include <functional>

#include "gui/quaber_form.h"
#include "projects/plane/instrument_conversion.h"

namespace orvik::gui {

class StationDataPage : public QWidget {
  Q_OBJECT
 public:
  // saveProjectAs is "保存&W": the window's save under a new name.
  StationDataPage(AppServices& app, std::function<void()> saveProjectAs, QWidget* parent = nullptr);

  // "→": converts the input box with the format of the visible tab, appending to the result box.
  void convert();
  // "选择文件" without the dialog: the paths appended to the input box, the browser moved to their folder.
  void addInputFiles(const QStringList& paths);
  // "查看原始数据": the text of a file into the input box, to be converted as it stands.
  void viewRawData(const QString& path);
  // "删H", "分离高差数据", "提取前后视高差".
  void deleteHeightLines();
  void separateHeightDifferences();
  void extractForeBackHeights();
  void showFolder(const QString& folder);

  InstrumentFormat format() const;
  ConversionOptions optionsFromControls() const;
  QTabWidget* formats() const { return formats_; }
  QPlainTextEdit* input() const { return memo1_; }
  QPlainTextEdit* result() const { return hMemo_; }
  QPlainTextEdit* pointHeights() const { return memo2_; }
  QPlainTextEdit* trigHeights() const { return h3Memo_; }
  QCheckBox* direct() const { return direct_; }

 protected:
  // A folder chosen while the page was hidden is scrolled into view once it shows.
  void showEvent(QShowEvent* e) override;

 private:
  void scrollToFolder();
  QWidget* buildBrowser();
  QWidget* buildFormats();
  QWidget* buildResults();
  void chooseFiles();
  void saveInput();
  void report(const ConversionResult& r, const QString& what);
  QString selectedFile() const;

  AppServices& app_;
  std::function<void()> saveProjectAs_;
  QComboBox* drives_ = nullptr;
  QFileSystemModel *dirModel_ = nullptr, *fileModel_ = nullptr;
  QTreeView* dirs_ = nullptr;
  QListView* files_ = nullptr;
  QPlainTextEdit *memo1_ = nullptr, *hMemo_ = nullptr, *memo2_ = nullptr, *h3Memo_ = nullptr;
  QCheckBox* direct_ = nullptr;
  QTabWidget* formats_ = nullptr;
  // FSDI
  QCheckBox* withHeights_ = nullptr;
  QDoubleSpinBox *halfRoundClosure_ = nullptr, *twoC_ = nullptr, *roundDirections_ = nullptr,
                 *halfRoundDistance_ = nullptr, *roundDistances_ = nullptr;
  // TCAS
  QButtonGroup* tcasData_ = nullptr;
  QSpinBox *fixedError_ = nullptr, *scaleError_ = nullptr;
  // 南方平差易
  QButtonGroup *pcyData_ = nullptr, *pcyLength_ = nullptr;
  // SUC
  QCheckBox* dropHeights_ = nullptr;
};

}  // namespace orvik::gui
