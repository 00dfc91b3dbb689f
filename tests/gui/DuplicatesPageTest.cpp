// The "Duplicates" page on a test host with real files: the search and its rows, and the
// clean-up actions, which must never delete the last copy of a group.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cerrno>
#include <fstream>
#include <set>

#include "core/duplicates/DuplicateCleanup.h"
#include "gui/duplicates/DeleteDuplicatesPanel.h"
#include "gui/duplicates/DuplicatesPage.h"
#include "gui/duplicates/FolderPairStatsView.h"
#include "gui/widgets/PleaseWait.h"
#include "support/Fixture.h"
#include "support/GatedPlatform.h"
#include "support/OwnTrashPlatform.h"
#include "support/TestViewHost.h"

namespace tarnfox {
namespace {

using testing::FolderNames;
using testing::OverwriteByte;
using testing::ReadFileBytes;
using testing::TTempDir;
using testing::TTestViewHost;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The Trash of the test folder; moving one chosen file there fails, as on a full or
// read-only file system.
class TTrashPlatform : public testing::TOwnTrashPlatform {
 public:
  using TOwnTrashPlatform::TOwnTrashPlatform;
  // Only the one path held in FailFor fails, with EIO as a real rename would report it. Every
  // other move goes on to the base Trash.
  TStatus RenameNoReplace(const std::string& from, const std::string& to) override {
    if (from == FailFor) return TStatus::FromErrno(EIO, "rename", from);
    return TOwnTrashPlatform::RenameNoReplace(from, to);
  }
  std::string FailFor;
};

// Groups of the search below: A = d1/x.bin d2/x.bin d3/y.bin, B = d1/z.bin d2/z.bin.
const char* const kGroupFiles[] = {"d1/x.bin", "d2/x.bin", "d3/y.bin", "d1/z.bin", "d2/z.bin"};

// The members are built in declaration order: the directory first, then the Trash under dir/data,
// then the host on that platform and its settings and temp folders, then the page on the host.
// Reordering them would hand a later member an unbuilt one.
struct TPage {
  TTempDir dir;
  TTrashPlatform platform{dir / "data"};
  TTestViewHost host{platform, dir.Dir("settings") + "/", dir.Dir("temp") + "/"};
  TFormDuplicates page{host, &host};
  QStringList questions;
  QStringList opened;

