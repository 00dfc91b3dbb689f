/*
 * Sorts merged folder and file entries into the categories a comparison is shown in, and sums the
 * file categories. Each sort turns the filter text into match terms once, then walks the merged
 * deque in order. It drops entries whose status is hidden or whose text fails the terms, and
 * appends every other entry to Mixed and, when its status has a list, to that list too.
 * CompareFileTotals reads the lists that SortFilesIntoCategories built, and the two text functions
 * format its result.
 */
#include "core/compare/CompareCategories.h"

#include "core/support/Text.h"

namespace tarnfox {

namespace {

TMatchTerms FilterTerms(std::string_view filterText) {
  return PrepareMatchTerms(SplitFilterWords(filterText));
}

bool HasTerms(const TMatchTerms& terms) {
  // An empty filter gives terms of neither kind; FileMatches then accepts every file without
  // building its parent paths.
  return !terms.Required.empty() || !terms.Excluded.empty();
}

// Folders take the statuses of files, but are never moved; an empty folder on one side only
// has none and is never shown.
constexpr int kUnlisted = -1;

int FolderStatus(const TMergedFolderEntry& m) {
  const bool left = m.DirLeft, right = m.DirRight;
  // Example: a folder absent on the left with right size 5 is New; absent on the left with right
  // size 0 falls through to kUnlisted.
  if (!left && m.SizeLeft == 0 && m.SizeRight > 0) return Status_New;
  if (!right && m.SizeLeft > 0 && m.SizeRight == 0) return Status_Deleted;
  // Only the sizes are compared, so two folders of 100 bytes each read Same even when their files
  // differ.
  if (left && right) return m.SizeLeft != m.SizeRight ? Status_Updated : Status_Same;
  return kUnlisted;
}

bool StatusShown(int status, const TCompareShowFlags& show) {
  switch (status) {
    case Status_Same: return show.Identical;
    case Status_New: return show.New;
    case Status_Deleted: return show.Deleted;
    case Status_Moved: return show.Moved;
    case Status_Updated: return show.Updated;
    // kUnlisted and any other value land here, so such entries are dropped whatever the flags say.
    default: return false;
  }
}

// The category list of a status; null for identical entries, which are in Mixed only.
template <class TEntry>
std::vector<TEntry*>* CategoryOf(TCompareCategories<TEntry>& out, int status) {
  switch (status) {
    case Status_New: return &out.New;
    case Status_Deleted: return &out.Deleted;
    case Status_Updated: return &out.Updated;
    case Status_Moved: return &out.Moved;
    // Status_Same and unknown statuses have no list, so the callers add those entries to Mixed
    // only.
    default: return nullptr;
  }
}

bool FileMatches(const TMergedFileEntry& m, const TMatchTerms& terms) {
  // Parent paths are built from the folder chain: skip them when there is nothing to match.
  if (!HasTerms(terms)) return true;
  std::string text =
      m.GetFileParentPath_Left() + " " + m.GetFileParentPath_Right() + " " + m.FileName + " ";
  // The partner's name is appended after the trailing space, so a word from either name finds the
  // moved half.
  if (m.Status == Status_Moved && m.ReferenceFile) text += m.ReferenceFile->FileName;
  return IsMatch(terms, text);
}

}  // namespace

TCompareCategories<TMergedFolderEntry> SortFoldersIntoCategories(
    std::deque<TMergedFolderEntry>& folders, const TCompareShowFlags& show,
    std::string_view filterText) {
  const TMatchTerms terms = FilterTerms(filterText);
  TCompareCategories<TMergedFolderEntry> out;
  for (TMergedFolderEntry& m : folders) {
    const int status = FolderStatus(m);
    // Folders are matched on their stored Path, so no text has to be built first.
    if (!StatusShown(status, show) || !IsMatch(terms, m.Path)) continue;
    out.Mixed.push_back(&m);
    if (auto* category = CategoryOf(out, status)) category->push_back(&m);
  }
  return out;
}

TCompareCategories<TMergedFileEntry> SortFilesIntoCategories(std::deque<TMergedFileEntry>& files,
                                                             const TCompareShowFlags& show,
                                                             std::string_view filterText) {
  const TMatchTerms terms = FilterTerms(filterText);
  TCompareCategories<TMergedFileEntry> out;
  for (TMergedFileEntry& m : files) {
    if (!StatusShown(m.Status, show) || !FileMatches(m, terms)) continue;
    out.Mixed.push_back(&m);
    // A moved pair is listed once, by the half where the file is now.
    if (m.Status == Status_Moved && m.FileLeft) continue;
    if (auto* category = CategoryOf(out, m.Status)) category->push_back(&m);
  }
  return out;
}

// Sums only the category lists, never Mixed, so identical files and left halves of moved pairs are
// not counted. Example: new files of 25 and 50 bytes give New with 2 files and size 75.
TCompareFileTotals CompareFileTotals(const TCompareCategories<TMergedFileEntry>& files) {
  TCompareFileTotals totals;
  totals.New.Files = files.New.size();
  for (const TMergedFileEntry* m : files.New) totals.New.Size += m->SizeRight;
  totals.Deleted.Files = files.Deleted.size();
  for (const TMergedFileEntry* m : files.Deleted) totals.Deleted.Size += m->SizeLeft;
  totals.Moved.Files = files.Moved.size();
  for (const TMergedFileEntry* m : files.Moved) totals.Moved.Size += m->SizeRight;
  totals.UpdatedFiles = files.Updated.size();
  for (const TMergedFileEntry* m : files.Updated) {
    totals.UpdatedSizeLeft += m->SizeLeft;
    totals.UpdatedSizeRight += m->SizeRight;
  }
  return totals;
}

std::string CategoryTotalText(const TCategoryTotal& total) {
  return "Total files: " + IntToStrN(total.Files) + ", total size: " + SizeToGBMB(total.Size);
}

std::string UpdatedTotalText(const TCompareFileTotals& totals) {
  const int64_t left = totals.UpdatedSizeLeft, right = totals.UpdatedSizeRight;
  // Example: left 30, right 10 gives -20, printed as "-" and then the size of 20, because the size
  // is formatted from the absolute value.
  const int64_t difference = right - left;
  std::string text = "Total files: " + IntToStrN(totals.UpdatedFiles) +
                     ", total size (left): " + SizeToGBMB(left) +
                     ", total size (right): " + SizeToGBMB(right) +
                     ", difference: " + (difference < 0 ? "-" : "") +
                     SizeToGBMB(difference < 0 ? -difference : difference);
  // With a left total of 0 the relative change has no base, so the percentage is left out.
  if (left > 0) text += ", " + PercDiff(2, static_cast<float>(left), static_cast<float>(right));
  return text;
}

}  // namespace tarnfox
