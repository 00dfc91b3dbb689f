/*
 * Lays out a size tree as nested rectangles, converts them into pixel boxes, and runs zooming,
 * resizing and view history on top of them. Children get Big rectangles inside their parent's own
 * Big rectangle, as strips spanning the shorter side, and a run of children is split in two where
 * a strip grows too elongated. DiskTreeMap_CalculatePixels scales these rectangles into each
 * parent's pixel box and recurses only into children big enough to show. Layout is lazy:
 * PlaceChildrenOf places one level and marks folders LayoutPending until they are drawn or zoomed
 * to. Most entry points hold Tree.TreeLock, a recursive mutex, so they can call one another while
 * holding it.
 */
#include "core/treemap/TreemapLayout.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "core/support/UserInterface.h"

namespace tarnfox {

namespace {

// A whole number in 32-bit range with optional leading blanks and sign, nothing after it.
std::optional<int32_t> ParseWholeNumber(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // from_chars accepts a leading '-' but not '+', so one '+' is dropped here. '  +12' gives 12,
  // while '12 ' (trailing blank), an empty text and values beyond 32 bits give nothing.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int32_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

// ---- Layout ----

void TTreemapLayout::PlaceRoot(TDiskTreeMapEntry* root) {
  // Negative totals only come from inconsistent sizes; they get no area rather than NaN.
  const double bytes = std::max<int64_t>(root->SizeTotal, 0);
  // Gives the root an area equal to its byte count with the drawing area's aspect: W 200, H 100
  // and 800 bytes give 40 × 20. W and H must be positive, and both callers check this first.
  const double w = W, h = H;
  root->BigX() = root->BigY() = 0;
  root->BigW() = static_cast<float>(std::sqrt(w / h * bytes));
  root->BigH() = static_cast<float>(std::sqrt(h / w * bytes));
}

// Shows the whole tree: the window spans the drawing area and the root's canvas is W × H pixels.
// The root's BoxInfo is created when missing, because the pixel pass returns at once for an entry
// without one.
void TTreemapLayout::ResetView(TDiskTreeMapEntry* root) {
  ViewLeft = ViewTop = 0;
  ViewRight = static_cast<float>(W);
  ViewBottom = static_cast<float>(H);
  if (!root->BoxInfo()) root->BoxInfo() = new TBoxInfo();
  root->BoxInfo()->PixelsW = static_cast<float>(W);
  root->BoxInfo()->PixelsH = static_cast<float>(H);
}

void TTreemapLayout::DiskTreeMap_CalculateGraph(bool resetView) {
  // Held through layout and pixels so other threads never see a half-placed tree. Because the
  // mutex is recursive, UpdateNow and cbIncludeFreeSpaceClick can call this while already holding
  // it.
  std::lock_guard lock(Tree.TreeLock);
  TDiskTreeMapEntry* root = Tree.Root();
  // Without a drawing area there is no aspect to lay out for; the last layout stays.
  if (!root || W <= 0 || H <= 0) return;
  // The size pass sorts each modified entry's children as it reaches it, while they are in
  // the cache, instead of a walk over the whole registry first.
  PlaceRoot(root);
  const auto start = std::chrono::steady_clock::now();
  PlaceChildrenOf(root);
  RecordLayoutTime(start);
  // A canvas never sized (a relayout during the first scan) starts at zoom 1 too, or
  // nothing would be drawn until the scan ends.
  const bool unsized = !root->BoxInfo() || !(root->BoxInfo()->PixelsW > 0) ||
                       !(root->BoxInfo()->PixelsH > 0);
  if (resetView || unsized) ResetView(root);
  DiskTreeMap_CalculatePixels(root, false);
}

void TTreemapLayout::DiskTreeMap_CalculateLayout() {
  // A full, eager layout: the root's children start at level 1, and PlaceOneLevel stays as
  // PlaceChildrenOf leaves it (false), so every level is placed now. The caller must hold the
  // lock.
  LayoutLevel = 1;
  const auto start = std::chrono::steady_clock::now();
  if (TDiskTreeMapEntry* root = Tree.Root()) DiskTreeMap_LayoutChildren(root, TLayoutRange());
  RecordLayoutTime(start);
}

void TTreemapLayout::RecordLayoutTime(std::chrono::steady_clock::time_point start) {
  LayoutSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", LayoutSeconds * 1000);
  DebugTreemapTiming = text;
}

void TTreemapLayout::PlaceChildrenOf(TDiskTreeMapEntry* entry) {
  int32_t depth = 0;
  // Depth counts ancestors, so the root's children get Level 1 and the root's grandchildren Level
  // 2. Setting SplitDepth to 0 makes the call sort the children before placing them.
  for (const TDiskTreeMapEntry* e = entry; e->ParentNodeIdx; e = e->ParentNodeIdx) ++depth;
  LayoutLevel = depth + 1;
  SplitDepth = 0;
  PlaceOneLevel = true;
  DiskTreeMap_LayoutChildren(entry, TLayoutRange());
  PlaceOneLevel = false;
}

void TTreemapLayout::PlacePathTo(TDiskTreeMapEntry* entry) {
  std::vector<TDiskTreeMapEntry*> path;
  for (TDiskTreeMapEntry* e = entry; e; e = e->ParentNodeIdx)
    path.push_back(e);
  // Works from the root down, because each entry's children are placed inside the Big rectangle
  // that its parent's layout gave it. A null entry leaves the path empty.
  for (auto it = path.rbegin(); it != path.rend(); ++it)
    if ((*it)->LayoutPending) PlaceChildrenOf(*it);
}

void TTreemapLayout::DiskTreeMap_LayoutChildren(TDiskTreeMapEntry* entry, TLayoutRange range) {
  if (Tree.TreeMapEntries.Count() == 0 || !entry) return;
  // Split halves call this again for the same entry with SplitDepth above 0. Sorting only in the
  // outer call keeps the halves' index ranges pointing at the same children.
  if (SplitDepth == 0) {
    entry->SortDiskTreeMapChildren();
    entry->LayoutPending = false;
  }
  entry->Modified = false;
  // The view state is looked up once per entry: it lives beside the tree, not in the entry.
  TEntryViewState& view = entry->ViewState();
  // An entry without bytes gets no area: its Big rectangle is zeroed and any pixel box is replaced
  // by a fresh one. Its descendants are only sorted, not placed.
  if (entry->SizeTotal == 0) {
    SortSubtree(entry);
    if (view.BoxInfo) {
      delete view.BoxInfo;
      view.BoxInfo = new TBoxInfo();
    }
    view.BigX = view.BigY = view.BigW = view.BigH = 0;
    return;
  }

  const TEntryChildren& children = entry->ChildrenEntries;
  // Most entries are files: with no children there is nothing to place below them.
  if (children.Empty()) return;
  float cx = 0, cy = 0, cw = 0, ch = 0;
  int32_t from = 0, to = 0;
  int64_t remaining = 0;
  if (SplitDepth == 0) {
    cw = std::max(view.BigW, 0.0f);
    ch = std::max(view.BigH, 0.0f);
    from = 0;
    to = static_cast<int32_t>(children.Count()) - 1;
    const int64_t total = entry->GetChildrenBytesSize(from, to);
    // The children get their share of the entry's area, anchored at its top-left corner:
    // the full width or height where a square would not fit, a square otherwise. Further
    // names of a hard-linked file show their size without adding it to the folder: the
    // children then share the folder's area, never more.
    double area = static_cast<double>(std::min(total, entry->SizeTotal)) /
                  static_cast<double>(entry->SizeTotal) * cw * ch;
    if (!(area > 0)) area = 0;  // inconsistent (negative) sizes get no area, not NaN
    // Example: if the children hold half the bytes of a 100 × 40 entry, area is 2000 and the side
    // (44.7) exceeds 40, so they get 50 × 40. At a quarter, the side (31.6) fits both ways and
    // they get a 31.6 square.
    const double side = std::sqrt(area);
    if (side > cw) {
      ch = cw <= 0 ? 0.0f : static_cast<float>(area / cw);
    } else if (side > ch) {
      cw = ch <= 0 ? 0.0f : static_cast<float>(area / ch);
    } else {
      cw = ch = static_cast<float>(side);
    }
    remaining = total;
  } else {
    cx = range.X;
    cy = range.Y;
    cw = range.W;
    ch = range.H;
    from = range.FromIdx;
    to = range.ToIdx;
    remaining = range.Size;
  }

  const int32_t runLength = to - from + 1;
  for (int32_t i = from; i <= to; ++i) {
    TDiskTreeMapEntry* child = children[static_cast<uint32_t>(i)];
    if (remaining == 0) {
      // Bytes left after remaining reaches 0 mean the children add up to more than the rectangle
      // was sized for. The message reports this and the rest of the run stays unplaced.
      if (child->SizeTotal > 0) UI.ShowMessage("parent_size_REMAINING=0");
      break;
    }
    // Each strip is sized by the child's share of the bytes still to place. In 100 × 40 with 1000
    // bytes left, a 250-byte child gets 25 × 40; the next child then measures against 75 × 40 and
    // 750 bytes, so every strip keeps its share of the whole.
    const bool wide = cw > ch;
    const double share =
        remaining < 0 ? 0.0 : static_cast<double>(child->SizeTotal) / static_cast<double>(remaining);
    if (remaining < 0) UI.ShowMessage(wide ? "parent_size_REMAINING=0" : "parent_size_REMAINING = 0");
    const float bw = wide ? static_cast<float>(share * cw) : cw;
    const float bh = wide ? ch : static_cast<float>(share * ch);
    // Too thin to show: skipped without taking its bytes, so the next child is measured
    // against the same rectangle.
    if (bw <= 1 || bh <= 1) continue;

    // A strip more elongated than SquareFactor, in a run of more than two children, stops strip
    // placement. The run from this child on is split at FindMiddleChildrenIdxBasedOnSize into two
    // ranges laid side by side along the long side, and each range recurses with its own
    // rectangle.
    if (SquarifyBoxes && runLength > 2 &&
        (static_cast<double>(bw) / bh > SquareFactor || static_cast<double>(bh) / bw > SquareFactor)) {
      ++SplitDepth;
      const int32_t middle = entry->FindMiddleChildrenIdxBasedOnSize(i, to, UI);
      if (middle >= 0) {
        const auto r = static_cast<double>(remaining);
        const int64_t firstSize = entry->GetChildrenBytesSize(i, middle - 1);
        // Widths follow bytes: in a wide, 100-pixel rectangle with 1000 bytes left, a first half
        // of 600 bytes is 60 wide, and the 400-byte second half starts at cx + 60 with width 40.
        // Halves of 3 pixels or less on a side are not placed.
        TLayoutRange first{cx, cy, cw, ch, i, middle - 1, firstSize};
        if (wide)
          first.W = static_cast<float>(static_cast<double>(firstSize) * cw / r);
        else
          first.H = static_cast<float>(static_cast<double>(firstSize) * ch / r);
        if (first.W > 3 && first.H > 3) DiskTreeMap_LayoutChildren(entry, first);

        const int64_t secondSize = entry->GetChildrenBytesSize(middle, to);
        TLayoutRange second{cx, cy, cw, ch, middle, to, secondSize};
        if (wide) {
          second.X = cx + first.W;
          second.W = static_cast<float>(static_cast<double>(secondSize) * cw / r);
        } else {
          second.Y = cy + first.H;
          second.H = static_cast<float>(static_cast<double>(secondSize) * ch / r);
        }
        if (second.W > 3 && second.H > 3) DiskTreeMap_LayoutChildren(entry, second);
      }
      --SplitDepth;
      break;  // the halves placed the rest of the run
    }

    // Coordinates are relative to this entry's Big rectangle, with 0, 0 as its origin, for plain
    // strips and split halves alike.
    TEntryViewState& placed = child->ViewState();
    placed.BigX = cx;
    placed.BigY = cy;
    placed.BigW = bw;
    placed.BigH = bh;
    if (wide) {
      cx += bw;
      cw -= bw;
    } else {
      cy += bh;
      ch -= bh;
    }
    remaining -= child->SizeTotal;
    // A parent without width or height cannot hold children; after the message, the rest of this
    // entry, including its children's layout, is abandoned.
    if (view.BigW == 0 || view.BigH == 0) {
      UI.ShowMessage("thisNode._big_w/h = 0");
      return;
    }
    child->Level = static_cast<int16_t>(LayoutLevel);
  }

  // Only the outer call for an entry goes on to its children. Split halves end here, so the
  // children are not visited once per half.
  if (SplitDepth < 1 && PlaceOneLevel) {
    // Files and empty folders are finished here; folders with bytes wait until drawn.
    for (TDiskTreeMapEntry* child : children) {
      if (child->SizeTotal != 0 && !child->ChildrenEntries.Empty())
        child->LayoutPending = true;
      else
        DiskTreeMap_LayoutChildren(child, TLayoutRange());
    }
  } else if (SplitDepth < 1) {
    for (TDiskTreeMapEntry* child : children) {
      ++LayoutLevel;
      DiskTreeMap_LayoutChildren(child, TLayoutRange());
      --LayoutLevel;
    }
  }
}

void TTreemapLayout::SortSubtree(TDiskTreeMapEntry* entry) {
  for (TDiskTreeMapEntry* child : entry->ChildrenEntries) {
    if (child->ChildrenEntries.Empty()) continue;
    child->SortDiskTreeMapChildren();
    SortSubtree(child);
  }
}

void TTreemapLayout::DiskTreeMap_CalculatePixels(TDiskTreeMapEntry* entry, bool acquire) {
  // The lock is taken only on request, because callers that already hold it or recurse pass false.
  // The early return for an entry without BoxInfo keeps boxes too small to show, and their
  // subtrees, out of the pass.
  std::unique_lock<std::recursive_mutex> lock(Tree.TreeLock, std::defer_lock);
  if (acquire) lock.lock();
  if (!entry || !entry->BoxInfo()) return;
  TBoxInfo& box = *entry->BoxInfo();
  box.BoxPixelsX = kBoxInsetLeft;
  box.BoxPixelsY = kBoxInsetTop;
  box.BoxPixelsW = box.PixelsW - kBoxInsetLeft - kBoxInsetRight;
  box.BoxPixelsH = box.PixelsH - kBoxInsetTop - kBoxInsetBottom;
  box.AbsRect.Left = TruncToInt32(entry->CalcNodeAbsoluteX_in_px());
  box.AbsRect.Top = TruncToInt32(entry->CalcNodeAbsoluteY_in_px());
  box.AbsRect.Right = TruncToInt32(static_cast<double>(box.AbsRect.Left) + box.PixelsW);
  box.AbsRect.Bottom = TruncToInt32(static_cast<double>(box.AbsRect.Top) + box.PixelsH);
  // An empty rectangle or an entry without children needs no child boxes. Only past this point
  // does a pending folder get its children placed, so deferred layout happens only for folders
  // drawn with a visible area.
  if (box.AbsRect.Right <= box.AbsRect.Left || box.AbsRect.Bottom <= box.AbsRect.Top ||
      entry->ChildrenEntries.Empty())
    return;
  if (entry->LayoutPending) PlaceChildrenOf(entry);

  // The children's rectangles as fractions of this entry's (PercX and the like, without
  // looking this entry's view state up again for every child).
  const TEntryViewState& view = entry->ViewState();
  const auto fraction = &TDiskTreeMapEntry::Fraction;
  for (TDiskTreeMapEntry* child : entry->ChildrenEntries) {
    TEntryViewState& placed = child->ViewState();
    const float w = fraction(placed.BigW, view.BigW) * box.BoxPixelsW - 1;  // 1: the gap
    const float h = fraction(placed.BigH, view.BigH) * box.BoxPixelsH - 1;
    // The negated test also rejects NaN. A child below the minimum loses its BoxInfo, so its own
    // subtree is skipped; the next pass still measures it again.
    if (!(w >= kMinBoxPixels) || !(h >= kMinBoxPixels)) {
      delete placed.BoxInfo;
      placed.BoxInfo = nullptr;
      continue;
    }
    if (!placed.BoxInfo) placed.BoxInfo = new TBoxInfo();
    placed.BoxInfo->PixelsX = fraction(placed.BigX, view.BigW) * box.BoxPixelsW;
    placed.BoxInfo->PixelsY = fraction(placed.BigY, view.BigH) * box.BoxPixelsH;
    placed.BoxInfo->PixelsW = w;
    placed.BoxInfo->PixelsH = h;
    DiskTreeMap_CalculatePixels(child, false);
  }

  // The recursion only ever calls itself for children, so these hooks run once per pass, after
  // every box has been computed.
  if (entry == Tree.Root()) {
    if (UpdateScrollbars) UpdateScrollbars();
    if (UpdateGraphFor) UpdateGraphFor(entry, false, true);
  }
}

// ---- Tree lifecycle ----

void TTreemapLayout::DiskTreemap_ClearArray() {
  std::lock_guard lock(Tree.TreeLock);
  Tree.TreeMapEntries.Clear();
  FreeSpaceNode = nullptr;
  Selection.Clear();
}

void TTreemapLayout::DiskTreeMap_Reset(const std::string& directoryText,
                                       std::optional<int64_t> freeBytes) {
  {
    std::lock_guard lock(Tree.TreeLock);
    DiskTreemap_ClearArray();
    Tree.ResetEntries();
    // Relies on ResetEntries leaving the root at index 0 and the free-space entry at index 1.
    TDiskTreeMapEntry* root = Tree.TreeMapEntries[0];
    LayoutLevel = 1;
    SplitDepth = 0;
    FreeSpaceNode = Tree.TreeMapEntries[1];
    const int64_t free = std::max<int64_t>(freeBytes.value_or(0), 0);
    FreeSpaceNode->SizeTotal = free;
    // With the option visible and on, the free-space entry is the root's only child, and its bytes
    // are the root's total.
    if (FreeSpaceOptionVisible && IncludeFreeSpace) {
      root->SizeTotal = free;
      root->SetSizeRoot(free);
      root->ChildrenEntries.Clear();
      root->ChildrenEntries.Add(FreeSpaceNode);
    }
  }
  DirectoryHistory.Add(directoryText);
  ZoomHistory.Clear();
}

bool TTreemapLayout::edTreemapDirectoryChange(bool isMountPoint) {
  FreeSpaceOptionVisible = isMountPoint;
  return FreeSpaceOptionVisible;
}

void TTreemapLayout::cbIncludeFreeSpaceClick(bool checked) {
  IncludeFreeSpace = checked;
  std::lock_guard lock(Tree.TreeLock);
  TTreeMapEntries& entries = Tree.TreeMapEntries;
  TDiskTreeMapEntry* root = Tree.Root();
  if (entries.Count() < 2 || !root) return;
  auto& children = root->ChildrenEntries;
  if (checked) {
    // Already shown (the tree was started with the option on): adding it twice would count
    // the free bytes twice.
    if (FreeSpaceNode && children.IndexOf(FreeSpaceNode) < 0) {
      children.Add(FreeSpaceNode);
      uint32_t* order = children.Indices();
      std::rotate(order, order + children.Count() - 1, order + children.Count());
      root->SizeTotal += FreeSpaceNode->SizeTotal;
      root->AddSizeRoot(FreeSpaceNode->SizeTotal);
      FreeSpaceNode->Modified = true;
      root->Modified = true;
      root->SortDiskTreeMapChildren();
    }
  } else {
    TDiskTreeMapEntry* item = entries[1];
    // Entry 1 is taken as the free-space entry when its name says so, because
    // DiskTreemap_ClearArray may have nulled the pointer. Sizes are subtracted only if the entry
    // really was a child of the root.
    if (item && std::string_view(item->Name()) == "Free Space") FreeSpaceNode = item;
    if (FreeSpaceNode && children.Remove(FreeSpaceNode)) {
      root->SizeTotal -= FreeSpaceNode->SizeTotal;
      root->AddSizeRoot(-FreeSpaceNode->SizeTotal);
    }
  }
  UpdateNow();
}

void TTreemapLayout::UpdateNow() {
  std::lock_guard lock(Tree.TreeLock);
  TDiskTreeMapEntry* root = Tree.Root();
  if (!root) return;
  if (BeforeUpdateNow) BeforeUpdateNow();
  DiskTreeMap_CalculateGraph(false);
  if (UpdateGraphFor) UpdateGraphFor(root, false, true);
  if (AfterUpdateNow) AfterUpdateNow();
}

void TTreemapLayout::bTestDiskTreeMapClick(const std::string& directoryText,
                                           const std::vector<std::string>& memoLines) {
  if (directoryText.empty()) return;
  std::lock_guard lock(Tree.TreeLock);
  DiskTreemap_ClearArray();
  TTreeMapEntries& entries = Tree.TreeMapEntries;
  TDiskTreeMapEntry* root = entries.Add();
  root->SetFolderType(EntryType_Root);
  root->BoxInfo() = new TBoxInfo();
  int64_t total = 0;
  for (const std::string& line : memoLines) {
    // Each line is a size in MiB, and an unparsable line counts as 1. So '5' gives 5,242,880 bytes
    // and 'abc' gives 1,048,576.
    const int32_t megabytes = ParseWholeNumber(line).value_or(1);
    // 32-bit arithmetic, as the tool always had: 2048 MiB and more wrap around.
    const auto bytes = static_cast<int32_t>(static_cast<uint32_t>(megabytes) << 20);
    TDiskTreeMapEntry* child = entries.Add();
    child->SetFileType(EntryType_File);
    child->ParentNodeIdx = root;
    child->SizeTotal = bytes;
    root->ChildrenEntries.Add(child);
    total += bytes;
  }
  root->SizeTotal = total;
  // The tree is built even without a drawing area, but it is placed only when W and H are
  // positive, because PlaceRoot divides by them.
  if (W <= 0 || H <= 0) return;
  PlaceRoot(root);
  DiskTreeMap_CalculateLayout();
  ResetView(root);
  DiskTreeMap_CalculatePixels(root, true);
}

// ---- View ----

TTreemapViewport TTreemapLayout::Viewport() const {
  TTreemapViewport v;
  v.ViewLeft = ViewLeft;
  v.ViewTop = ViewTop;
  v.ViewRight = ViewRight;
  v.ViewBottom = ViewBottom;
  v.W = static_cast<float>(W);
  v.H = static_cast<float>(H);
  if (const TDiskTreeMapEntry* root = Tree.Root(); root && root->BoxInfo()) {
    v.CanvasW = root->BoxInfo()->PixelsW;
    v.CanvasH = root->BoxInfo()->PixelsH;
  }
  return v;
}

void TTreemapLayout::SetViewport(const TTreemapViewport& v) {
  ViewLeft = v.ViewLeft;
  ViewTop = v.ViewTop;
  ViewRight = v.ViewRight;
  ViewBottom = v.ViewBottom;
  if (TDiskTreeMapEntry* root = Tree.Root(); root && root->BoxInfo()) {
    root->BoxInfo()->PixelsW = v.CanvasW;
    root->BoxInfo()->PixelsH = v.CanvasH;
  }
}

void TTreemapLayout::ClampAndPaint(TTreemapViewport v) {
  TDiskTreeMapEntry* root = Tree.Root();
  DiskTreeMap_ClampView(v);
  SetViewport(v);
  DiskTreeMap_CalculatePixels(root, false);
  // Read again because the root's hooks run during the pixel pass. A second clamp and pixel pass
  // happen only when DiskTreeMap_ClampView returns true.
  v = Viewport();
  if (DiskTreeMap_ClampView(v)) {
    SetViewport(v);
    DiskTreeMap_CalculatePixels(root, false);
  }
}

void TTreemapLayout::DiskTreeMap_ZoomToFactors(float fx, float fy) {
  std::lock_guard lock(Tree.TreeLock);
  if (!Tree.Root()) return;
  TTreemapViewport v = Viewport();
  TPointF fixed;
  // The point held fixed while zooming: the mouse for wheel zoom; otherwise the current node, when
  // that option is on and a node exists; otherwise the window centre.
  if (ZoomAtMouse)
    fixed = MousePoint;
  else if (ZoomAtCurrentNode && Selection.CurrentNode)
    fixed = NodeFixedPoint(*Selection.CurrentNode, v, DriftToCentre);
  else
    fixed = WindowCentreFixedPoint(v);
  if (!ApplyZoomFactors(v, fx, fy, fixed)) return;
  ClampAndPaint(v);
}

void TTreemapLayout::DiskTreeMap_ZoomToRect(const TRectF& r) {
  std::lock_guard lock(Tree.TreeLock);
  if (!Tree.Root()) return;
  TTreemapViewport v = Viewport();
  if (!ApplyZoomToRect(v, r)) return;
  ClampAndPaint(v);
}

void TTreemapLayout::bTreeMap_ZoomInOutClick(bool zoomIn) {
  std::lock_guard lock(Tree.TreeLock);
  const TTreemapViewport v = Viewport();
  if (!(v.WindowW() > 0) || !(v.WindowH() > 0)) return;
  const TPointF f = ZoomStepFactors(v, zoomIn);
  DiskTreeMap_ZoomToFactors(f.X, f.Y);
}

bool TTreemapLayout::DiskTreeMap_WheelZoom(bool up) {
  if (MousePoint.X < 0 || MousePoint.X > static_cast<float>(W) || MousePoint.Y < 0 ||
      MousePoint.Y > static_cast<float>(H))
    return false;
  ZoomAtMouse = true;
  bTreeMap_ZoomInOutClick(up);
  ZoomAtMouse = false;
  return true;
}

void TTreemapLayout::bTreeMap_ZoomResetClick() {
  std::lock_guard lock(Tree.TreeLock);
  TDiskTreeMapEntry* root = Tree.Root();
  if (!root) return;
  ResetView(root);
  DiskTreeMap_CalculatePixels(root, true);
}

void TTreemapLayout::DiskTreeMap_ZoomToNode(TDiskTreeMapEntry* entry) {
  std::lock_guard lock(Tree.TreeLock);
  if (!entry) return;
  if (entry->IsFileLike()) {
    // A file is zoomed to with its parent folder selected. The zoom itself happens in later
    // DiskTreeMap_ZoomToFileTick calls, counted from ZoomStep 0.
    Selection.SelectedFolder = entry->ParentNodeIdx;
    Selection.SelectedFile = entry;
  } else {
    Selection.SelectedFolder = entry;
  }
  Selection.ZoomTargetNode = entry;
  ZoomStep = 0;
}

bool TTreemapLayout::DiskTreeMap_ZoomToFileTick() {
  std::lock_guard lock(Tree.TreeLock);
  // Places any pending levels from the root to the target first, so ZoomAnimationTick reads
  // rectangles that exist. Returns true while more ticks are needed.
  PlacePathTo(Selection.ZoomTargetNode);
  const TZoomTick tick = ZoomAnimationTick(ZoomStep, Selection.ZoomTargetNode, Tree.Root(), Viewport());
  switch (tick.Action) {
    case TZoomTickAction::Stop:
      return false;
    case TZoomTickAction::TooSmall:
      UI.ShowMessage("Cannot zoom to this file because its size is too small");
      return false;
    case TZoomTickAction::ZoomOut:
    case TZoomTickAction::ZoomIn:
      DiskTreeMap_ZoomToRect(tick.Rect);
      return true;
    case TZoomTickAction::Arrived:
      DiskTreemap_PushState();
      return false;
  }
  return false;
}

void TTreemapLayout::ResizeTreeMapToCurrentScreen(int32_t newW, int32_t newH) {
  std::lock_guard lock(Tree.TreeLock);
  if (newW == W && newH == H) return;
  TTreemapViewport v = Viewport();
  if (!Tree.Root()) {
    W = newW;
    H = newH;
    ViewLeft = ViewTop = 0;
    ViewRight = static_cast<float>(W);
    ViewBottom = static_cast<float>(H);
    return;
  }
  // W and H are set after ResizeViewport, which takes the new size as arguments, and before
  // DiskTreeMap_ZoomToRect, which reads them through Viewport.
  const TRectF window = ResizeViewport(v, static_cast<float>(newW), static_cast<float>(newH));
  W = newW;
  H = newH;
  SetViewport(v);
  DiskTreeMap_ZoomToRect(window);
}

bool TTreemapLayout::DiskTreemap_PushState() {
  std::lock_guard lock(Tree.TreeLock);
  if (!Tree.Root()) return false;
  TTreemapViewport unzoomed;
  unzoomed.W = static_cast<float>(W);
  unzoomed.H = static_cast<float>(H);
  unzoomed.Reset();
  return ZoomHistory.Push(FormatHistoryLine(Viewport()), FormatHistoryLine(unzoomed));
}

bool TTreemapLayout::bDiskTreeMapGo_Back_Forward_2_Click(bool back) {
  std::lock_guard lock(Tree.TreeLock);
  std::optional<std::string> line;
  if (back) {
    // Going back records the current view first, so Forward can return to it.
    DiskTreemap_PushState();
    line = ZoomHistory.Back();
  } else {
    line = ZoomHistory.Forward();
  }
  TDiskTreeMapEntry* root = Tree.Root();
  if (!line || !root) return false;
  TTreemapViewport v = Viewport();
  if (!RestoreHistoryLine(*line, v)) return false;
  SetViewport(v);
  DiskTreeMap_CalculatePixels(root, false);
  return true;
}

}  // namespace tarnfox