  TPage() {
    // Every question is recorded and answered yes, so deletions run without a dialog and tests can
    // still check what was asked.
    page.Panel()->Confirm = [this](const QString& question) {
      questions << question;
      return true;
    };
    page.OpenFile = [this](const QString& file) { opened << file; };
    page.edMinSize->setValue(0);
    host.show();
  }
  std::string Tree(const std::string& relative) const { return dir / ("tree/" + relative); }
  void MakeGroups() {
    // Three 2048-byte files of 'A' form one content group and two 3000-byte files of 'B' another.
    // unique.bin has z.bin's size but other bytes, so it must be kept out of the groups by its
    // contents, not by its size.
    for (const char* name : {"d1/x.bin", "d2/x.bin", "d3/y.bin"}) dir.File(std::string("tree/") + name, 2048, 0, 'A');
    for (const char* name : {"d1/z.bin", "d2/z.bin"}) dir.File(std::string("tree/") + name, 3000, 0, 'B');
    dir.File("tree/d3/unique.bin", 3000, 0, 'C');
    dir.File("tree/d1/small.bin", 100, 0, 'A');  // under 1 KB: never collected
    dir.File("tree/d2/small.bin", 100, 0, 'A');
  }
  void Search() {
    page.edPathList->setText(Q(dir / "tree"));
    page.bScanDuplicatesClick();
  }
  // Selects the row of a file; false when it is not shown.
  bool Select(const std::string& relative) {
    // RowOf gives a negative row when the file is not listed, and nothing is selected then.
    const int row = page.RowOf(Tree(relative));
    if (row >= 0) page.SelectRows({row});
    return row >= 0;
  }
  // Each row as "---" or "name group".
  std::vector<std::string> Rows() const {
    const QAbstractItemModel* model = page.lvDuplicates->model();
    std::vector<std::string> rows;
    for (int i = 0; i < model->rowCount(); ++i) {
      const std::string name = model->index(i, 0).data().toString().toStdString();
      if (name.empty()) {
        rows.push_back("---");
        continue;
      }
      const std::string folder = model->index(i, 1).data().toString().toStdString();
      rows.push_back(folder.substr(folder.size() - 3) + name + " " +
                     model->index(i, 4).data().toString().toStdString());
    }
    return rows;
  }
  std::set<std::string> Survivors() {
    std::set<std::string> left;
    for (const char* name : kGroupFiles)
      if (platform.FileExists(Tree(name))) left.insert(name);
    return left;
  }
  int LoggedDeletions() const {
    // Each line holding ": deleting " adds one, as the bool converts to 0 or 1, so the count is
    // the number of deletions logged whether they went to the Trash or not.
    std::ifstream log(dir / "settings/Tarnfox_DeletedFiles.log");
    int count = 0;
    for (std::string line; std::getline(log, line);) count += line.find(": deleting ") != std::string::npos;
    return count;
  }
};

// The 3000-byte z group comes first with id 1001 and the 2048-byte x group second with 1002.
// "Files: 5" counts the grouped files, while "Files in list: 6" also counts unique.bin, since the
// 100-byte files are not collected.
TEST(DuplicatesPage, SearchShowsEachGroupUnderASeparatorLargestFirst) {
  TPage t;
  t.MakeGroups();
  t.Search();
  EXPECT_EQ(t.Rows(), (std::vector<std::string>{"---", "d1/z.bin 1001", "d2/z.bin 1001", "---",
                                                "d1/x.bin 1002", "d2/x.bin 1002", "d3/y.bin 1002"}));
  EXPECT_TRUE(t.page.StaticText3x->text().startsWith("Files: 5 ( ")) << t.page.StaticText3x->text().toStdString();
  EXPECT_EQ(t.page.lblFilesInList->text(), "Files in list: 6");
  EXPECT_TRUE(t.page.bFindDuplicates->isVisible());
  EXPECT_EQ(t.page.bScanDuplicates->text(), "New scan");

  QAbstractItemModel* model = t.page.lvDuplicates->model();
  // Row 0 is the first separator, drawn with its own background colour.
  EXPECT_EQ(model->index(0, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(221, 221, 255));
  const auto textColour = [&](const std::string& file) {
    return model->index(t.page.RowOf(t.Tree(file)), 0).data(Qt::ForegroundRole).value<QBrush>().color();
  };
  // Selecting a member fills the bottom list with its whole group of 3 and presets the secondary
  // folder filter to the member's folder.
  ASSERT_TRUE(t.Select("d2/x.bin"));
  EXPECT_EQ(t.page.lblDuplicatesOf->text(), "Duplicates of: x.bin");
  EXPECT_EQ(t.page.edDuplicate_Filter_Secondary->text(), Q(t.Tree("d2/")));
  EXPECT_EQ(t.page.lvDuplicatesBottom->topLevelItemCount(), 3);
  // Row 3 is the second separator. Selecting it shows "--GROUP--" and leaves the bottom list
  // empty.
  t.page.SelectRows({3});
  EXPECT_EQ(t.page.lblDuplicatesOf->text(), "--GROUP--");
  EXPECT_EQ(t.page.lvDuplicatesBottom->topLevelItemCount(), 0);

  // A file deleted behind the page's back stays listed, in red.
  ::unlink(t.Tree("d2/x.bin").c_str());
  // RebuildView checks each file on the disk again. A missing file keeps its row and is painted
  // red, while present ones stay black.
  t.page.RebuildView();
  EXPECT_EQ(textColour("d2/x.bin"), QColor(255, 0, 0));
  EXPECT_EQ(textColour("d1/x.bin"), QColor(Qt::black));

  // One content group shows as one group per name; a lone name goes.
  t.page.cbMatchFilename->setChecked(true);
  t.page.RebuildView();
  EXPECT_EQ(t.Rows(), (std::vector<std::string>{"---", "d1/z.bin 1001", "d2/z.bin 1001", "---",
                                                "d1/x.bin 1002", "d2/x.bin 1002"}));
  // The filter box rebuilds on its own: matching one member of each group hides them all.
  t.page.edFilter->setText("d1/");
  // "d1/" matches d1/z.bin and d1/x.bin, and each match hides its whole group. The rebuild does
  // not happen at once, so the test waits up to 3 seconds for the rows to go.
  EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == 0; }, 3000));
}

