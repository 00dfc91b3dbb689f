/*
 * Supplies the table model of a compare list. Cell texts come from CompareCellText through the
 * text callback of the base TLvXTableModel, and data() adds the background, foreground, alignment
 * and icon roles. The model reads the list's LvItems by reference, so its owner must reset it
 * after changing the rows.
 */
#include "gui/compare/CompareListModel.h"

#include <QColor>
#include <QStringList>
#include <utility>

#include "core/support/DateTime.h"

namespace tarnfox {

namespace {

// These overloads let RowColour work on both record types: a side is present when its pointer is
// non-null.
bool HasLeft(const TMergedFileEntry& e) { return e.FileLeft != nullptr; }
bool HasRight(const TMergedFileEntry& e) { return e.FileRight != nullptr; }
bool HasLeft(const TMergedFolderEntry& e) { return e.DirLeft != nullptr; }
bool HasRight(const TMergedFolderEntry& e) { return e.DirRight != nullptr; }

template <typename TRecord>
QColor RowColour(const TRecord& e) {
  const bool left = HasLeft(e), right = HasRight(e);
  // One-sided rows are coloured by side before sizes are looked at, so a left-only row stays red
  // even when its sizes differ.
  if (right && !left) return QColor(221, 221, 255);
  if (left && !right) return QColor(255, 221, 221);
  if (e.SizeLeft != e.SizeRight) return QColor(187, 255, 187);
  // Dates are compared only when the sizes match; a difference of exactly one second still gives
  // white.
  if (SecondDiffAbs(e.DateMLeft, e.DateMRight) > 1) return QColor(221, 255, 221);
  return QColor(Qt::white);
}

QStringList Captions(const TCompareColumns& columns) {
  QStringList out;
  for (const TCompareColumn& c : columns) out << c.Caption;
  return out;
}

}  // namespace

template <typename TRecord>
TCompareListModel<TRecord>::TCompareListModel(TLvX<TRecord>& lvx, const TCompareColumns& columns,
                                              bool grouped, TDecoration decoration,
                                              QObject* parent)
    : TLvXTableModel<TRecord>(lvx, Captions(columns),
                              [columns, grouped](TRecord* r, int column) {
                                // The columns are captured by value because the parameter is a
                                // reference that need not outlive the model.
                                return QString::fromStdString(
                                    CompareCellText(*r, columns[column].Key, grouped));
                              },
                              parent),
      Items(lvx.LvItems),
      Columns(columns),
      Decoration(std::move(decoration)) {}

template <typename TRecord>
QVariant TCompareListModel<TRecord>::data(const QModelIndex& index, int role) const {
  // A row past the end of Items gets an empty value instead of reading out of range.
  if (!index.isValid() || index.row() >= static_cast<int>(Items.size())) return {};
  TRecord* record = Items[index.row()];
  switch (role) {
    case Qt::BackgroundRole: return RowColour(*record);
    // A fixed black keeps the text readable on every row background.
    case Qt::ForegroundRole: return QColor(Qt::black);
    case Qt::TextAlignmentRole:
      return static_cast<int>(Qt::AlignVCenter | (RightAligned(Columns[index.column()].Key)
                                                       ? Qt::AlignRight
                                                       : Qt::AlignLeft));
    case Qt::DecorationRole:
      // The icon goes only in the first column, and only when a decoration was given.
      return index.column() == 0 && Decoration ? Decoration(record) : QVariant();
    // Display text and every other role come from the base model.
    default: return TLvXTableModel<TRecord>::data(index, role);
  }
}

// Only these two record types can use the model.
template class TCompareListModel<TMergedFileEntry>;
template class TCompareListModel<TMergedFolderEntry>;

}  // namespace tarnfox
