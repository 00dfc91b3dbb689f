// The folder tree of the tree size view and the chart of one folder's subfolders.
//
// Every folder record gets one node, created when the record leaves the pending queue, so a
// scan in progress shows its folders as they are found. Siblings are kept largest first while
// sizes grow; the ModifiedCount marks of the records let a pass skip every subtree in which no
// file was added since the previous pass, so a pass over an unchanged tree touches one record.
//
// Nodes point into TTreeModel::DirectoryEntries; the tree keeps, by record position, each
// record's node and the ModifiedCount values it last placed and sorted at (records carry no view
// state of their own). Clear the tree (TTreeSizeTree::Clear) before the records are freed. Everything here that
// reads records requires the caller to hold TreeLock.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/model/TreeModel.h"
#include "core/stats/FolderStatistics.h"
#include "core/stats/ListSort.h"

namespace tarnfox {

class IUserInterface;

struct TTreeSizeNode {
  TDirectoryEntry* Entry = nullptr;     // nullptr only for the invisible top node
  TTreeSizeNode* Parent = nullptr;      // the top node for the root folder's node
  std::vector<TTreeSizeNode*> Children;  // display order
  std::string Caption;                  // "  12.5 MB name", built when the size changes
  int32_t Row = 0;                      // position in Parent->Children
  // Children already announced to observers of the tree (a view model). The nodes past it
  // were created by the current pass; see TTreeSizeTree::CreatePendingNodes.
  int32_t ShownChildren = 0;
};

// Work done since the counters were last reset; an incremental pass over an unchanged tree
// leaves all of them at zero.
struct TTreeSizeCounters {
  int64_t NodesCreated = 0;
  int64_t CaptionsBuilt = 0;
  int64_t NodesPlaced = 0;      // nodes whose place among their siblings was checked
  int64_t NodesMoved = 0;
  int64_t ChildListsSorted = 0;  // ChildrenEntries lists sorted by size
};

class TTreeSizeTree {
 public:
  // Pixel width of a text as the tree draws it; captions pad the size text to 50 pixels.
  using TMeasureText = std::function<int(const std::string& text)>;

  // Inconsistencies ("x13", "x14", "x55", "x12") are shown on `ui`; the pass goes on.
  TTreeSizeTree(IUserInterface& ui, TMeasureText measureText);
  TTreeSizeTree(const TTreeSizeTree&) = delete;
  TTreeSizeTree& operator=(const TTreeSizeTree&) = delete;

  // The invisible parent of the root folder's node; it has no entry.
  TTreeSizeNode& Top() { return TopNode; }
  const TTreeSizeNode& Top() const { return TopNode; }
  TTreeSizeNode* RootNode() const {
    return TopNode.Children.empty() ? nullptr : TopNode.Children.front();
  }
  bool Empty() const { return TopNode.Children.empty(); }
  int64_t NodeCount() const { return static_cast<int64_t>(Nodes.size()); }
  // The record's node; null when it has none yet.
  TTreeSizeNode* NodeOf(const TDirectoryEntry* entry) const {
    const auto at = static_cast<size_t>(entry->Idx()) - 1;
    return at < Marks.size() && Marks[at].Record == entry ? Marks[at].Node : nullptr;
  }
  // Whether the nodes were made for the records `records` holds now (not for records since
  // reset).
  bool BuiltFor(const TDirectoryEntries& records) const {
    return !Empty() && RecordsGeneration == records.ClearCount();
  }

  // Frees every node and forgets the records' marks.
  void Clear();
  // Marks every node's children as announced (after observers re-read the whole tree).
  void ShowAllChildren();

  // Sorts ChildrenEntries by TotalSize, largest first, in every subtree whose ModifiedCount
  // moved since it was last sorted. Stable: equal sizes keep the order the
  // previous sort gave them, which is also their order in the tree, so the re-placing pass
  // that follows visits equal siblings front to back. REQUIRES: TreeLock.
  void SortDirectoryAnalysisData(TTreeModel& tree, TDirectoryEntry* entry);