// Whatever is deleted in which order, under which "Match" option, every group keeps a copy:
// each deletion is confirmed against a copy that is still there, so the last one stays.
TEST(DuplicatesPage, EveryOrderOfDeletingActionsLeavesACopyOfEachGroup) {
  // Selected deletes the selected row; Others marks every other copy of its group and confirms
  // them in the panel; Path lists the files of the selected row's folder in the panel and deletes
  // them.
  enum TAction { Selected, Others, Path };
  struct TStep {
    TAction Action;
    const char* File;
  };
  const struct {
    const char* Name;
    bool MatchFilename;
    std::vector<TStep> Steps;
    std::set<std::string> Survivors;
  } cases[] = {
      {"every folder's duplicates", false,
       {{Path, "d1/x.bin"}, {Path, "d2/x.bin"}, {Path, "d3/y.bin"}},
       {"d3/y.bin", "d2/z.bin"}},
      {"every file selected in turn", false,
       {{Selected, "d1/x.bin"}, {Selected, "d2/x.bin"}, {Selected, "d3/y.bin"},
        {Selected, "d1/z.bin"}, {Selected, "d2/z.bin"}},
       {"d3/y.bin", "d2/z.bin"}},
      {"keeping one, then another of the same group", false,
       {{Others, "d1/x.bin"}, {Others, "d2/z.bin"}, {Others, "d1/x.bin"}},
       {"d1/x.bin", "d2/z.bin"}},
      // y.bin, hidden by "Match filename", is a copy no action here reaches.
      {"same names only, from the last folder up", true,
       {{Path, "d2/x.bin"}, {Others, "d1/x.bin"}, {Path, "d1/z.bin"}, {Selected, "d2/z.bin"}},
       {"d1/x.bin", "d3/y.bin", "d2/z.bin"}},
      // ... but one kept by "Delete others" goes with the rest of its contents' group.
      {"same names only, keeping one", true,
       {{Others, "d2/x.bin"}, {Path, "d2/z.bin"}},
       {"d2/x.bin", "d1/z.bin"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TPage t;
    t.MakeGroups();
    t.page.cbMatchFilename->setChecked(c.MatchFilename);
    t.Search();
    for (const TStep& step : c.Steps) {
      // Earlier deletions can drop a row, or a whole group once a single copy is left. A step on a
      // file that is no longer listed is skipped.
      if (!t.Select(step.File)) continue;  // no longer shown: nothing to click
      switch (step.Action) {
        case Selected: t.page.bDeleteSelectedClick(); break;
        case Others:
          t.page.bDeleteOthersClick();
          t.page.Panel()->bDeleteCheckedClick();
          break;
        case Path: t.page.piDeleteFilesForPathClick(); t.page.Panel()->bDeleteFilesClick(); break;
      }
    }
    EXPECT_EQ(t.Survivors(), c.Survivors);
    // The first question of an Others case names two copies: the header's two line breaks plus one
    // between the two names make the 3 counted.
    if (c.Steps.front().Action == Others) {
      // One question names every copy to go, one a line.
      ASSERT_FALSE(t.questions.empty());
      const QString first = t.questions.front();
      EXPECT_TRUE(first.startsWith("Are you sure you want to delete duplicate files: \n\n"));
      EXPECT_EQ(first.count('\n'), 3) << first.toStdString();
    }
    // For example, 5 grouped files with 2 survivors gives 3 deletions. Each must appear once in
    // the log and once in the Trash, so nothing was deleted twice or skipped the Trash.
    const int deleted = static_cast<int>(std::size(kGroupFiles) - c.Survivors.size());
    EXPECT_EQ(t.LoggedDeletions(), deleted);
    EXPECT_EQ(FolderNames(t.dir / "data/Trash/files").size(), static_cast<size_t>(deleted));
    // unique.bin shares z.bin's size but no content group, so no action may touch it.
    EXPECT_TRUE(t.platform.FileExists(t.Tree("d3/unique.bin")));
  }
}

// The rows may be days old: right before a copy goes, another copy of its group must still be
// there, be another file and hold the same bytes.
TEST(DuplicatesPage, ACopyIsDeletedOnlyWhileAnotherIdenticalCopyIsThere) {
  enum TAction { Selected, Path };
  const struct {
    const char* Name;
    TAction Action;
    std::function<void(TPage&)> AfterSearch;
    // Each case changes the disk between the search and the deletion of d1/x.bin. An empty
    // Expected means the deletion must go through.
    const char* Expected;  // a message box, or a line of "Messages"; empty: deleted
  } cases[] = {
      {"nothing changed", Selected, [](TPage&) {}, ""},
      {"nothing changed, by path", Path, [](TPage&) {}, ""},
      {"the kept copy changed", Selected,
       [](TPage& t) { OverwriteByte(t.Tree("d2/x.bin"), 2000, 'Z'); }, "no other copy of it"},
      {"the kept copy changed, by path", Path,
       [](TPage& t) { OverwriteByte(t.Tree("d2/x.bin"), 0, 'Z'); }, "no other copy of it"},
      {"the kept copy is gone", Selected,
       [](TPage& t) { ::unlink(t.Tree("d2/x.bin").c_str()); },
       "There must be at least 2 files left on the disk, to perform this action"},
      {"the kept copy is gone, by path", Path,
       [](TPage& t) { ::unlink(t.Tree("d2/x.bin").c_str()); }, "Not enough mirror Items left"},
      {"the kept copy is now a link to the same file", Selected,
       [](TPage& t) {
         ::unlink(t.Tree("d2/x.bin").c_str());
         // A hard link makes d2/x.bin a second name of d1/x.bin, so the "other copy" is the very
         // file about to go.
         ASSERT_EQ(::link(t.Tree("d1/x.bin").c_str(), t.Tree("d2/x.bin").c_str()), 0);
       },
       "was referred twice. Possible fake duplicate. Cannot continue."},
      {"the kept copy is now a link to the same file, by path", Path,
       [](TPage& t) {
         ::unlink(t.Tree("d2/x.bin").c_str());
         ASSERT_EQ(::link(t.Tree("d1/x.bin").c_str(), t.Tree("d2/x.bin").c_str()), 0);
       },
       "was referred twice. Possible fake duplicate. Cannot continue."},
      {"the file itself changed", Selected,
       [](TPage& t) { testing::WriteFileBytes(t.Tree("d1/x.bin"), std::string(2049, 'A')); },
       "changed since the search"},
      {"the Trash refuses it", Selected, [](TPage& t) { t.platform.FailFor = t.Tree("d1/x.bin"); },
       "deletefile failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TPage t;
    t.dir.File("tree/d1/x.bin", 2048, 0, 'A');
    t.dir.File("tree/d2/x.bin", 2048, 0, 'A');
    t.Search();
    const std::string doomed = t.Tree("d1/x.bin");
    const std::string before = ReadFileBytes(doomed);
    c.AfterSearch(t);
    ASSERT_TRUE(t.Select("d1/x.bin"));
    if (c.Action == Selected) {
      t.page.bDeleteSelectedClick();
    } else {
      t.page.piDeleteFilesForPathClick();
      t.page.Panel()->bDeleteFilesClick();
    }
    // Message boxes and error lines are merged, so Expected can match text reported either way.
    std::vector<std::string> said = t.host.UI.TakeMessages();
    for (const QString& line : t.host.ErrorLines) said.push_back(line.toStdString());
    if (std::string(c.Expected).empty()) {
      EXPECT_FALSE(t.platform.FileExists(doomed));
      // gtest evaluates the streamed said.front() only when the check fails, that is, only when
      // said is not empty.
      EXPECT_TRUE(said.empty()) << said.front();
      EXPECT_EQ(t.LoggedDeletions(), 1);
      continue;
    }
    EXPECT_TRUE(t.platform.FileExists(doomed));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said.front().find(c.Expected), std::string::npos) << said.front();
    // Every refusal must leave the file byte for byte as it was. The case that rewrote the file
    // itself is left out of this check.
    if (std::string(c.Name) != "the file itself changed") {
      EXPECT_EQ(ReadFileBytes(doomed), before);
    }
  }
}

// A session saved where one file was collected under two names (a hard link): no action
// deletes either name.
TEST(DuplicatesPage, TwoNamesOfOneFileAreNeverDeletedAsDuplicates) {
  TPage t;
  t.dir.File("tree/a.bin", 2048, 0, 'A');
  ASSERT_EQ(::link(t.Tree("a.bin").c_str(), t.Tree("hard.bin").c_str()), 0);
  // Two entries of one group with id 1001 are saved by hand at the session's results path and then
  // loaded, giving 3 rows: a separator and the two names.
  TDuplicateEntries entries;
  std::vector<const TFileEntryDuplicates*> saved;
  for (const char* name : {"a.bin", "hard.bin"}) {
    TFileEntryDuplicates& entry = entries.emplace_back();
    entry.FileName = name;
    entry.Path = t.dir / "tree/";
    entry.Size = 2048;
    entry.DuplicateGroupId = 1001;
  }
  for (TFileEntryDuplicates& entry : entries) saved.push_back(&entry);
  const std::string session = t.dir / "tree";
  ASSERT_TRUE(SaveResults(t.platform, ResultsCachePath(t.dir / "settings/", session), saved).ok());
  t.page.edPathList->setText(Q(session));
  t.page.bLoadResultsClick();
  ASSERT_EQ(t.page.lvDuplicates->model()->rowCount(), 3);

  const std::string twice = ReferredTwiceMessage(t.Tree("hard.bin"));
  ASSERT_TRUE(t.Select("a.bin"));
  t.page.bDeleteSelectedClick();
  EXPECT_EQ(t.host.UI.TakeMessages(), std::vector<std::string>{twice});
  t.page.bDeleteOthersClick();
  t.page.Panel()->bDeleteCheckedClick();
  EXPECT_EQ(t.host.UI.TakeMessages(), std::vector<std::string>{twice});
  t.page.piDeleteFilesForPathClick();
  t.page.Panel()->bDeleteFilesClick();
  // The by-path action reports each name as an error line instead of raising a message box.
  EXPECT_EQ(t.host.ErrorLines, (QStringList{Q(ReferredTwiceMessage(t.Tree("a.bin"))),
                                            Q(ReferredTwiceMessage(t.Tree("hard.bin")))}));
  EXPECT_TRUE(t.platform.FileExists(t.Tree("a.bin")));
  EXPECT_TRUE(t.platform.FileExists(t.Tree("hard.bin")));
  EXPECT_EQ(t.LoggedDeletions(), 0);
}

TEST(DuplicatesPage, ExportListsTheRowsAndCleanupDropsFilesDeletedElsewhere) {
  TPage t;
  t.MakeGroups();
  t.Search();
  t.page.bExportClick();
  ASSERT_EQ(t.opened.size(), 1);
  const std::string csv = ReadFileBytes(t.opened.front().toStdString());
  // Either ';' or ',' is accepted as the field separator, picked by whether the header uses ';'.
  const char l = csv.find("group id;") != std::string::npos ? ';' : ',';
  const auto line = [&](const char* file, int group, int size) {
    return std::to_string(group) + l + t.Tree(file) + l + std::to_string(size) + l;
  };
  // The file starts with the UTF-8 byte order mark and uses CRLF line ends. Each group starts with
  // a "---" line, and the z group comes first.
  EXPECT_TRUE(csv.starts_with("\xEF\xBB\xBFgroup id" + std::string(1, l) + "filename" + l + "size" + l + "date\r\n---\r\n" + line("d1/z.bin", 1001, 3000)));
  EXPECT_NE(csv.find("\r\n---\r\n" + line("d1/x.bin", 1002, 2048)), std::string::npos);
  // There are 8 line ends: the header, two separators and five files.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 8);
  ASSERT_TRUE(t.Select("d1/x.bin"));
  t.page.piDeleteFilesForPathClick();
  t.page.Panel()->bExportPathClick();
  ASSERT_EQ(t.opened.size(), 2);
  const std::string names = ReadFileBytes(t.opened.back().toStdString());  // in listing order
  EXPECT_TRUE(names.starts_with("\xEF\xBB\xBF"));
  // The export holds the 3 bytes of the byte order mark and the two d1 files that have a copy
  // elsewhere, each ending in CRLF.
  EXPECT_EQ(names.size(), 3 + t.Tree("d1/x.bin\r\n").size() + t.Tree("d1/z.bin\r\n").size());
  EXPECT_NE(names.find(t.Tree("d1/x.bin\r\n")), std::string::npos);
  EXPECT_NE(names.find(t.Tree("d1/z.bin\r\n")), std::string::npos);

  ::unlink(t.Tree("d2/x.bin").c_str());
  ::unlink(t.Tree("d2/z.bin").c_str());
  // Two rows go, and the z group, left with only d1/z.bin, is dropped as a whole. The saved
  // results are rewritten and read back with 3 entries.
  t.page.bCleanupDeletedClick();
  EXPECT_EQ(t.host.UI.TakeMessages(), std::vector<std::string>{"2 items have been cleaned up"});
  EXPECT_EQ(t.Rows(), (std::vector<std::string>{"---", "d1/x.bin 1002", "d3/y.bin 1002"}));
  TDuplicateEntries reread;
  ASSERT_TRUE(LoadResults(t.platform, t.host.UI,
                          ResultsCachePath(t.dir / "settings/", t.dir / "tree"), &reread).ok());
  EXPECT_EQ(reread.size(), 3u);
}

TEST(DuplicatesPage, SessionsAreListedAfterASearchAndCanBeLoadedAndDeleted) {
  TPage t;
  t.MakeGroups();
  std::vector<std::string> stored;
  t.page.OnSessionsChanged = [&](const std::vector<std::string>& sessions) { stored = sessions; };
  t.Search();
  const std::string session = t.dir / "tree";
  // A finished search reports its folder as a stored session.
  EXPECT_EQ(stored, std::vector<std::string>{session});

  TFormDuplicates other(t.host, &t.host);
  other.Panel()->Confirm = [](const QString&) { return true; };
  // A second page on the same host drops the session whose folder does not exist. Loading the
  // other one gives 7 rows: 2 separators and 5 files.
  other.SetSessions({"/no/such/folder", session});
  EXPECT_EQ(other.Sessions(), std::vector<std::string>{session});
  other.cbSessions->setCurrentIndex(0);
  other.bLoadSessionClick();
  EXPECT_EQ(other.edPathList->text(), Q(session));
  EXPECT_EQ(other.lvDuplicates->model()->rowCount(), 7);
  EXPECT_TRUE(other.cbLoadFromPVCache->isVisibleTo(&other));  // the session's files list is there

  other.OnSessionsChanged = [&](const std::vector<std::string>& sessions) { stored = sessions; };
  // Deleting the session reports an empty list and removes its saved results, but keeps its cached
  // files list.
  other.bDeleteSessionClick();
  EXPECT_TRUE(stored.empty());
  EXPECT_FALSE(t.platform.FileExists(ResultsCachePath(t.dir / "settings/", session)));
  EXPECT_TRUE(t.platform.FileExists(FileListCachePath(t.dir / "settings/", session)));
}

TEST(DuplicatesPage, APlainListOfFilesIsSearchedAndTwoRowsAreComparedElsewhere) {
  TPage t;
  t.MakeGroups();
  // The list mixes CRLF and LF line ends. small.bin is too small and missing.bin is absent, so 3
  // files are listed, and nothing is searched before Find.
  testing::WriteFileBytes(t.dir / "list.txt",
                          t.Tree("d1/x.bin") + "\r\n" + t.Tree("d3/y.bin") + "\n" + t.Tree("d1/small.bin") +
                              "\n" + t.Tree("missing.bin") + "\n" + t.Tree("d1/z.bin") + "\n");
  t.page.LoadFileList(t.dir / "list.txt");
  EXPECT_EQ(t.page.lblFilesInList->text(), "Files in list: 3");
  EXPECT_EQ(t.page.lvDuplicates->model()->rowCount(), 0);
  t.page.bFindDuplicatesClick();
  // z.bin has no copy in the list, so one group of x.bin and y.bin remains, with id 1001.
  EXPECT_EQ(t.Rows(), (std::vector<std::string>{"---", "d1/x.bin 1001", "d3/y.bin 1001"}));

  std::vector<QStringList> started;
  t.page.StartExternal = [&](const QString& program, const QStringList& arguments) {
    started.push_back(QStringList{program} + arguments);
    return true;
  };
  t.page.ComparisonProgram = [] { return QString("kdiff3"); };
  t.page.SelectRows({1, 2});
  // With false, the application itself is started with both files. With true, the configured
  // comparison program is used instead, and comparing folders passes the two rows' parent folders.
  t.page.piCompareFilesClick(false);
  t.page.piCompareFilesClick(true);
  t.page.piCompareDirectoriesClick();
  const QString x = Q(t.Tree("d1/x.bin")), y = Q(t.Tree("d3/y.bin"));
  const QString self = QCoreApplication::applicationFilePath();
  EXPECT_EQ(started, (std::vector<QStringList>{{self, x, y}, {"kdiff3", x, y},
                                               {self, Q(t.dir / "tree/d1"), Q(t.dir / "tree/d3")}}));
  ::unlink(t.Tree("d3/y.bin").c_str());
  // Once y.bin is gone, the comparison is refused with a message; with one row selected, the page
  // asks for two. No further program is started.
  t.page.piCompareFilesClick(false);
  t.page.SelectRows({1});
  t.page.piCompareFilesClick(false);
  EXPECT_EQ(t.host.UI.TakeMessages(),
            (std::vector<std::string>{"File " + t.Tree("d3/y.bin") + " does not exist",
                                      "Please select two files"}));
  EXPECT_EQ(started.size(), 3u);
}

// "Select duplicate files in:" one folder "where a copy exists in:" another lists only files
// with a copy there that is still on the disk; deleting them keeps those copies.
TEST(DuplicatesPage, FilesOfOneFolderWithACopyInAnotherAreListedAndDeleted) {
  TPage t;
  t.dir.File("tree/music/a.bin", 2048, 0, 'A');
  t.dir.File("tree/backup/a.bin", 2048, 0, 'A');
  t.dir.File("tree/backup/sub/a2.bin", 2048, 0, 'A');
  t.dir.File("tree/other/b.bin", 3000, 0, 'B');
  t.dir.File("tree/backup/b.bin", 3000, 0, 'B');  // no copy in music
  t.dir.File("tree/music/c.bin", 4000, 0, 'C');
  t.dir.File("tree/backup/c.bin", 4000, 0, 'C');
  t.Search();
  ::unlink(t.Tree("music/c.bin").c_str());  // its copy in music is gone since

  const struct {
    const char* Secondary;
    const char* Master;
    bool Subfolders;
    std::string Refusal;
  } refusals[] = {
      {"backup", "", true, ""},
      {"backup/sub", "backup", true, "Master path is a subset of secondary path"},
      {"backup", "backup/sub", true, "Secondary path is a subset of master path"},
      {"backup/", "backup", false, "Master path is the same as the secondary path"},
      {"backup", "backup/sub", false, ""},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.Secondary + std::string(" / ") + r.Master);
    t.page.edDuplicate_Filter_Secondary->setText(Q(t.Tree(r.Secondary)));
    t.page.edDuplicate_Filter_Master->setText(*r.Master ? Q(t.Tree(r.Master)) : QString());
    t.page.cbFilterSubdirectories->setChecked(r.Subfolders);
    t.page.bFilterClick();
    const std::vector<std::string> said = t.host.UI.TakeMessages();
    EXPECT_EQ(said, r.Refusal.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.Refusal});
  }

  t.page.edDuplicate_Filter_Secondary->setText(Q(t.Tree("backup")));
  t.page.edDuplicate_Filter_Master->setText(Q(t.Tree("music")));
  t.page.cbFilterSubdirectories->setChecked(true);
  t.page.bFilterClick();
  QTreeWidget* listed = t.page.Panel()->lvDuplicates2;
  // b.bin has no copy in music and c.bin's copy there is gone, so only the two a copies are
  // listed, each with its group's "3 copies".
  ASSERT_EQ(listed->topLevelItemCount(), 2);
  EXPECT_EQ(listed->topLevelItem(0)->text(0), Q(t.Tree("backup/a.bin")));
  EXPECT_EQ(listed->topLevelItem(1)->text(0), Q(t.Tree("backup/sub/a2.bin")));
  EXPECT_EQ(listed->topLevelItem(0)->text(1), "3 copies");
  t.page.Panel()->bDeleteFilesClick();
  for (const char* kept : {"music/a.bin", "backup/b.bin", "other/b.bin", "backup/c.bin"})
    EXPECT_TRUE(t.platform.FileExists(t.Tree(kept))) << kept;
  EXPECT_FALSE(t.platform.FileExists(t.Tree("backup/a.bin")));
  EXPECT_FALSE(t.platform.FileExists(t.Tree("backup/sub/a2.bin")));
}

