/*
 * Builds the treemap's right-click menu from the layout's current selection and connects each
 * action to a closure. Build reads the current entry and its total size under the tree lock, adds
 * the shared actions, and for a folder adds a submenu filled by AddSubfolderZooms. The zoom
 * actions keep the entry pointer and take the lock again when triggered before calling the canvas.
 * The open, rename, file-operation, copy and properties actions use the path read at build time,
 * while the terminal and companion-program actions read the selection again through CurrentFolder
 * when they run. Rename and FileOperation are callbacks: when one is unset, its items do nothing.
 */
#include "gui/treemap/TreemapContextMenu.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QMenu>
#include <QMessageBox>
#include <algorithm>

#include "core/model/CompanionProgram.h"
#include "core/model/Core.h"
#include "core/support/Compare.h"
#include "core/support/FileNames.h"
#include "core/support/Text.h"
#include "core/treemap/TreemapLayout.h"
#include "gui/QtBridge.h"
#include "gui/treemap/TreemapCanvas.h"
#include "gui/widgets/DesktopShell.h"

namespace tarnfox {

namespace {
// The submenu lists at most this many subfolders, the largest ones (children come sorted).
constexpr size_t kMostSubfolders = 51;
}  // namespace

TTreemapContextMenu::TTreemapContextMenu(TTarnfoxCore& core, TTreemapLayout& layout,
                                         TTreemapCanvas& canvas, QWidget* parent)
    : QObject(parent), Core(core), Layout(layout), Canvas(canvas), Parent(parent) {
  // This is the default message sink. Replacing ShowMessage redirects every message this class
  // shows, from both the terminal action and the companion-program action.
  ShowMessage = [this](const QString& text) { QMessageBox::information(Parent, "Tarnfox", text); };
}

QString TTreemapContextMenu::CurrentPath() const {
  return Q(Layout.Selection.CurrentItemPath);
}

QString TTreemapContextMenu::CurrentFolder() const {
  const std::string path = Layout.Selection.CurrentItemPath;
  // A path that exists as a file gives its directory. Anything else, whether a folder or a path no
  // longer on disk, is returned unchanged.
  return Q(Core.Platform.FileExists(path) ? ExtractFileDir(path) : path);
}

QMenu* TTreemapContextMenu::Build() {
  auto* menu = new QMenu(Parent);
  menu->setObjectName("popupTreeMap");
  TDiskTreeMapEntry* current = nullptr;
  int64_t size = 0;
  {
    // Only the read of the selection is locked. The closures below keep `current` and take the
    // lock again when they run.
    std::lock_guard lock(Core.Tree.TreeLock);
    current = Layout.Selection.CurrentNode;
    if (current) size = current->SizeTotal;
  }
  // With nothing selected, the caller still gets an empty menu to show and delete.
  if (!current) return menu;
  const QString path = CurrentPath();
  // This is decided once here. A file gets two zoom items; a folder gets one zoom item plus the
  // subfolder submenu and "Treemap here".
  const bool file = Core.Platform.FileExists(S(path));
  const auto add = [menu](const char* name, const QString& text, auto slot) {
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    QObject::connect(action, &QAction::triggered, menu, slot);
    return action;
  };

  QAction* title = menu->addAction(Q(SizeToGBMB(size)) + ", " + path + " ]");
  title->setObjectName("piTreemapCurrentItem");
  title->setEnabled(false);
  menu->addSeparator();
  add("piOpenFileOrFolder", file ? "Open / Execute file" : "Open folder",
      [path] { OpenWithDesktop(path); });
  add("piLocateInExplorer", "Open File Location (Locate in explorer)",
      [path] { ShowInFileManager(path); });
  if (file) {
    add("piZoomToFileContainer", "Zoom to folder", [this, current] {
      std::lock_guard lock(Core.Tree.TreeLock);
      // A file zooms to its parent; an entry with no parent zooms to itself.
      Canvas.ZoomToNodeAnimated(current->ParentNodeIdx ? current->ParentNodeIdx : current);
    });
    add("piZoomToFile", "Zoom to file", [this, current] {
      std::lock_guard lock(Core.Tree.TreeLock);
      Canvas.ZoomToNodeAnimated(current);
    });
  } else {
    add("piZoomToSelectedFolder", "Zoom to folder", [this, current] {
      std::lock_guard lock(Core.Tree.TreeLock);
      Canvas.ZoomToNodeAnimated(current);
    });
    AddSubfolderZooms(menu, current);
  }
  menu->addSeparator();
  if (!file) {
    add("piTarnfoxHere", "Treemap here", [path] {
      // Starts this same executable with the folder and the "treemap" argument.
      StartProgram(QCoreApplication::applicationFilePath(), {path, "treemap"});
    });
  }
  add("piCommandLineHere", "Command prompt here", [this] {
    if (!OpenTerminalIn(CurrentFolder())) ShowMessage("No terminal program found");
  });
  add("piKolvexhere", "Kolvex here", [this] { KolvexHere(); });
  menu->addSeparator();
  add("piRename", "Rename...", [this, path] {
    if (Rename) Rename(path);
  });
  const char* const names[] = {"piCopyFiles", "piMoveFiles", "piDeleteFiles"};
  const char* const texts[] = {"Copy to...", "Move to...", "Delete"};
  // Modes 0, 1 and 2 follow the order of `names` and `texts`: copy, move, delete.
  for (int mode = 0; mode < 3; ++mode) {
    add(names[mode], texts[mode], [this, mode, path] {
      if (FileOperation) FileOperation(mode, path);
    });
  }
  menu->addSeparator();
  add("piCopyFilename", "Copy filename",
      [path] { QApplication::clipboard()->setText(path); });
  add("piShellProperties", "Shell Properties", [this, path] { ShowItemProperties(Parent, path); });
  return menu;
}

void TTreemapContextMenu::AddSubfolderZooms(QMenu* menu, TDiskTreeMapEntry* folder) {
  // Cleared on every build, so the submenu never holds entries of an earlier menu.
  Subfolders.clear();
  {
    std::lock_guard lock(Core.Tree.TreeLock);
    // The largest subfolders are offered, which needs the children sorted: the relayout sorts
    // a folder's children only once the folder is drawn or zoomed to.
    Layout.PlacePathTo(folder);
    // Takes the first kMostSubfolders folders in the children's sorted order and skips file-like
    // children. With 60 subfolders, only the first 51 are listed.
    for (TDiskTreeMapEntry* child : folder->ChildrenEntries) {
      if (child->IsFileLike()) continue;
      Subfolders.push_back(child);
      if (Subfolders.size() >= kMostSubfolders) break;
    }
    // The chosen folders are then listed in case-insensitive name order rather than in the order
    // they were picked.
    std::sort(Subfolders.begin(), Subfolders.end(), [](TDiskTreeMapEntry* a, TDiskTreeMapEntry* b) {
      return CompareStringCI_101(a->Name(), b->Name()) < 0;
    });
  }
  QMenu* submenu = menu->addMenu("Zoom to subfolder");
  submenu->menuAction()->setObjectName("piZoomToChild");
  // A folder without subfolders still shows the submenu, but disabled.
  submenu->setEnabled(!Subfolders.empty());
  for (TDiskTreeMapEntry* sub : Subfolders) {
    QAction* action = submenu->addAction(QString::fromUtf8(sub->Name()));
    connect(action, &QAction::triggered, menu, [this, sub] {
      std::lock_guard lock(Core.Tree.TreeLock);
      Canvas.ZoomToNodeAnimated(sub);
    });
  }
}

void TTreemapContextMenu::KolvexHere() {
  std::string message;
  const std::string program = FindKolvexProgram(Core.Platform, Core.AppSettingsPath, &message);
  // An empty program path means the search failed, and `message` says why.
  if (program.empty()) {
    ShowMessage(Q(message));
    return;
  }
  StartProgram(Q(program), {CurrentFolder()});
}

}  // namespace tarnfox
