/*
 * Adapts a core Table to Qt's model/view. TableModel caches the table's visible field indices and
 * its view-ordered row numbers. It maps grid columns to fields and grid rows to table rows, and
 * sends the display, edit and alignment roles to the table's text functions. TableView owns the
 * model, sorts through it when a header is clicked, sizes columns from field widths and announces
 * when it gains focus. The caches are refreshed only by reload, so any change made to the table
 * outside the model needs reload before the grid reads it again.
 */
#include "gui/table_view.h"

#include <QHeaderView>

namespace orvik::gui {

TableModel::TableModel(Table& table, QObject* parent) : QAbstractTableModel(parent), table_(table) {
  // Fills the caches before any view can ask for counts or data.
  reload();
}

void TableModel::reload() {
  // The reset bracket makes attached views drop their indexes. After a sort, rows_ may map grid
  // row 0 to, say, table row 7.
  beginResetModel();
  columns_ = table_.visibleFields();
  rows_ = table_.viewRows();
  endResetModel();
}

int TableModel::fieldOfColumn(int column) const {
  // An out-of-range column gives -1, which every caller treats as "no field".
  return column >= 0 && column < static_cast<int>(columns_.size())
             ? columns_[static_cast<std::size_t>(column)]
             : -1;
}

int TableModel::rowCount(const QModelIndex& parent) const {
  // The table is flat: a valid parent has no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TableModel::data(const QModelIndex& index, int role) const {
  // The row is checked against the cache here, and the column through fieldOfColumn just below.
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const std::size_t row = rows_[static_cast<std::size_t>(index.row())];
  const int field = fieldOfColumn(index.column());
  if (field < 0) return {};
  if (role == Qt::DisplayRole) return QString::fromStdString(table_.displayText(row, field));
  if (role == Qt::EditRole) return QString::fromStdString(table_.editText(row, field));
  if (role == Qt::TextAlignmentRole) {
    // Integer and Float fields are right-aligned and all others left-aligned, each vertically
    // centred.
    const FieldType t = table_.fieldAt(field).type;
    return QVariant::fromValue(
        Qt::AlignVCenter |
        (t == FieldType::Integer || t == FieldType::Float ? Qt::AlignRight : Qt::AlignLeft));
  }
  return {};
}

bool TableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid()) return false;
  const std::size_t row = rows_[static_cast<std::size_t>(index.row())];
  const int field = fieldOfColumn(index.column());
  // When the table's setText rejects the text, the cell keeps its old value and no signal is sent.
  if (field < 0 || !table_.setText(row, field, value.toString().toStdString())) return false;
  emit dataChanged(index, index);
  emit edited();
  return true;
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  // Row headers number grid positions from 1, not table row numbers.
  if (orientation == Qt::Vertical) return section + 1;
  const int field = fieldOfColumn(section);
  return field < 0 ? QVariant() : QString::fromStdString(table_.fieldAt(field).title());
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

void TableModel::sort(int column, Qt::SortOrder order) {
  const int field = fieldOfColumn(column);
  if (field < 0) return;
  // The table is sorted by the field's name, with the flag true for descending, then reload picks
  // up the new row order.
  table_.sort({{table_.fieldAt(field).name, order == Qt::DescendingOrder}});
  reload();
}

TableView::TableView(Table& table, QWidget* parent)
    : QTableView(parent), model_(new TableModel(table, this)) {
  setModel(model_);
  setObjectName(QString::fromStdString(table.name()));
  // Sorting on a click only: QTableView's own sorting would also sort once when it is switched on.
  horizontalHeader()->setSectionsClickable(true);
  // A first click on a column sorts it ascending. A click on the column already shown ascending
  // sorts it descending. Any other click sorts ascending. For example, clicking column 2 three
  // times gives ascending, descending, ascending.
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    const bool again =
        horizontalHeader()->isSortIndicatorShown() && horizontalHeader()->sortIndicatorSection() == column;
    const Qt::SortOrder order = again && horizontalHeader()->sortIndicatorOrder() == Qt::AscendingOrder
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(column, order);
    model_->sort(column, order);
  });
  setSelectionBehavior(QAbstractItemView::SelectRows);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  fitColumnsToFields();
}

void TableView::fitColumnsToFields() {
  const QFontMetrics fm = fontMetrics();
  for (int c = 0; c < model_->columnCount(); ++c) {
    const FieldDef& f = table().fieldAt(model_->fieldOfColumn(c));
    // The width in characters is the larger of the field's display width and twice the title's
    // length. For example, a display width 8 and a 2-character title give max(8, 4) = 8, so the
    // column is 8 digit-widths plus 12 pixels.
    const int chars =
        std::max(f.displayWidth(), static_cast<int>(QString::fromStdString(f.title()).size()) * 2);
    setColumnWidth(c, fm.horizontalAdvance('0') * chars + 12);
  }
}

std::optional<std::size_t> TableView::selectedRow() const {
  const QModelIndex i = currentIndex();
  if (!i.isValid()) return std::nullopt;
  // Reads the table's current view rows rather than the model cache, so it follows the table as it
  // is now.
  const auto rows = table().viewRows();
  if (i.row() >= static_cast<int>(rows.size())) return std::nullopt;
  return rows[static_cast<std::size_t>(i.row())];
}

void TableView::focusInEvent(QFocusEvent* e) {
  QTableView::focusInEvent(e);
  // Emitted after the base handling, so the main window can treat this grid as the current table.
  emit gotFocus(this);
}

}  // namespace orvik::gui
