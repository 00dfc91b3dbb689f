/*
 * Gives the statistics lists a shared look. NewStatsTable configures the view, and
 * TStatsRowDelegate paints each cell's background and pen before handing the content to the
 * owner's callback, with the given lock held when there is one. The view never sorts its rows
 * itself: owners sort them and set the header arrow through ShowSortArrow, which ends in
 * SetHeaderArrow. DrawCellText supplies the common text margins and eliding.
 */
#include "gui/stats/StatsList.h"

#include <QHeaderView>
#include <QPainter>

namespace tarnfox {

QTableView* NewStatsTable(QWidget* parent, const char* objectName) {
  auto* table = new QTableView(parent);
  table->setObjectName(objectName);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setShowGrid(false);
  table->setWordWrap(false);
  // With sorting off, a header click only emits sectionClicked; the owner reorders its rows and
  // sets the arrow itself.
  table->setSortingEnabled(false);
  table->setContextMenuPolicy(Qt::CustomContextMenu);
  table->verticalHeader()->hide();
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Rows have a fixed height of kStatsRowHeight pixels; an owner may set a different default
  // afterwards.
  table->verticalHeader()->setDefaultSectionSize(kStatsRowHeight);
  table->horizontalHeader()->setSectionsClickable(true);
  table->horizontalHeader()->setHighlightSections(false);
  table->horizontalHeader()->setStretchLastSection(false);
  table->horizontalHeader()->setSortIndicatorShown(false);
  // Forcing Base and Text to white and black makes unpainted areas match the white background the
  // delegate paints.
  QPalette palette = table->palette();
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::Text, Qt::black);
  table->setPalette(palette);
  return table;
}

TStatsRowDelegate::TStatsRowDelegate(QAbstractItemView* view, std::recursive_mutex* lock,
                                     TPaintCell paintCell)
    : QStyledItemDelegate(view), View(view), Lock(lock), PaintCell(std::move(paintCell)) {}

void TStatsRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  const bool selected = option.state & QStyle::State_Selected;
  QColor background = Qt::white;
  // A selected row is navy while the view has the focus and grey otherwise.
  if (selected) background = View->hasFocus() ? kRowSelectedFocused : kRowSelectedUnfocused;
  painter->save();
  painter->fillRect(option.rect, background);
  painter->setPen(selected ? Qt::white : Qt::black);
  painter->setFont(option.font);
  // The clip keeps whatever the callback draws, such as bars or long text, inside this cell.
  painter->setClipRect(option.rect);
  // The mutex is recursive, so painting on a thread that already holds the lock, or a callback
  // that locks it again, does not deadlock.
  if (Lock) {
    std::lock_guard lock(*Lock);
    PaintCell(*painter, option.rect, index.row(), index.column(), selected);
  } else {
    PaintCell(*painter, option.rect, index.row(), index.column(), selected);
  }
  painter->restore();
}

void SetHeaderArrow(QHeaderView* header, int section, bool down) {
  // A negative section stands for "no sort column shown" and hides the arrow.
  if (section < 0) {
    header->setSortIndicatorShown(false);
    return;
  }
  header->setSortIndicatorShown(true);
  header->setSortIndicator(section, down ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void DrawCellText(QPainter& painter, const QRect& cell, const QString& text, bool rightAligned) {
  // Example: a 100-pixel-wide cell gives a right-aligned area 94 pixels wide that ends 6 pixels
  // before the edge, or a left-aligned area 98 pixels wide that starts 2 pixels in.
  const QRect area = rightAligned ? cell.adjusted(0, 0, -6, 0) : cell.adjusted(2, 0, 0, 0);
  const QString shown = painter.fontMetrics().elidedText(text, Qt::ElideRight, area.width());
  painter.drawText(area, Qt::AlignVCenter | (rightAligned ? Qt::AlignRight : Qt::AlignLeft), shown);
}

}  // namespace tarnfox
