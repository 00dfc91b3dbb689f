// The floating panel "Delete empty folders": the folders a deletion left empty under a root,
// each opened by a double-click, and Delete (after one more question) or Cancel.
#pragma once

#include <QFrame>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace tarnfox {

class IViewHost;

class TEmptyFoldersPanel : public QFrame {
  Q_OBJECT

 public:
  TEmptyFoldersPanel(IViewHost& host, QWidget* parent);

  // Lists `folders` and shows the panel; their removal works on `root`.
  void ShowFolders(const std::string& root, const std::vector<std::string>& folders);
  // Asks, then removes the empty folders at and below the root (every removal in the
  // deleted-files log) and hides the panel.
  void bDeleteEmptyFoldersClick();

  // An OK/Cancel question; true for OK. The page shares its own.
  std::function<bool(const QString& question)> Confirm;
  // The folder a double-click opens; replaced by tests.
  std::function<void(const QString& folder)> OpenFolder;

  QLabel* labelEmptyFolders;
  QListWidget* lbEmptyFolders;
  QPushButton* bDeleteEmptyFolders;
  QPushButton* bCancelEmptyFolders;

 private:
  IViewHost& Host;
  std::string Root;
};

}  // namespace tarnfox
