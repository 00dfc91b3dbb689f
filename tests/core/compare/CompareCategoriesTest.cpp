/*
 * Checks how merged comparison rows are sorted into the new, deleted, updated, moved and mixed
 * lists, and how those lists are totalled into texts. TMergedLists builds one small comparison by
 * hand: two sides with the same two folders, file rows of every status including a moved pair
 * whose halves point at each other, and folder rows present on one or both sides. Each test runs
 * SortFilesIntoCategories or SortFoldersIntoCategories over those rows with show flags and a
 * filter string. Describe or Names then turns the result into one line that is compared with a
 * table of expected strings.
 */
#include "core/compare/CompareCategories.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnfox {
namespace {

// Merged lists of a small comparison, built by hand. Both sides hold the folders "/data" and
// "/data/sub"; files name their folder as "sub/name", files in "/data" have a bare name.
struct TMergedLists {
  TCompareSide Left, Right;
  // Deques, so a reference returned by AddFile stays valid while more rows are added; the moved
  // pair relies on that.
  std::deque<TMergedFileEntry> Files;
  std::deque<TMergedFolderEntry> Folders;

  TMergedLists() {
    for (TCompareSide* side : {&Left, &Right}) {
      // SideFile selects these two folders by number, 1 for bare names and 2 for names starting
      // with sub/, and sub's parent is set to the first.
      TDirectoryEntry* root = side->Folders.Add("/data");
      side->Folders.Add("sub")->ParentIdx = root;
    }
    AddFile(Status_Same, "keep.txt", 100, "keep.txt", 100);
    AddFile(Status_New, "", 0, "add.txt", 70);
    AddFile(Status_Deleted, "del.txt", 40, "", 0);
    AddFile(Status_Updated, "grow.txt", 10, "grow.txt", 20);
    TMergedFileEntry& oldHalf = AddFile(Status_Moved, "old name.txt", 50, "", 0);
    TMergedFileEntry& newHalf = AddFile(Status_Moved, "", 0, "sub/new name.txt", 50);
    // The halves of the move point at each other; the left half lies in /data and the right half
    // in sub.
    oldHalf.ReferenceFile = &newHalf;
    newHalf.ReferenceFile = &oldHalf;
    AddFile(Status_New, "", 0, "sub/x", 5);
    AddFile(Status_Updated, "sub/shrink.bin", 2048, "sub/shrink.bin", 1024);

    // Every folder row points at the first folder of each side it is on, so only Path and the
    // sizes tell the rows apart. /data has different sizes on the two sides, while /data/a has the
    // same size on both.
    AddFolder("/data", true, 266, true, 305);
    AddFolder("/data/a", true, 60, true, 60);
    AddFolder("/data/c", false, 0, true, 5);
    AddFolder("/data/empty", false, 0, true, 0);  // empty on its only side: never shown
    AddFolder("/data/gone", true, 6, false, 0);
    // With size 0 on its only side this row is left out as well, as the expectations show.
    AddFolder("/data/was-empty", true, 0, false, 0);
  }

  // `left` and `right` are "" when the file is not on that side.
  TMergedFileEntry& AddFile(uint8_t status, const std::string& left, int64_t sizeLeft,
                            const std::string& right, int64_t sizeRight) {
    TMergedFileEntry& m = Files.emplace_back();
    m.Status = status;
    m.FileLeft = SideFile(Left, left, sizeLeft);
    m.FileRight = SideFile(Right, right, sizeRight);
    // The name comes from the left file when there is one, otherwise from the right, so the moved
    // halves carry the old and the new name.
    m.FileName = m.FileLeft ? m.FileLeft->FileName : m.FileRight->FileName;
    m.SizeLeft = sizeLeft;
    m.SizeRight = sizeRight;
    return m;
  }

  static TFileEntry* SideFile(TCompareSide& side, const std::string& path, int64_t size) {
    // An empty path means the file is absent on that side.
    if (path.empty()) return nullptr;
    TFileEntry& file = side.FileStore.emplace_back();
    const bool inSub = path.starts_with("sub/");
    // A sub/ prefix is stripped from the name and selects the second folder instead.
    file.FileName = inSub ? path.substr(4) : path;
    file.OwnerFolder = side.Folder(inSub ? 2 : 1);
    file.Size = size;
    return &file;
  }

