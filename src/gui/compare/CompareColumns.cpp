/*
 * Supplies the column layouts of the snapshot comparison lists and, for each column key, the cell
 * text and sort order of merged file and folder entries. CellText and CompareBy handle both entry
 * kinds alike; overloads pick the name, partner and parent parts for each kind, and the public
 * functions only forward.
 */
#include "gui/compare/CompareColumns.h"

#include <cstdint>

#include "core/support/Compare.h"
#include "core/support/DateTime.h"
#include "core/support/Text.h"

namespace tarnfox {

namespace {

using K = TCompareKey;

// Adds the separator only when the parent lacks it: ("a/", "b") and ("a", "b") both give "a/b"
// with '/'; an empty parent gives the bare name.
std::string JoinPath(const std::string& parent, const std::string& name, char separator) {
  if (parent.empty()) return name;
  if (parent.back() == separator) return parent + name;
  return parent + separator + name;
}

std::string DateText(TDateTime date) {
  // A date of 0 shows as an empty cell.
  return date == 0 ? std::string() : DateTimeToStrX_noms(date);
}

std::string NameText(const TMergedFileEntry& e) { return MergedFilePath(e); }
std::string NameText(const TMergedFolderEntry& e) { return e.Path; }
std::string PartnerText(const TMergedFileEntry& e) {
  return e.ReferenceFile ? MergedFilePath(*e.ReferenceFile) : std::string();
}
std::string PartnerText(const TMergedFolderEntry&) { return {}; }
const std::string& BareNameText(const TMergedFileEntry& e) { return e.FileName; }
const std::string& BareNameText(const TMergedFolderEntry& e) { return e.Path; }

// Files order by parent folder first, then by file name, so a folder's files stay together.
int CompareNames(const TMergedFileEntry& a, const TMergedFileEntry& b) {
  const int c = CompareStringCI_101(a.GetFileParentPathX2(), b.GetFileParentPathX2());
  return c != 0 ? c : CompareStringCI_101(a.FileName, b.FileName);
}
int CompareNames(const TMergedFolderEntry& a, const TMergedFolderEntry& b) {
  return CompareStringCI_101(a.Path, b.Path);
}
// A folder's parent order is its plain path order, the same as CompareNames.
int CompareParents(const TMergedFileEntry& a, const TMergedFileEntry& b) {
  return CompareStringCI_101(a.GetFileParentPathX2(), b.GetFileParentPathX2());
}
int CompareParents(const TMergedFolderEntry& a, const TMergedFolderEntry& b) {
  return CompareNames(a, b);
}

template <typename T>
std::string CellText(const T& e, TCompareKey key, bool grouped) {
  auto size = [grouped](int64_t value) { return grouped ? IntToStrN(value) : SizeToGBMB(value); };
  switch (key) {
    case K::Name: return NameText(e);
    case K::Partner: return PartnerText(e);
    case K::BareName: return BareNameText(e);
    case K::SizeL: return size(e.SizeLeft);
    case K::SizeR: return size(e.SizeRight);
    case K::DateL: return DateText(e.DateMLeft);
    case K::DateR: return DateText(e.DateMRight);
    // Right minus left: 100 bytes on the left and 150 on the right give 50; a shrinking entry
    // gives a negative value.
    case K::Diff: return IntToStrN_WithSign(e.SizeRight - e.SizeLeft);
    case K::Perc:
      return PercDiff(2, static_cast<float>(e.SizeLeft), static_cast<float>(e.SizeRight));
    case K::Empty: return {};
  }
  return {};
}

template <typename T>
int CompareBy(const T& a, const T& b, TCompareKey key) {
  switch (key) {
    case K::Name:
    case K::Partner: return CompareNames(a, b);
    // BareName sorts by parent folder only, not by the file name the cell shows.
    case K::BareName: return CompareParents(a, b);
    // Arguments go b then a, reversing the order these numeric keys would otherwise have; the path
    // keys above pass a then b.
    case K::SizeL: return CompareInt64(b.SizeLeft, a.SizeLeft);
    case K::SizeR: return CompareInt64(b.SizeRight, a.SizeRight);
    case K::DateL: return CompareDate(b.DateMLeft, a.DateMLeft);
    case K::DateR: return CompareDate(b.DateMRight, a.DateMRight);
    case K::Diff:
    // Perc sorts by the byte difference like Diff, not by the percentage shown: +10 on 1000 bytes
    // ranks with +10 on 20.
    case K::Perc: return CompareInt64(b.SizeRight - b.SizeLeft, a.SizeRight - a.SizeLeft);
    case K::Empty: return 0;
  }
  return 0;
}

}  // namespace

bool SortsByPath(TCompareKey key) {
  return key == K::Name || key == K::Partner || key == K::BareName;
}

bool DescendingFirst(TCompareKey key) { return !SortsByPath(key); }

bool RightAligned(TCompareKey key) {
  return key == K::SizeL || key == K::SizeR || key == K::Diff || key == K::Perc;
}

// The first column is keyed by Name whatever its title; the caller picks which side's size and
// date keys follow.
TCompareColumns SideColumns(const char* first, TCompareKey size, TCompareKey date) {
  return {{first, 500, K::Name}, {"Size", 120, size}, {"Date", 128, date}};
}

TCompareColumns BothSidesColumns(const char* first, TCompareKey firstKey, int firstWidth,
                                 int dateWidth) {
  return {{first, firstWidth, firstKey},         {"Left size", 120, K::SizeL},
          {"Left date", dateWidth, K::DateL},   {"Right size", 120, K::SizeR},
          {"Right date", dateWidth, K::DateR},  {"difference", 90, K::Diff},
          {"% difference", 90, K::Perc}};
}

// Partner shows the ReferenceFile's path and Name the entry's own, but both sort by the entry's
// own path.
TCompareColumns MovedFileColumns() {
  return {{"Left Filename", 300, K::Partner},
          {"Right Filename", 300, K::Name},
          {"Size", 120, K::SizeR},
          {"Date", 128, K::DateR}};
}

// Moved folders are not detected: the list has its columns but never a row to sort.
TCompareColumns MovedFolderColumns() {
  return {{"Left Path", 300, K::Empty},
          {"Right Path", 300, K::Empty},
          {"Size", 120, K::Empty},
          {"Date", 120, K::Empty}};
}

std::string MergedFilePath(const TMergedFileEntry& e) {
  // The separator comes from the left side when FileLeft is set, otherwise from the right.
  return JoinPath(e.GetFileParentPathX2(), e.FileName,
                  e.FileLeft ? e.SeparatorLeft : e.SeparatorRight);
}

std::string CompareCellText(const TMergedFileEntry& e, TCompareKey key, bool grouped) {
  return CellText(e, key, grouped);
}

std::string CompareCellText(const TMergedFolderEntry& e, TCompareKey key, bool grouped) {
  return CellText(e, key, grouped);
}

int CompareByKey(const TMergedFileEntry& a, const TMergedFileEntry& b, TCompareKey key) {
  return CompareBy(a, b, key);
}

int CompareByKey(const TMergedFolderEntry& a, const TMergedFolderEntry& b, TCompareKey key) {
  return CompareBy(a, b, key);
}

}  // namespace tarnfox
