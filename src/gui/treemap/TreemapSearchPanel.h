// The treemap's name search: the "Search for:" box with its button, the debounce timer, and
// the floating results panel with its virtual list. The search itself is TTreemapSearch; this
// class shows it, keeps the marks drawn and zooms to a double-clicked result.
//
// Every call belongs to the GUI thread; what touches the tree takes TreeLock.
#pragma once

#include <QAbstractTableModel>
#include <QFrame>
#include <QPoint>
#include <QRect>
#include <functional>

#include "core/treemap/TreemapSearch.h"

class QBoxLayout;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QTimer;
class QToolButton;

namespace tarnfox {

class IViewHost;
class TTreemapCanvas;
class TTreemapLayout;

// Where AdjustClientToParent_PartialOK puts a client of `client` geometry (relative to its
// parent of `parentW` × `parentH`): at least half of it inside on each axis.
QPoint AdjustClientToParent_PartialOK(const QRect& client, int parentW, int parentH);

class TTreemapSearchPanel : public QObject {
  Q_OBJECT

 public:
  // The box and its buttons go first into `bar`; the results panel floats over `owner` and keeps
  // at least half inside `treemapPanel` (a widget inside `owner`).
  TTreemapSearchPanel(IViewHost& host, TTreemapLayout& layout, TTreemapCanvas& canvas,
                      QWidget* owner, QWidget* treemapPanel, QBoxLayout* bar);

  // The text changed: a search 300 ms after the last change once it has 3 characters; fewer
  // clear the results. Nothing while the tree is empty.
  void edSearchTermChange();
  // Searches at once and shows the panel, or says the text is too short.
  void bSearchClick();
  // The search itself (the debounce timer's end).
  void timerSearchTimer();
  // Clears marks and list.
  void DiskTreeMap_ClearSearchResults();
  void PositionSearchResultsPanel();
  // Runs the current search again on the tree as it is now (after live changes applied to it),
  // keeping the panel where and as it is; nothing when no search is active. Unlike the timer,
  // it never switches pages.
  void Rerun();
  // The tree is about to be replaced: forget the results, as a new scan does.
  void TreeReplaced();

  void lvSearchResultsColumnClick(int column);
  void lvSearchResultsDblClick();
  void panelSearchResultsButtonClick();
  void bShowSearchResultsClick();

  const TTreemapSearch& Search() const { return Searcher; }

  QLineEdit* edSearchTerm = nullptr;
  QPushButton* bSearch = nullptr;
  QToolButton* bShowSearchResults = nullptr;
  QLabel* labelSearching = nullptr;
  QFrame* panelSearchResults = nullptr;
  QTableView* lvSearchResults = nullptr;
  QCheckBox* cbCloseOnSelect = nullptr;
  QTimer* timerSearch = nullptr;

  // Shows the results' right-click menu in place of QMenu::exec when set (tests look at it).
  std::function<void(QMenu* menu)> ShowMenu;

  // The help icon's tooltip: eight lines, each ended by CR LF.
  static const char* const kHelpText;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class TResultsModel;
  void BuildPanel(QWidget* owner);
  void ShowContextMenu(const QPoint& at);
  void RefreshList();
  void RedrawRoot();
  bool TreeEmpty();
  TDiskTreeMapEntry* SelectedResult();
  void FocusSearchBox();
  void ShowTreemapSheet();

  IViewHost& Host;
  TTreemapLayout& Layout;
  TTreemapCanvas& Canvas;
  QWidget* TreemapPanel;
  TTreemapSearch Searcher;
  TResultsModel* Model = nullptr;
  int LastColumn = -1;
  bool Inverse = false;
  int ArrowImage = -1;  // 0 ascending, 1 descending, -1 none
  QPoint DragFrom;      // caption drag, in the owner's coordinates
  bool DraggingPanel = false;
};

}  // namespace tarnfox