  void AddFolder(const char* path, bool onLeft, int64_t sizeLeft, bool onRight, int64_t sizeRight) {
    TMergedFolderEntry& m = Folders.emplace_back();
    m.Path = path;
    m.DirLeft = onLeft ? Left.Folder(1) : nullptr;
    m.DirRight = onRight ? Right.Folder(1) : nullptr;
    m.SizeLeft = sizeLeft;
    m.SizeRight = sizeRight;
  }
};

// Joins the names with commas in row order; an empty list gives an empty string.
std::string Names(const std::vector<TMergedFileEntry*>& rows) {
  std::string out;
  for (const TMergedFileEntry* m : rows) out += (out.empty() ? "" : ", ") + m->FileName;
  return out;
}

std::string Names(const std::vector<TMergedFolderEntry*>& rows) {
  std::string out;
  for (const TMergedFolderEntry* m : rows) out += (out.empty() ? "" : ", ") + m->Path;
  return out;
}

// Every list of a result on one line, so that a table can hold the expected outcome.
template <class TEntry>
std::string Describe(const TCompareCategories<TEntry>& c) {
  return "new [" + Names(c.New) + "] deleted [" + Names(c.Deleted) + "] updated [" +
         Names(c.Updated) + "] moved [" + Names(c.Moved) + "] mixed [" + Names(c.Mixed) + "]";
}

// Passes the five flags in parameter order to the aggregate, as the case tables use them.
TCompareShowFlags Flags(bool identical, bool added, bool deleted, bool updated, bool moved) {
  return {identical, added, deleted, updated, moved};
}

TEST(CompareCategoriesTest, FilesFollowTheirStatusAndTheShowFlags) {
  TMergedLists lists;
  // The default flags list every changed status but not identical files. mixed keeps the input
  // order and holds both halves of the moved pair, while moved holds only its new half.
  struct TCase {
    TCompareShowFlags Show;
    const char* Expected;
  } cases[] = {
      {TCompareShowFlags(),
       "new [add.txt, x] deleted [del.txt] updated [grow.txt, shrink.bin] moved [new name.txt] "
       "mixed [add.txt, del.txt, grow.txt, old name.txt, new name.txt, x, shrink.bin]"},
      // Identical files have no list of their own.
      {Flags(true, false, false, false, false),
       "new [] deleted [] updated [] moved [] mixed [keep.txt]"},
      {Flags(false, true, false, false, false),
       "new [add.txt, x] deleted [] updated [] moved [] mixed [add.txt, x]"},
      {Flags(false, false, true, true, false),
       "new [] deleted [del.txt] updated [grow.txt, shrink.bin] moved [] "
       "mixed [del.txt, grow.txt, shrink.bin]"},
      {Flags(false, false, false, false, true),
       "new [] deleted [] updated [] moved [new name.txt] mixed [old name.txt, new name.txt]"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Describe(SortFilesIntoCategories(lists.Files, c.Show, "")), c.Expected);
}

TEST(CompareCategoriesTest, FoldersAreNeverMovedAndNeverShownEmptyOnOneSide) {
  TMergedLists lists;
  // By default /data is updated because its sizes differ, /data/a appears only when identical rows
  // are shown, and the one-sided folders of size 0 never appear. With identical and moved on, only
  // /data/a is listed, since folders have no moved status.
  struct TCase {
    TCompareShowFlags Show;
    const char* Expected;
  } cases[] = {
      {TCompareShowFlags(),
       "new [/data/c] deleted [/data/gone] updated [/data] moved [] "
       "mixed [/data, /data/c, /data/gone]"},
      {Flags(true, true, true, true, true),
       "new [/data/c] deleted [/data/gone] updated [/data] moved [] "
       "mixed [/data, /data/a, /data/c, /data/gone]"},
      {Flags(true, false, false, false, true),
       "new [] deleted [] updated [] moved [] mixed [/data/a]"},
      {Flags(false, false, true, false, false),
       "new [] deleted [/data/gone] updated [] moved [] mixed [/data/gone]"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Describe(SortFoldersIntoCategories(lists.Folders, c.Show, "")), c.Expected);
}

TEST(CompareCategoriesTest, FilterWordsMatchBothParentsTheNameAndAMovedPartner) {
  TMergedLists lists;
  // Matching ignores case and also looks at the folder's parent, so DATA matches the files in sub.
  // A leading minus excludes rows containing the word, and a quoted phrase may hold a space. An
  // excluded phrase that matches either half of the move drops both halves.
  struct TCase {
    const char* Filter;
    const char* Mixed;
  } cases[] = {
      {"", "add.txt, del.txt, grow.txt, old name.txt, new name.txt, x, shrink.bin"},
      {"DATA", "add.txt, del.txt, grow.txt, old name.txt, new name.txt, x, shrink.bin"},
      // The left half of the moved pair lies in "/data" and is not found by its partner's
      // folder, only by names.
      {"/sub", "new name.txt, x, shrink.bin"},
      {"\"old name\"", "old name.txt, new name.txt"},
      {"\"new name\"", "old name.txt, new name.txt"},
      {"-name", "add.txt, del.txt, grow.txt, x, shrink.bin"},
      {".txt -GROW -\"old name\"", "add.txt, del.txt"},
      {"nothing-like-this", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Filter);
    EXPECT_EQ(Names(SortFilesIntoCategories(lists.Files, TCompareShowFlags(), c.Filter).Mixed),
              c.Mixed);
  }
  // The pair found by its old name is listed once, by its new name.
  EXPECT_EQ(Describe(SortFilesIntoCategories(lists.Files, TCompareShowFlags(), "\"old name\"")),
            "new [] deleted [] updated [] moved [new name.txt] "
            "mixed [old name.txt, new name.txt]");
}

TEST(CompareCategoriesTest, FilterWordsMatchTheFolderPath) {
  TMergedLists lists;
  const TCompareShowFlags all = Flags(true, true, true, true, true);
  // Case is ignored; data/ with its slash matches the subfolders but not /data itself. -"/a" drops
  // /data/a and -gone drops /data/gone, leaving /data and /data/c.
  struct TCase {
    const char* Filter;
    const char* Mixed;
  } cases[] = {
      {"GONE", "/data/gone"},
      {"-gone -\"/a\"", "/data, /data/c"},
      {"data/", "/data/a, /data/c, /data/gone"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Filter);
    EXPECT_EQ(Names(SortFoldersIntoCategories(lists.Folders, all, c.Filter).Mixed), c.Mixed);
  }
}

TEST(CompareCategoriesTest, TotalsCountTheListedFilesOnly) {
  TMergedLists lists;
  const TCompareFileTotals all =
      CompareFileTotals(SortFilesIntoCategories(lists.Files, TCompareShowFlags(), ""));
  // New holds add.txt with 70 bytes and x with 5, 75 bytes in all.
  EXPECT_EQ(CategoryTotalText(all.New), "Total files: 2, total size: 75b");
  EXPECT_EQ(CategoryTotalText(all.Deleted), "Total files: 1, total size: 40b");
  // The moved pair counts once, with its size where it is now.
  EXPECT_EQ(CategoryTotalText(all.Moved), "Total files: 1, total size: 50b");
  // Left is 10 + 2048 = 2058 bytes, 2.01KB, and right is 20 + 1024 = 1044 bytes, 1.02KB; the
  // difference 1044 - 2058 = -1014 is -49.27% of the left size.
  EXPECT_EQ(UpdatedTotalText(all),
            "Total files: 2, total size (left): 2.01KB, total size (right): 1.02KB, "
            "difference: -1,014b, -49.27%");

  // Filtered to sub, only x among the new files and shrink.bin among the updated ones remain;
  // del.txt lies in /data.
  const TCompareFileTotals filtered =
      CompareFileTotals(SortFilesIntoCategories(lists.Files, TCompareShowFlags(), "sub"));
  EXPECT_EQ(CategoryTotalText(filtered.New), "Total files: 1, total size: 5b");
  EXPECT_EQ(CategoryTotalText(filtered.Deleted), "Total files: 0, total size: 0b");
  EXPECT_EQ(filtered.UpdatedFiles, 1u);
  EXPECT_EQ(filtered.UpdatedSizeLeft, 2048);
  EXPECT_EQ(filtered.UpdatedSizeRight, 1024);
}

TEST(CompareCategoriesTest, TotalTexts) {
  struct TCase {
    size_t Files;
    int64_t Left, Right;
    const char* Category;  // CategoryTotalText of {Files, Right}
    const char* Updated;
  } cases[] = {
      {0, 0, 0, "Total files: 0, total size: 0b",
       "Total files: 0, total size (left): 0b, total size (right): 0b, difference: 0b"},
      {1, 10, 20, "Total files: 1, total size: 20b",
       "Total files: 1, total size (left): 10b, total size (right): 20b, difference: 10b, "
       "+100.00%"},
      // Without a left size there is no percentage.
      {1, 0, 5, "Total files: 1, total size: 5b",
       "Total files: 1, total size (left): 0b, total size (right): 5b, difference: 5b"},
      {1234, 3072, 1024, "Total files: 1,234, total size: 1.00KB",
       "Total files: 1,234, total size (left): 3.00KB, total size (right): 1.00KB, "
       "difference: -2.00KB, -66.67%"},
  };
  // The percentage is the difference over the left size: 10 to 20 gives +100.00%, and 3072 to 1024
  // gives -2048 / 3072 = -66.67%. A zero left size prints no percentage, and 1234 files print as
  // 1,234.
  for (const TCase& c : cases) {
    TCompareFileTotals totals;
    totals.UpdatedFiles = c.Files;
    totals.UpdatedSizeLeft = c.Left;
    totals.UpdatedSizeRight = c.Right;
    // CategoryTotalText takes a count and a size; here that size is the right one.
    EXPECT_EQ(CategoryTotalText({c.Files, c.Right}), c.Category);
    EXPECT_EQ(UpdatedTotalText(totals), c.Updated);
  }
}

}  // namespace
}  // namespace tarnfox