  // Makes a node and its caption for every queued record, taking them from the front of the
  // queue. New nodes are appended to their parent, past ShownChildren. Returns the parents
  // that received nodes, each once, every parent after its own parent. REQUIRES: TreeLock.
  std::vector<TTreeSizeNode*> CreatePendingNodes(TTreeModel& tree);

  // Whether CheckNodeMoveUp_Recursive on the root would do any work. REQUIRES: TreeLock.
  bool RootChanged(TTreeModel& tree);

  // Rebuilds the captions of the changed nodes below `entry` and moves each such node in
  // front of the contiguous run of strictly smaller siblings before it. Nodes only move
  // forwards (sizes only grow); a sibling of equal size is never overtaken. REQUIRES: TreeLock.
  void CheckNodeMoveUp_Recursive(TTreeModel& tree, TDirectoryEntry* entry);

  // Builds and stores the caption of the record's node: the size in megabytes with one
  // decimal, padded with spaces in front to 50 pixels, " MB ", then the full path for the
  // root record (no parent) and the folder name for any other.
  void GenerateTreeNodeText(TTreeModel& tree, TDirectoryEntry* entry);

  TTreeSizeCounters Counters;

 private:
  void CreateDirectoryAnalysisTreeNodes(TTreeModel& tree, TDirectoryEntry* entry,
                                        std::vector<TTreeSizeNode*>& grownParents);
  TTreeSizeNode* CalcInsertPoint(TTreeSizeNode* node);
  void MoveNodeTo(TTreeSizeNode* node, TTreeSizeNode* before);

  // What the tree knows of one record, by its position.
  struct TRecordMarks {
    const TDirectoryEntry* Record = nullptr;
    TTreeSizeNode* Node = nullptr;
    int32_t PlacedAt = 0;  // ModifiedCount when the node was last re-placed
    int32_t SortedAt = 0;  // ModifiedCount when the children were last sorted
  };
  TRecordMarks& MarksOf(const TDirectoryEntry* entry);

  IUserInterface& UI;
  TMeasureText MeasureText;
  std::vector<TRecordMarks> Marks;
  uint64_t RecordsGeneration = 0;
  int SpaceWidth = 0;  // measured once
  std::unordered_map<std::string, int> ShapeWidths;
  TTreeSizeNode TopNode;
  std::deque<TTreeSizeNode> Nodes;  // owns every node but the top one; addresses are stable
};

// The chart list's columns in display order.
const std::vector<TListColumnInfo<TFolderColumn>>& TreeSizeChartColumns();

// The chart's comparison in the column's first order: the column's key, then FolderName
// ascending (case ignored). "Date" has no key and so sorts by name.
int CompareTreeSizeChartRows(TFolderColumn column, const TDirectoryEntry* a,
                             const TDirectoryEntry* b);

// Length of a row's bar: the usable width scaled by size ÷ maximum, truncated; 0 when the
// maximum is 0 or less.
int TreeSizeBarLength(int usableWidth, int64_t size, int64_t maximum);

// The direct subfolders of one folder, as the chart list shows them.
class TTreeSizeChart {
 public:
  std::vector<TDirectoryEntry*> Rows;  // display order
  int64_t Maximum = -1;                // the largest TotalSize among the rows
  TListSortState<TFolderColumn> SortState;

  // Lists the folder's ChildrenEntries in their order and takes their largest size.
  // REQUIRES: TreeLock.
  void Fill(const TDirectoryEntry* folder);
  // Sorts by the sort column, or, without one, as a click on "Bar" would. REQUIRES: TreeLock.
  void SortOrDefault();
  // The header rule: a new column sorts in its first order, the sort column again inverts.
  void ColumnClick(TFolderColumn column);
  void Clear() {
    Rows.clear();
    Maximum = -1;
  }

 private:
  void Sort();
};

}  // namespace tarnfox
