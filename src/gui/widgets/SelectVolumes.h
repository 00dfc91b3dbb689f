// "Select volumes / directories / snapshots": where the user picks the source of a scan or a
// comparison. The "Directory" page offers the mounted file systems and a folder tree, the
// "Snapshot" page the snapshots of the snapshots folder, newest first. Whatever is chosen ends
// up as text in the path box DirectoryEdit1: a folder path or the bare file name of a snapshot
// (the consumer resolves a name ending in ".snapshot" against the snapshots folder).
#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/Mounts.h"
#include "core/platform/Platform.h"
#include "core/snapshot/SnapshotCatalogue.h"
#include "core/support/UserInterface.h"
#include "gui/widgets/ListViewX.h"

class QComboBox;
class QFileSystemModel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTreeView;

namespace tarnfox {

// One row of the snapshot list; the texts are made once per listing.
struct TSnapshotRow {
  const TSnapshotDetails* Details = nullptr;  // owned by the catalogue
  QString Cells[8];  // Snapshot, Root path, Date taken, Age, Description, Files, Folders, Size
};

class TFormSelectVolumes : public QDialog {
  Q_OBJECT

 public:
  // Reads the mount list at once; the snapshots are listed when the dialog is shown (which may
  // show "Corrupt snapshot" messages through `ui`). `platform`, `ui` and `catalogue` must
  // outlive the dialog.
  TFormSelectVolumes(TPlatform& platform, IUserInterface& ui, TSnapshotCatalogue& catalogue,
                     std::string snapshotsFolder, QWidget* parent = nullptr);
  ~TFormSelectVolumes() override;

  // Set by the caller before showing. With FlagForceSelectSnapshot only an existing snapshot
  // file of the snapshots folder closes the dialog with OK. With FlagCustomVolumeX the drive
  // selector is preset to the file system holding the path in the filter box; without it the
  // filter box is set to the selector's drive.
  bool FlagForceSelectSnapshot = false;
  bool FlagCustomVolumeX = false;

  // The text of DirectoryEdit1 when the dialog was closed with OK, else empty.
  std::string ChosenText() const;

  // Hides or shows a page's tab (the compare page's second selector accepts snapshots only).
  void SetDirectoryPageVisible(bool visible);
  void SetSnapshotPageVisible(bool visible);

  // Rebuilds the snapshot list from the snapshots folder and the filter box text.
  void ListSnapshots();
  // The OK button: checks the path box against FlagForceSelectSnapshot, then accepts.
  void bOKClick();

  QTabWidget* PageControl1;
  QWidget* tsDirectory;
  QWidget* tsSnapshot;
  QListWidget* lbDrives;        // drive list of the "Directory" page
  QStackedWidget* FolderStack;  // the folder tree, or the placeholder for an unreadable drive
  QTreeView* tvFolders;
  QListWidget* lbFoldersUnavailable;  // the empty placeholder
  QComboBox* cbSnapshotDrive;         // drive selector of the "Snapshot" page
  QLineEdit* edFilter;
  QTreeView* lvSnapshots;
  QLineEdit* DirectoryEdit1;
  QPushButton* bOK;
  QPushButton* bCancel;

  TLvX<TSnapshotRow> Snapshots;  // rows of lvSnapshots, newest first

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildDirectoryPage();
  QWidget* BuildSnapshotPage();
  void ShowDrive(const std::string& mountPoint);
  void DriveListClick(QListWidgetItem* item);
  void SnapshotDriveChosen(int index);
  void PresetDriveFromFilter();
  void SnapshotRowSelected();
  void MoveSnapshotSelection(int step);

  TPlatform& Platform;
  IUserInterface& UI;
  TSnapshotCatalogue& Catalogue;
  std::string SnapshotsFolder;
  std::vector<TMountedFileSystem> AllMounts;
  std::vector<std::unique_ptr<TSnapshotRow>> Rows;  // owns what Snapshots.LvItems shows
  TLvXTableModel<TSnapshotRow>* SnapshotModel = nullptr;
  QFileSystemModel* FolderModel = nullptr;
};

}  // namespace tarnfox
