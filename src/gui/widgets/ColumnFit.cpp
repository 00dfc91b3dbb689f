/*
 * Widens the columns of a table or tree view so the header text and the texts of the first rows
 * show whole. Widths are capped at kFittedColumnLimit and a column never shrinks.
 * FitColumnsToContents does the measuring. FitColumnsOnFirstFill runs it once, on the first model
 * reset, row insertion or layout change that leaves the model with rows, then drops all three
 * connections.
 */
#include "gui/widgets/ColumnFit.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>
#include <QTreeView>
#include <algorithm>
#include <memory>

namespace tarnfox {

namespace {

// Rows looked at: enough to meet the widest numbers of a list sorted by size, few enough to
// cost nothing on a list of millions.
constexpr int kSampledRows = 200;
// Padding added to each cell text; the header gets twice this. Example: a 60-pixel header needs 92
// pixels, and a 100-pixel cell needs 116.
constexpr int kCellPadding = 16;

// Only table and tree views have a horizontal header; any other view gets null, so
// FitColumnsToContents does nothing for it.
QHeaderView* ColumnHeader(QAbstractItemView* view) {
  if (auto* table = qobject_cast<QTableView*>(view)) return table->horizontalHeader();
  if (auto* tree = qobject_cast<QTreeView*>(view)) return tree->header();
  return nullptr;
}

int TextWidth(QAbstractItemView* view, const QVariant& value) {
  // An invalid value, such as an empty cell, counts as zero width, so it needs only the padding.
  return value.isValid() ? view->fontMetrics().horizontalAdvance(value.toString()) : 0;
}

}  // namespace

void FitColumnsToContents(QAbstractItemView* view) {
  QAbstractItemModel* model = view->model();
  QHeaderView* header = ColumnHeader(view);
  if (!model || !header) return;
  // Example: a model of a million rows has 200 rows measured; a model of 5 rows has all 5
  // measured.
  const int rows = std::min(model->rowCount(), kSampledRows);
  for (int column = 0; column < model->columnCount(); ++column) {
    if (header->isSectionHidden(column)) continue;
    int needed = header->fontMetrics().horizontalAdvance(
                     model->headerData(column, Qt::Horizontal).toString()) +
                 2 * kCellPadding;  // room for the sort arrow
    for (int row = 0; row < rows; ++row)
      needed = std::max(needed, TextWidth(view, model->index(row, column).data()) + kCellPadding);
    // Example: a needed width of 500 is cut to 320.
    const int wanted = std::min(needed, kFittedColumnLimit);
    // Sections are only ever widened, so a column already 400 pixels wide keeps 400 even when 320
    // is wanted.
    if (wanted > header->sectionSize(column)) header->resizeSection(column, wanted);
  }
}

void FitColumnsOnFirstFill(QAbstractItemView* view) {
  QAbstractItemModel* model = view->model();
  if (!model) return;
  // The connections use the view as context, so Qt drops them with the view; the guard also makes
  // the direct call below return when the view is gone.
  QPointer<QAbstractItemView> guarded(view);
  // Shared so that all three copies of the lambda see the same list; it is filled before the first
  // call below.
  auto connections = std::make_shared<std::vector<QMetaObject::Connection>>();
  auto fitOnce = [guarded, model, connections] {
    // With no rows yet, the connections stay in place until a later signal brings rows.
    if (!guarded || model->rowCount() == 0) return;
    for (const QMetaObject::Connection& c : *connections) QObject::disconnect(c);
    FitColumnsToContents(guarded);
  };
  connections->push_back(QObject::connect(model, &QAbstractItemModel::modelReset, view, fitOnce));
  connections->push_back(QObject::connect(model, &QAbstractItemModel::rowsInserted, view, fitOnce));
  connections->push_back(QObject::connect(model, &QAbstractItemModel::layoutChanged, view, fitOnce));
  // Called once now, so a model that already has rows is fitted at once and the connections are
  // removed.
  fitOnce();
}

}  // namespace tarnfox
