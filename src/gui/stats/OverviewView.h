// The "Overview" page: six facts about the tree currently loaded, rebuilt whenever the page is
// shown.
#pragma once

#include <QWidget>
#include <functional>

class QTableWidget;

namespace tarnfox {

class TTarnfoxCore;

class TOverviewView : public QWidget {
  Q_OBJECT

 public:
  // `core` must outlive the view.
  explicit TOverviewView(TTarnfoxCore& core, QWidget* parent = nullptr);

  // Rebuilds the rows; none while the tree has no folder records. Takes TreeLock.
  void bShowOverviewClick();
  void Refresh() { bShowOverviewClick(); }

  QTableWidget* lvOverview = nullptr;  // "Description", "Value"
  // Clears the window's status line after a rebuild; unset, nothing happens.
  std::function<void()> ClearStatus;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TTarnfoxCore& Core;
};

}  // namespace tarnfox
