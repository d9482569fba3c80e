// A core Table shown in a grid: the visible fields as columns with their captions and display
// formats, editing through the edit formats, sorting by a click on a column title. A grid that
// gains focus becomes the main window's current table.
#pragma once

#include <QAbstractTableModel>
#include <QTableView>

#include "shell/table.h"

namespace orvik::gui {

class TableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TableModel(Table& table, QObject* parent = nullptr);

  Table& table() { return table_; }
  const Table& table() const { return table_; }
  // The field index shown in a column.
  int fieldOfColumn(int column) const;
  // Call after the table changed outside the model.
  void reload();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  void sort(int column, Qt::SortOrder order) override;

 signals:
  void edited();

 private:
  Table& table_;
  std::vector<int> columns_;
  std::vector<std::size_t> rows_;
};

class TableView : public QTableView {
  Q_OBJECT
 public:
  explicit TableView(Table& table, QWidget* parent = nullptr);
  TableModel* tableModel() const { return model_; }
  Table& table() const { return model_->table(); }
  // The table row of the selected grid row, if any.
  std::optional<std::size_t> selectedRow() const;
  // Column widths from the fields' display widths (after a command changed them).
  void fitColumnsToFields();

 signals:
  void gotFocus(TableView* view);

 protected:
  void focusInEvent(QFocusEvent* e) override;

 private:
  TableModel* model_;
};

}  // namespace orvik::gui
