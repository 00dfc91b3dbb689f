/*
 * Tests the helpers behind the compare result list. ShownCompareEntries keeps the entries whose
 * outcome box is ticked and whose folder and name hold the search words. SumCompareRows counts and
 * totals the shown rows, and DecodeSize turns a unit name and a value into bytes.
 * CompareRowsExportText writes rows as tab-separated text.
 */
#include "core/compare/DirectoryCompareRows.h"

#include <gtest/gtest.h>

namespace tarnfox {
namespace {

// The list takes ownership of the entry; the returned pointer stays valid while the list holds it.
TFileEntryCompare* AddEntry(TObjectListX<TFileEntryCompare>& entries, const std::string& path,
                            const std::string& name, TFileCompareResult status, int64_t size = 1) {
  auto entry = std::make_unique<TFileEntryCompare>();
  entry->Path = path;
  entry->FileName = name;
  entry->Size = size;
  entry->SetStatus(status);
  TFileEntryCompare* raw = entry.get();
  entries.Add(std::move(entry));
  return raw;
}

std::vector<std::string> Names(const std::vector<TFileEntryCompare*>& rows) {
  std::vector<std::string> names;
  for (const TFileEntryCompare* row : rows) names.push_back(row->FileName);
  return names;
}

TEST(DirectoryCompareRows, EachOutcomeBelongsToOneBoxAndWordsMatchFolderAndName) {
  TObjectListX<TFileEntryCompare> entries;
  AddEntry(entries, "/l/", "identical", FC_IDENTICAL);
  AddEntry(entries, "/l/", "left only", FC_RIGHT_MISSING);
  AddEntry(entries, "/l/", "size", FC_SIZE_DIFFERENT);
  AddEntry(entries, "/l/", "loose", FC_LOOSE_COPY);
  AddEntry(entries, "/l/", "empty", FC_EMPTY);
  AddEntry(entries, "/l/", "cancelled", FC_CANCELLED);
  AddEntry(entries, "/l/", "deleted", FC_DELETED);
  AddEntry(entries, "/l/", "unreadable", FC_ACCESS_VIOLATION);

  // Each case pairs a pointer to one box of the filter with the names that box alone lets through.
  // Other gathers every outcome that has no box of its own.
  const struct {
    bool TCompareOutcomeFilter::*Box;
    std::vector<std::string> Shown;
  } cases[] = {
      {&TCompareOutcomeFilter::Identical, {"identical"}},
      {&TCompareOutcomeFilter::LeftOnly, {"left only"}},
      {&TCompareOutcomeFilter::DifferentSize, {"size"}},
      {&TCompareOutcomeFilter::LooseCopy, {"loose"}},
      {&TCompareOutcomeFilter::Other, {"empty", "cancelled", "deleted", "unreadable"}},
  };
  for (const auto& c : cases) {
    // Every box is cleared and only the case's box is set, so each outcome is checked on its own.
    TCompareOutcomeFilter only{false, false, false, false, false};
    only.*c.Box = true;
    EXPECT_EQ(Names(ShownCompareEntries(entries, only, "")), c.Shown);
  }

  TObjectListX<TFileEntryCompare> named;
  AddEntry(named, "/left/Photos/", "a.jpg", FC_IDENTICAL, 10);
  AddEntry(named, "/left/photos2/", "b.JPG", FC_IDENTICAL, 20);
  AddEntry(named, "/left/docs/", "c.txt", FC_IDENTICAL, 40);
  const TCompareOutcomeFilter all;
  // Every word must be found, and case is ignored: "photos" matches both /Photos/ and /photos2/,
  // and "jpg" matches a.jpg and b.JPG. A word led by "-" drops the rows that hold it.
  EXPECT_EQ(Names(ShownCompareEntries(named, all, "photos jpg")),
            (std::vector<std::string>{"a.jpg", "b.JPG"}));
  EXPECT_EQ(Names(ShownCompareEntries(named, all, "photos -photos2")),
            std::vector<std::string>{"a.jpg"});
  // The blank between folder and name is part of the text the words are looked for in.
  EXPECT_EQ(Names(ShownCompareEntries(named, all, "\"docs/ c\"")), std::vector<std::string>{"c.txt"});
  // An empty search with every box ticked shows all three rows, so the totals are 10 + 20 + 40 =
  // 70 bytes.
  const TCompareRowTotals totals = SumCompareRows(ShownCompareEntries(named, all, ""));
  EXPECT_EQ(totals.Count, 3);
  EXPECT_EQ(totals.Bytes, 70);
}

TEST(DirectoryCompareRows, SizeUnits) {
  const struct {
    const char* Unit;
    int64_t Value, Bytes;
  } cases[] = {{"bytes", 7, 7},         {"KB", 3, 3072},          {"mb", 2, 2097152},
               {"GB", 5, 5368709120LL}, {"", 9, 9}};
  // Unit names ignore case and step by 1024: 3 KB is 3 × 1024 = 3072 and 2 mb is 2 × 1048576 =
  // 2097152. An empty unit counts as bytes.
  for (const auto& c : cases) EXPECT_EQ(DecodeSize(c.Unit, c.Value), c.Bytes) << c.Unit;
}

TEST(DirectoryCompareRows, ExportKeepsOneLinePerRowWhateverTheNames) {
  TObjectListX<TFileEntryCompare> entries;
  // The tab and newline in the name come out as backslash escapes, so each record stays on one
  // line of the export.
  TFileEntryCompare* odd = AddEntry(entries, "/l/sub/", "tab\there\nnew", FC_LOOSE_COPY, 12);
  odd->DateM = 45000.5;  // 2023-03-15 12:00:00
  AddEntry(entries, "/l/", "plain", FC_EMPTY, 0);
  std::vector<TFileEntryCompare*> rows;
  for (const auto& e : entries) rows.push_back(e.get());
  // The right name swaps the left root "/l/" for "/r" plus "/". A row with no date set gets an
  // empty Date field, and an FC_EMPTY row an empty Status. Each line ends in "\r\n".
  EXPECT_EQ(CompareRowsExportText(rows, "/l/", "/r"),
            "Left file\tRight file\tSize\tDate\tStatus\r\n"
            "/l/sub/tab\\there\\nnew\t/r/sub/tab\\there\\nnew\t12\t2023-03-15 12:00:00\tloose copy\r\n"
            "/l/plain\t/r/plain\t0\t\t\r\n");
}

}  // namespace
}  // namespace tarnfox
