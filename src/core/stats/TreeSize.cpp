/*
 * Keeps a tree of display nodes that mirrors the folder records, plus a chart of one folder's
 * children. Records queued in tree.PendingDirectoryEntries become nodes, each hung under its
 * parent's node. Per-record Marks, indexed by Idx() - 1, hold each record's node and the
 * ModifiedCount it had when its children were last sorted and when it was last placed. Later
 * passes compare those counts to skip unchanged subtrees, re-sort child index lists largest first,
 * move grown nodes up among their siblings and rebuild their "size MB name" captions. The chart
 * lists a folder's children, keeps the largest size for bar lengths and sorts by column with a
 * name tie-break.
 */
#include "core/stats/TreeSize.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/support/Compare.h"
#include "core/support/Text.h"
#include "core/support/UserInterface.h"

namespace tarnfox {

namespace {

// Pixel width that each size text is padded up to, so the sizes in the captions line up.
constexpr int kMinSizeTextWidth = 50;

using TColumnInfo = TListColumnInfo<TFolderColumn>;

// "level" sorts deepest first yet shows the "up" arrow: the arrow follows the column's
// marker, not its order.
const std::vector<TColumnInfo> kChartColumns = {
    {TFolderColumn::Path, "Path", 280, false, false},
    {TFolderColumn::Bar, "Bar", 500, true, true},
    {TFolderColumn::TotalSize, "Total Size", 90, true, true},
    {TFolderColumn::PercentOfParent, "% of parent", 70, true, true},
    {TFolderColumn::TotalDirs, "Total Dirs", 60, true, true},
    {TFolderColumn::TotalFiles, "Total Files", 60, true, true},
    {TFolderColumn::RootSize, "Root Size", 90, true, true},
    {TFolderColumn::RootDirs, "Root Dirs", 60, true, true},
    {TFolderColumn::RootFiles, "Root Files", 60, true, true},
    {TFolderColumn::Date, "Date", 0, true, false},
    {TFolderColumn::FullPath, "Full Path", 300, false, false},
    {TFolderColumn::Level, "level", 40, true, false},
};

// When ModifiedCount differs from `*position`, stores it there. Returns whether it differed.
bool TakeModifiedCount(TDirectoryEntry* entry, int32_t* position) {
  // Equal counts mean the record is unchanged since the mark was last taken; the mark stays as it
  // was.
  if (entry->ModifiedCount == *position) return false;
  *position = entry->ModifiedCount;
  return true;
}

}  // namespace

// MeasureText may be empty; captions then get no padding.
TTreeSizeTree::TTreeSizeTree(IUserInterface& ui, TMeasureText measureText)
    : UI(ui), MeasureText(std::move(measureText)) {}

// TopNode's children and Marks hold node pointers, so they are cleared together with Nodes.
void TTreeSizeTree::Clear() {
  Nodes.clear();
  TopNode.Children.clear();
  TopNode.ShownChildren = 0;
  Marks.clear();
  RecordsGeneration = 0;
}

void TTreeSizeTree::ShowAllChildren() {
  // Counting every existing child as shown means a parent is reported again in grownParents only
  // when it receives a later child.
  TopNode.ShownChildren = static_cast<int32_t>(TopNode.Children.size());
  for (TTreeSizeNode& node : Nodes) node.ShownChildren = static_cast<int32_t>(node.Children.size());
}

TTreeSizeTree::TRecordMarks& TTreeSizeTree::MarksOf(const TDirectoryEntry* entry) {
  // Idx() is used as 1-based here. Growth at least doubles: 8 slots and at = 19 give max(20, 16) =
  // 20 slots.
  const auto at = static_cast<size_t>(entry->Idx()) - 1;
  if (at >= Marks.size()) Marks.resize(std::max(at + 1, Marks.size() * 2));
  TRecordMarks& marks = Marks[at];
  // A slot still holding another record, for example after a reset, starts over, so an old node or
  // count never applies to this record.
  if (marks.Record != entry) marks = TRecordMarks{entry};
  return marks;
}

void TTreeSizeTree::SortDirectoryAnalysisData(TTreeModel& tree, TDirectoryEntry* entry) {
  if (tree.DirectoryEntries.Count() == 0) return;
  // An unchanged record returns here before recursing, so its whole subtree is skipped.
  if (!TakeModifiedCount(entry, &MarksOf(entry).SortedAt)) return;
  ++Counters.ChildListsSorted;
  // Sorts the child index array in place, largest TotalSize first; stable, so equal sizes keep
  // their order.
  uint32_t* indices = entry->ChildrenEntries.Indices();
  std::stable_sort(indices, indices + entry->ChildrenEntries.Count(),
                   [entry](uint32_t a, uint32_t b) {
                     return TDirectoryEntries::RecordOf(entry, a)->TotalSize >
                            TDirectoryEntries::RecordOf(entry, b)->TotalSize;
                   });
  // Leaf children have nothing to sort, so they are not visited.
  for (TDirectoryEntry* child : entry->ChildrenEntries)
    if (!child->ChildrenEntries.Empty()) SortDirectoryAnalysisData(tree, child);
}

std::vector<TTreeSizeNode*> TTreeSizeTree::CreatePendingNodes(TTreeModel& tree) {
  std::vector<TTreeSizeNode*> grownParents;
  for (;;) {
    // Taking from the front keeps the queue's order; a child queued before its parent would find
    // no parent node and be dropped.
    if (tree.PendingDirectoryEntries.empty()) break;
    TDirectoryEntry* entry = tree.PendingDirectoryEntries.front();
    tree.PendingDirectoryEntries.pop_front();
    CreateDirectoryAnalysisTreeNodes(tree, entry, grownParents);
  }
  return grownParents;
}

void TTreeSizeTree::CreateDirectoryAnalysisTreeNodes(TTreeModel& tree, TDirectoryEntry* entry,
                                                     std::vector<TTreeSizeNode*>& grownParents) {
  // A record that already has a node is reported and left alone.
  if (NodeOf(entry)) {
    UI.ShowMessage("x14");
    return;
  }
  const bool isRoot = tree.DirectoryEntries.Count() > 0 && entry == tree.DirectoryEntries[0];
  TTreeSizeNode* parent = &TopNode;
  if (!isRoot) {
    // A non-root record needs its parent's node to exist already; otherwise it is reported and
    // dropped.
    parent = entry->ParentIdx ? NodeOf(entry->ParentIdx) : nullptr;
    if (!parent) {
      UI.ShowMessage("x13");
      return;
    }
  }
  TTreeSizeNode* node;
  if (isRoot && !TopNode.Children.empty()) {
    node = TopNode.Children.front();  // the tree holds one root; a second root record takes it
  } else {
    node = &Nodes.emplace_back();
    node->Parent = parent;
    // Row is the position among the siblings; a new node goes to the end.
    node->Row = static_cast<int32_t>(parent->Children.size());
    // A parent's first new child registers it; the parent's own node was created (and
    // registered with its parent) earlier, so the list runs parents before children.
    if (parent->Children.size() == static_cast<size_t>(parent->ShownChildren))
      grownParents.push_back(parent);
    parent->Children.push_back(node);
  }
  node->Entry = entry;
  MarksOf(entry).Node = node;
  // Remembers the registry's ClearCount whenever a root record is bound.
  if (isRoot) RecordsGeneration = tree.DirectoryEntries.ClearCount();
  ++Counters.NodesCreated;
  GenerateTreeNodeText(tree, entry);
}

bool TTreeSizeTree::RootChanged(TTreeModel& tree) {
  if (tree.DirectoryEntries.Count() == 0) return false;
  TDirectoryEntry* root = tree.DirectoryEntries[0];
  const TTreeSizeNode* node = NodeOf(root);
  // False when the root has no node yet; otherwise true when its ModifiedCount moved since it was
  // last placed.
  return node && root->ModifiedCount != Marks[static_cast<size_t>(root->Idx()) - 1].PlacedAt;
}

void TTreeSizeTree::CheckNodeMoveUp_Recursive(TTreeModel& tree, TDirectoryEntry* entry) {
  TTreeSizeNode* node = NodeOf(entry);
  // Records without a node, or unchanged since the last placement, stop the descent here.
  if (!node || !TakeModifiedCount(entry, &MarksOf(entry).PlacedAt)) return;
  ++Counters.NodesPlaced;
  GenerateTreeNodeText(tree, entry);
  // Only earlier siblings are examined, so a node can only move toward the front.
  if (TTreeSizeNode* before = CalcInsertPoint(node)) MoveNodeTo(node, before);
  for (TDirectoryEntry* child : entry->ChildrenEntries) CheckNodeMoveUp_Recursive(tree, child);
}

TTreeSizeNode* TTreeSizeTree::CalcInsertPoint(TTreeSizeNode* node) {
  TTreeSizeNode* candidate = nullptr;
  const int64_t size = node->Entry->TotalSize;
  // Walks toward row 0 past strictly smaller siblings. With sizes 9, 4, 3 and a node of 7 at row
  // 3, rows 2 and 1 become candidates, row 0 stops the walk, and the node goes to row 1, giving 9,
  // 7, 4, 3.
  for (int32_t row = node->Row - 1; row >= 0; --row) {
    TTreeSizeNode* sibling = node->Parent->Children[row];
    // A sibling without a record is reported and ends the search, keeping the candidate found so
    // far.
    if (!sibling->Entry) {
      UI.ShowMessage("x55");
      break;
    }
    if (sibling->Entry->TotalSize >= size) break;
    candidate = sibling;
  }
  // Null when the previous sibling is at least as large or the node is at row 0.
  return candidate;
}

void TTreeSizeTree::MoveNodeTo(TTreeSizeNode* node, TTreeSizeNode* before) {
  // Requires a common parent and a target that sits before the node.
  if (!node->Parent || before->Parent != node->Parent || before->Row >= node->Row) {
    UI.ShowMessage("x12");
    return;
  }
  std::vector<TTreeSizeNode*>& siblings = node->Parent->Children;
  const auto first = siblings.begin() + before->Row;
  const auto last = siblings.begin() + node->Row + 1;
  // Rotation puts the node at the target's row and shifts the rows in between one place down; only
  // that range is renumbered.
  std::rotate(first, siblings.begin() + node->Row, last);
  for (auto it = first; it != last; ++it) (*it)->Row = static_cast<int32_t>(it - siblings.begin());
  ++Counters.NodesMoved;
}

void TTreeSizeTree::GenerateTreeNodeText(TTreeModel& tree, TDirectoryEntry* entry) {
  TTreeSizeNode* node = NodeOf(entry);
  if (!node) return;
  std::string size = FormatN(1, static_cast<double>(entry->TotalSize) / 1048576.0);
  if (MeasureText) {
    // Padding by pixels, not characters, lines the sizes up in a proportional font. Text is
    // measured once per caption (measuring shapes the text, and there is a caption per folder).
    if (SpaceWidth <= 0) SpaceWidth = std::max(1, MeasureText(" "));
    // Digits are equally wide in user-interface fonts, so sizes of one shape ("0,000.0") share
    // one width.
    std::string shape = size;
    for (char& c : shape)
      if (c >= '0' && c <= '9') c = '0';
    // One measurement per digit shape; later sizes of the same shape reuse the cached width.
    auto [known, added] = ShapeWidths.try_emplace(shape, 0);
    if (added) known->second = MeasureText(shape);
    const int missing = kMinSizeTextWidth - known->second;
    // Rounds up to whole spaces: 13 missing pixels with 4-pixel spaces give (13 + 3) / 4 = 4
    // spaces.
    if (missing > 0) size.insert(0, static_cast<size_t>((missing + SpaceWidth - 1) / SpaceWidth), ' ');
  }
  const std::string label =
      entry->ParentIdx ? std::string(entry->FolderName()) : entry->CalcPath(tree.PathSeparator);
  node->Caption = size + " MB " + label;
  ++Counters.CaptionsBuilt;
}

const std::vector<TListColumnInfo<TFolderColumn>>& TreeSizeChartColumns() { return kChartColumns; }

int CompareTreeSizeChartRows(TFolderColumn column, const TDirectoryEntry* a,
                             const TDirectoryEntry* b) {
  // The path columns and "Date" keep r at 0, so the name alone decides.
  int r = 0;
  switch (column) {
    case TFolderColumn::Path:
    case TFolderColumn::FullPath:
    case TFolderColumn::Date:
      break;
    case TFolderColumn::Bar:
    case TFolderColumn::PercentOfParent:
      r = CompareSingle(GetPercentageFromParent(b), GetPercentageFromParent(a));
      break;
    case TFolderColumn::Level:
      // Operands swapped: deepest first in the first order.
      r = CompareInt64(b->Level(), a->Level());
      break;
    default:
      // The remaining columns share the folder statistics keys, all largest first.
      r = CompareFolderRows(column, a, b);
      break;
  }
  // Every column falls back to the name here, and an inverse sort negates that tie-break too.
  return r != 0 ? r : CompareStringCI_101(a->FolderName(), b->FolderName());
}

int TreeSizeBarLength(int usableWidth, int64_t size, int64_t maximum) {
  // Zero or negative maximum gives no bar. Long double keeps width × size from overflowing: width
  // 500, size 30, maximum 120 give 125.
  if (maximum <= 0) return 0;
  return static_cast<int>(
      std::trunc(static_cast<long double>(usableWidth) * size / static_cast<long double>(maximum)));
}

void TTreeSizeChart::Fill(const TDirectoryEntry* folder) {
  Clear();
  // Rows take the folder's child order; Maximum ends as the largest child TotalSize.
  Rows.reserve(folder->ChildrenEntries.Count());
  for (TDirectoryEntry* child : folder->ChildrenEntries) {
    Rows.push_back(child);
    Maximum = std::max(Maximum, child->TotalSize);
  }
}

void TTreeSizeChart::SortOrDefault() {
  // The default column is "Bar", the share of the parent, largest first.
  if (!SortState.Column) SortState.Click(TFolderColumn::Bar);
  Sort();
}

void TTreeSizeChart::ColumnClick(TFolderColumn column) {
  SortState.Click(column);
  Sort();
}

void TTreeSizeChart::Sort() { SortRows(Rows, SortState, CompareTreeSizeChartRows); }

}  // namespace tarnfox