// "[by path]" (debug mode): per pair of folders, how much of each has a copy in the other.
TEST(DuplicatesPage, FolderPairsShowHowMuchOfEachFolderHasCopiesInTheOther) {
  TPage t;
  t.dir.File("tree/a/1.bin", 2048, 0, 'A');
  t.dir.File("tree/a/2.bin", 3000, 0, 'B');
  t.dir.File("tree/a/3.bin", 5000, 0, 'U');
  t.dir.File("tree/a/tiny.bin", 10, 0, 'T');  // below the size range
  t.dir.File("tree/b/1.bin", 2048, 0, 'A');
  t.dir.File("tree/b/2.bin", 3000, 0, 'B');
  t.dir.File("tree/c/1.bin", 2048, 0, 'A');
  t.dir.File("tree/c/4.bin", 4000, 0, 'V');
  t.Search();
  EXPECT_FALSE(t.page.bByPath->isVisibleTo(&t.page));
  // The "[by path]" button shows only in debug mode.
  t.page.SetDebug(true);
  EXPECT_TRUE(t.page.bByPath->isVisibleTo(&t.page));
  // A minimum of 1 KB leaves out tiny.bin. Folder a then holds 2048 + 3000 + 5000 = 10048 bytes in
  // 3 files, b holds 5048 in 2, and all of b has copies in a.
  t.page.edMinSize->setValue(1);
  t.page.cbMin->setCurrentText("KB");
  t.page.bByPathClick();
  TFolderPairStatsView& view = *t.page.StatsView();
  view.edThreshold->setValue(0);
  view.bProcessClick();
  EXPECT_EQ(view.ShownPairs().size(), 3u);  // a-b, a-c, b-c
  // a-c and b-c share only 1.bin, which is half of c's 2 files, so a threshold of 60 leaves a-b
  // alone.
  view.edThreshold->setValue(60);           // a-c and b-c reach 50 % at most
  ASSERT_EQ(view.ShownPairs().size(), 1u);
  const FileGroupStats& ab = view.ShownPairs().front();
  EXPECT_EQ(ab.Path1, t.Tree("a/"));
  EXPECT_EQ(ab.Path2, t.Tree("b/"));
  EXPECT_EQ(std::make_tuple(ab.Size1, ab.Files1, ab.Size2, ab.Files2, ab.IdentSize, ab.IdentFiles),
            std::make_tuple(int64_t{10048}, 3, int64_t{5048}, 2, int64_t{5048}, 2));
  // s2 is 5048 of 5048 bytes, giving 100; f1 is 2 of 3 files, giving 67 after rounding.
  EXPECT_EQ(view.lvStats->item(0, 9)->text(), "100");  // s2
  EXPECT_EQ(view.lvStats->item(0, 10)->text(), "67");  // f1
}

