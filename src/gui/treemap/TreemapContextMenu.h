// The treemap's right-click menu for the entry under the mouse: open it, show it in the file
// manager, zoom to it, to its folder or to one of its subfolders, another treemap window on it,
// a terminal there, rename, copy, move or delete it, copy its path, its properties, and the
// companion program. What needs the main window (the file operations) goes to the callbacks.
#pragma once

#include <QObject>
#include <QPoint>
#include <functional>
#include <vector>

class QMenu;
class QWidget;

namespace tarnfox {

class TDiskTreeMapEntry;
class TTarnfoxCore;
class TTreemapCanvas;
class TTreemapLayout;

class TTreemapContextMenu : public QObject {
  Q_OBJECT

 public:
  TTreemapContextMenu(TTarnfoxCore& core, TTreemapLayout& layout, TTreemapCanvas& canvas,
                      QWidget* parent);

  // The menu for the current entry (the canvas selected it). The caller shows and deletes it.
  QMenu* Build();

  // "Rename...", and "Copy to...", "Move to...", "Delete" (mode 0, 1, 2) for a path.
  std::function<void(const QString& path)> Rename;
  std::function<void(int mode, const QString& path)> FileOperation;
  // Shows a message box; tests replace it.
  std::function<void(const QString& text)> ShowMessage;

 private:
  void AddSubfolderZooms(QMenu* menu, TDiskTreeMapEntry* folder);
  QString CurrentPath() const;
  // The folder of the current entry: itself, or the folder holding a file.
  QString CurrentFolder() const;
  void KolvexHere();

  TTarnfoxCore& Core;
  TTreemapLayout& Layout;
  TTreemapCanvas& Canvas;
  QWidget* Parent;
  std::vector<TDiskTreeMapEntry*> Subfolders;  // not owned; rebuilt with every menu
};

}  // namespace tarnfox
