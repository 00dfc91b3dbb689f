/*
 * Exercises the dialog for choosing a snapshot, folder or drive, on the real file system with a
 * platform wrapper whose clock can be fixed and whose mount table is invented. The fixture makes
 * snapshots with the program's own scan and save, then sets their modification times so the dates
 * are known. A dialog is then built over the settings folder and a catalogue. Tests read the
 * list's model column by column and drive the filter and path boxes with keys. They also check
 * that the drive list and the snapshot-source selector are built from the mount table, while
 * messages collect in a recording user interface that each test empties.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeView>
#include <QtTest>
#include <cstring>

#include "core/model/ScanJob.h"
#include "core/snapshot/ExtendedVolume.h"
#include "core/snapshot/SnapshotFiles.h"
#include "gui/widgets/SelectVolumes.h"
#include "support/Fixture.h"

namespace tarnfox {
namespace {

using testing::TTempDir;

// Offsets of 0, 1000, 1500 and 2000 seconds from this base give the four snapshots distinct times,
// in a known order.
constexpr int64_t kBase = 1600000000;  // 2020-09-13

// A readable file held in memory. Each Read copies up to size bytes from Pos and moves Pos on;
// once the text is used up it reports zero bytes read with an Ok status.
class TStringFile : public TReadableFile {
 public:
  explicit TStringFile(std::string text) : Text(std::move(text)) {}
  TStatus Read(void* buffer, size_t size, size_t* bytesRead) override {
    *bytesRead = std::min(size, Text.size() - Pos);
    std::memcpy(buffer, Text.data() + Pos, *bytesRead);
    Pos += *bytesRead;
    return TStatus::Ok();
  }

 private:
  std::string Text;
  size_t Pos = 0;
};

// The real system with a clock that can be set (snapshot headers take their date from it) and
// an invented mount table.
class TVolumesPlatform : public TPlatformWrapper {
 public:
  TVolumesPlatform() : TPlatformWrapper(TPlatform::Default()) {}
  // A clock of zero seconds counts as unset and falls through to the real time; MakeSnapshot sets
  // it and then clears it again.
  TFileTime Now() override { return Clock.Seconds ? Clock : Target.Now(); }
  TStatus OpenForRead(const std::string& path, std::unique_ptr<TReadableFile>* file) override {
    // Only mountinfo is faked, and only while MountInfo is non-empty; every other path, and the
    // empty case, reads the real file.
    if (path != "/proc/self/mountinfo" || MountInfo.empty()) return Target.OpenForRead(path, file);
    *file = std::make_unique<TStringFile>(MountInfo);
    return TStatus::Ok();
  }
  TFileTime Clock;
  std::string MountInfo;
};

// Sets both the access and the modification time of path to seconds, and fails the test if the
// call fails.
void SetModified(const std::string& path, int64_t seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Expected date text comes from whole seconds through the same conversion and formatting helpers.
std::string DateText(int64_t seconds) {
  return DateTimeToStrX_noms(FileTimeToDateTime(TFileTime{seconds, 0}));
}

class SelectVolumesTest : public ::testing::Test {
 protected:
  // Dir, Platform and UI are declared before Core, so they exist when its initialiser uses them;
  // the folders it is given are created in the body.
  SelectVolumesTest() : Core(Platform, UI, Dir.Path() + "/settings/", Dir.Path() + "/temp/") {
    Platform.CreateDirectories(Dir / "settings");
    Platform.CreateDirectories(Dir / "temp");
  }

  // A snapshot of the fixture folder `folder` taken (and last written) at `seconds`, saved as
  // `name`.snapshot by the program's own writer.
  void MakeSnapshot(const std::string& folder, const std::string& name, int64_t seconds) {
    // The fixed clock supplies the date in the snapshot header and is cleared afterwards so that
    // later code sees real time.
    Platform.Clock = {seconds, 0};
    ASSERT_TRUE(RunScanJob(Core, Dir / folder, {}, 5).Started);
    ASSERT_TRUE(SaveSnapshot(Core, name));
    Platform.Clock = {};
    // Saving writes the file at the real time, so its modification time is set to the snapshot's
    // time afterwards.
    SetModified(Snapshots() + name + ".snapshot", seconds);
  }

  void MakeFixtureSnapshots() {
    // Sizes: alpha holds 1000 bytes, beta holds 10 + 20 = 30 bytes in two files and one subfolder,
    // and Gamma holds 5.
    Dir.File("data/alpha/a.bin", 1000);
    Dir.File("data/beta/b1", 10);
    Dir.File("data/beta/sub/b2", 20);
    Dir.File("data/Gamma/g", 5);
    // The snapshots are made out of date order (gamma is the oldest), so the order in the list has
    // to come from sorting.
    MakeSnapshot("data/alpha", "alpha", kBase + 1000);
    MakeSnapshot("data/beta", "beta", kBase + 2000);
    // The folder Gamma is saved under the name gamma, so a filter on "gAMMA" can only match its
    // root path, ignoring case.
    MakeSnapshot("data/Gamma", "gamma", kBase);
    // A described snapshot (the save command empties descriptions, other writers need not).
    ASSERT_TRUE(
        SaveExtendedVolume(
            Platform, Snapshots() + "trip.snapshot",
            HeaderLinesToText(GenerateHeader(
                "/media/photos", DateTimeToStrX(FileTimeToDateTime({kBase + 1500, 0})),
                "Holiday in ROME", 1, 2, 3000000, "1.0.0 build:1", "2020-01-01 00:00:00.000")),
            [](TWritableFile& out) { return CompressBodyLines({"|files.v2|"}, out); })
            .ok());
    // trip gets root /media/photos, a description and a size of 3000000 bytes; its body is only
    // the format line.
    SetModified(Snapshots() + "trip.snapshot", kBase + 1500);
    // Neither of these is a snapshot file.
    Dir.File("settings/notes.txt", 3);
    Dir.Dir("settings/folder.snapshot");
    // Popups raised while building the fixtures are thrown away, so each test starts with empty
    // queues.
    UI.TakePopups();
  }

  std::string Snapshots() const { return Dir.Path() + "/settings/"; }

  // Each call builds a new dialog over the same catalogue and snapshots folder.
  std::unique_ptr<TFormSelectVolumes> MakeDialog() {
    return std::make_unique<TFormSelectVolumes>(Platform, UI, Catalogue, Snapshots());
  }

  // Reads the view's own model, so it returns the rows left after filtering, in the order shown.
  static std::vector<std::string> Column(TFormSelectVolumes& form, int column) {
    std::vector<std::string> texts;
    QAbstractItemModel* model = form.lvSnapshots->model();
    for (int row = 0; row < model->rowCount(); ++row)
      texts.push_back(model->index(row, column).data().toString().toStdString());
    return texts;
  }

  TTempDir Dir;
  TVolumesPlatform Platform;
  TRecordingUserInterface UI;
  TTarnfoxCore Core;
  TSnapshotCatalogue Catalogue{Platform, UI};
};

TEST_F(SelectVolumesTest, ListsSnapshotsNewestFirstAndFiltersByRootPathOrDescription) {
  MakeFixtureSnapshots();
  auto form = MakeDialog();
  form->FlagCustomVolumeX = true;  // keeps the filter box empty
  form->show();

  // Newest first: beta at +2000, trip at +1500, alpha at +1000, gamma at +0.
  EXPECT_EQ(Column(*form, 0), (std::vector<std::string>{"beta.snapshot", "trip.snapshot",
                                                        "alpha.snapshot", "gamma.snapshot"}));
  // Column 0 holds the file name and is hidden; the visible columns start at 1.
  EXPECT_TRUE(form->lvSnapshots->isColumnHidden(0));
  QAbstractItemModel* model = form->lvSnapshots->model();
  std::vector<std::string> beta;
  // Columns 1 to 7 of row 0 (beta): root, date, age, description, files, folders and size.
  for (int column = 1; column < 8; ++column)
    beta.push_back(model->index(0, column).data().toString().toStdString());
  EXPECT_EQ(beta[0], Dir.Path() + "/data/beta/");
  EXPECT_EQ(beta[1], DateText(kBase + 2000));
  EXPECT_FALSE(beta[2].empty());  // the age depends on today
  // The save command empties descriptions, so beta has none.
  EXPECT_EQ(beta[3], "");
  EXPECT_EQ(beta[4], "2");  // files
  EXPECT_EQ(beta[5], "1");  // folders below the root: sub
  // 10 + 20 = 30 bytes.
  EXPECT_EQ(beta[6], "30b");
  // trip's 3000000 bytes show as 2.86MB: 3000000 / 1048576 ≈ 2.861, so the units step by 1024.
  EXPECT_EQ(model->index(1, 7).data().toString(), "2.86MB");
  // Numbers are aligned right; the root path is not.
  EXPECT_EQ(model->index(1, 6).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
            Qt::AlignRight);
  EXPECT_EQ(model->index(1, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, 0);
  EXPECT_EQ(Column(*form, 2),
            (std::vector<std::string>{DateText(kBase + 2000), DateText(kBase + 1500),
                                      DateText(kBase + 1000), DateText(kBase)}));

  struct TCase {
    const char* Filter;
    std::vector<std::string> Rows;
  };
  // A row passes if the text appears anywhere in its root path or description, ignoring case;
  // "/data/" matches the three scanned roots but not /media/photos.
  const TCase cases[] = {
      {"gAMMA", {"gamma.snapshot"}},                                      // root path, case ignored
      {"rome", {"trip.snapshot"}},                                        // description
      {"/data/", {"beta.snapshot", "alpha.snapshot", "gamma.snapshot"}},  // anywhere inside
      {"nowhere", {}},
      {"", {"beta.snapshot", "trip.snapshot", "alpha.snapshot", "gamma.snapshot"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Filter);
    // Clearing first makes each case filter the full list again.
    form->edFilter->clear();
    QTest::keyClicks(form->edFilter, c.Filter);
    EXPECT_EQ(Column(*form, 0), c.Rows);
  }
  EXPECT_TRUE(UI.TakeMessages().empty());

  // A missing snapshots folder lists nothing.
  TFormSelectVolumes missing(Platform, UI, Catalogue, Dir / "no-such-folder");
  missing.show();
  EXPECT_EQ(missing.lvSnapshots->model()->rowCount(), 0);
}

TEST_F(SelectVolumesTest, UpAndDownInTheFilterBoxMoveTheSelectionIntoThePathBox) {
  MakeFixtureSnapshots();
  auto form = MakeDialog();
  form->FlagCustomVolumeX = true;
  form->show();
  ASSERT_EQ(form->lvSnapshots->model()->rowCount(), 4);
  // Gives -1 unless exactly one row is selected.
  auto selectedRow = [&] {
    const QModelIndexList rows = form->lvSnapshots->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.front().row() : -1;
  };

  // Down in the filter box selects a row and copies its file name into the path box.
  QTest::keyClick(form->edFilter, Qt::Key_Down);
  EXPECT_EQ(selectedRow(), 0);
  EXPECT_EQ(form->DirectoryEdit1->text(), "beta.snapshot");
  for (int i = 0; i < 5; ++i) QTest::keyClick(form->edFilter, Qt::Key_Down);
  // Five more presses from row 0 would reach row 5, but the selection stops at row 3, the last of
  // four.
  EXPECT_EQ(selectedRow(), 3);  // clamped at the end
  EXPECT_EQ(form->DirectoryEdit1->text(), "gamma.snapshot");
  QTest::keyClick(form->edFilter, Qt::Key_Up);
  EXPECT_EQ(selectedRow(), 2);
  EXPECT_EQ(form->DirectoryEdit1->text(), "alpha.snapshot");
  for (int i = 0; i < 5; ++i) QTest::keyClick(form->edFilter, Qt::Key_Up);
  EXPECT_EQ(selectedRow(), 0);
  EXPECT_EQ(form->edFilter->text(), "");  // the keys are swallowed, the list is not refiltered

  // Double-clicking the selected row closes with OK.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  // The cell is taken from column 1 because column 0 is hidden.
  const QRect rect = form->lvSnapshots->visualRect(form->lvSnapshots->model()->index(0, 1));
  // Qt Test's double click lacks the first press that a view needs to see.
  QTest::mouseClick(form->lvSnapshots->viewport(), Qt::LeftButton, {}, rect.center());
  QTest::mouseDClick(form->lvSnapshots->viewport(), Qt::LeftButton, {}, rect.center());
  // The double click accepts the dialog, and ChosenText is the name of the row.
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_EQ(form->ChosenText(), "beta.snapshot");
}

TEST_F(SelectVolumesTest, EnterChecksForcedSnapshotChoiceAndEscapeCancels) {
  MakeFixtureSnapshots();
  struct TCase {
    bool Force;
    std::string Text;
    std::string Message;  // empty: closes with OK
  };
  // With forcing, a folder, the root, an unknown name or empty text is refused with a message;
  // without it, any text is accepted, even empty text.
  const TCase cases[] = {
      {true, Dir.Path() + "/data", "Please select a snapshot, not a folder or drive"},
      {true, "/", "Please select a snapshot, not a folder or drive"},
      {true, "missing.snapshot", "Please select a snapshot"},
      {true, "", "Please select a snapshot"},
      {true, "alpha.snapshot", ""},
      {false, Dir.Path() + "/data", ""},
      {false, "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text + (c.Force ? " forced" : ""));
    // A new dialog for each case, since accepting hides it.
    auto form = MakeDialog();
    form->FlagForceSelectSnapshot = c.Force;
    form->show();
    form->DirectoryEdit1->setText(QString::fromStdString(c.Text));
    QTest::keyClick(form->DirectoryEdit1, Qt::Key_Return);
    if (c.Message.empty()) {
      EXPECT_TRUE(UI.TakeMessages().empty());
      EXPECT_FALSE(form->isVisible());
      // ChosenText gives back the text exactly as typed.
      EXPECT_EQ(form->ChosenText(), c.Text);
    } else {
      EXPECT_EQ(UI.TakeMessages(), std::vector<std::string>{c.Message});
      EXPECT_TRUE(form->isVisible());
    }
  }

  // Escape rejects, and ChosenText is empty even though a valid name was in the box.
  auto form = MakeDialog();
  form->show();
  form->DirectoryEdit1->setText("alpha.snapshot");
  QTest::keyClick(form->DirectoryEdit1, Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->result(), QDialog::Rejected);
  EXPECT_EQ(form->ChosenText(), "");
}

TEST_F(SelectVolumesTest, DrivesComeFromTheMountTable) {
  // This mount point is never created, so it cannot be read.
  const std::string unreadable = Dir.Path() + "/not-mounted";
  Dir.Dir("data/sub");
  // Five mounts: the root, proc, the temporary directory, the unreadable path and a tmpfs at
  // /mnt/ram.
  Platform.MountInfo =
      "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "2 1 0:3 / /proc rw - proc proc rw\n"
      "3 1 8:2 / " +
      Dir.Path() +
      " rw - ext4 /dev/sda2 rw\n"
      "4 1 8:3 / " +
      unreadable +
      " rw - xfs /dev/sda3 rw\n"
      "5 1 0:9 / /mnt/ram rw - tmpfs tmpfs rw\n";

  auto plain = MakeDialog();
  const std::vector<std::string> drivePaths{"/", Dir.Path(), unreadable, "/mnt/ram"};
  // proc is left out, and the other four keep their order from the mount table.
  ASSERT_EQ(plain->lbDrives->count(), 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(plain->lbDrives->item(i)->data(Qt::UserRole).toString().toStdString(), drivePaths[i]);
  // 3 = the root, the temporary directory and the unreadable path.
  ASSERT_EQ(plain->cbSnapshotDrive->count(), 3);  // no RAM disk among the snapshot sources

  // Without FlagCustomVolumeX the filter follows the selector at once.
  plain->edFilter->setText(QString::fromStdString(Dir.Path()));
  plain->show();
  EXPECT_EQ(plain->edFilter->text(), "/");
  EXPECT_EQ(plain->PageControl1->currentWidget(), plain->tsSnapshot);
  // Activating entry 2, the unreadable mount, sets the filter to its path plus a slash.
  emit plain->cbSnapshotDrive->activated(2);
  EXPECT_EQ(plain->edFilter->text().toStdString(), unreadable + "/");

  // Choosing a drive fills the path box; an unreadable one shows the empty placeholder.
  emit plain->lbDrives->itemClicked(plain->lbDrives->item(2));
  EXPECT_EQ(plain->DirectoryEdit1->text().toStdString(), unreadable + "/");
  EXPECT_EQ(plain->FolderStack->currentWidget(), plain->lbFoldersUnavailable);
  emit plain->lbDrives->itemClicked(plain->lbDrives->item(1));
  EXPECT_EQ(plain->DirectoryEdit1->text().toStdString(), Dir.Path() + "/");
  EXPECT_EQ(plain->FolderStack->currentWidget(), plain->tvFolders);
  auto* folders = static_cast<QFileSystemModel*>(plain->tvFolders->model());
  // Picking a folder in the tree writes its path into the box, without a trailing slash.
  plain->tvFolders->setCurrentIndex(folders->index(QString::fromStdString(Dir / "data/sub")));
  EXPECT_EQ(plain->DirectoryEdit1->text().toStdString(), Dir / "data/sub");

  // With it, the selector shows the file system holding the filter's path.
  auto custom = MakeDialog();
  custom->FlagCustomVolumeX = true;
  // data/x does not exist. The selector picks the temporary directory's mount and not "/",
  // although both paths contain it.
  custom->edFilter->setText(QString::fromStdString(Dir / "data/x"));
  // Hiding the snapshot page leaves the directory tab current.
  custom->SetSnapshotPageVisible(false);
  custom->show();
  EXPECT_EQ(custom->cbSnapshotDrive->currentData().toString().toStdString(), Dir.Path());
  // Here the filter text stays as it was typed.
  EXPECT_EQ(custom->edFilter->text().toStdString(), Dir / "data/x");
  EXPECT_EQ(custom->PageControl1->currentWidget(), custom->tsDirectory);
}

}  // namespace
}  // namespace tarnfox