// Cancel in the progress window while the files are being collected: nothing is searched and
// no files list is written for the session.
TEST(DuplicatesPage, CancelWhileCollectingDiscardsTheListing) {
  TTempDir dir;
  dir.File("tree/d1/a.bin", 2048, 0, 'A');
  dir.File("tree/d2/a.bin", 2048, 0, 'A');
  // The gated platform holds the collection at tree/d2 until the gate is opened.
  testing::TGatedPlatform platform("tree/d2");
  TTestViewHost host(platform, dir.Dir("settings") + "/", dir.Dir("temp") + "/");
  TFormDuplicates page(host, &host);
  host.show();
  page.edMinSize->setValue(0);
  page.edPathList->setText(Q(dir / "tree"));
  bool cancelled = false;
  // The timer fires once the scan runs the event loop. It waits for the gate, presses Cancel in
  // the progress window, then opens the gate so the collection can return.
  QTimer::singleShot(0, &page, [&] {
    platform.WaitUntilReached();
    if (auto* window = host.findChild<TFormPleaseWait*>()) {
      window->bCancelClick();
      cancelled = true;
    }
    platform.OpenGate();
  });
  page.bScanDuplicatesClick();
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(page.lvDuplicates->model()->rowCount(), 0);
  EXPECT_FALSE(page.bFindDuplicates->isVisibleTo(&page));
  // A cancelled scan writes no files list and leaves the operation guard free.
  EXPECT_FALSE(platform.FileExists(FileListCachePath(dir / "settings/", dir / "tree")));
  EXPECT_FALSE(host.Operations().OperationInProgress());
}

}  // namespace
}  // namespace tarnfox
