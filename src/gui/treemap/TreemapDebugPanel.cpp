/*
 * Builds the debug panel's controls, each bound directly to fields and methods of the view's
 * layout and canvas. Every button goes through Button, which runs its action and then Refresh, so
 * the timing box and the zoom history list show the state after the click. Actions that walk or
 * redraw the tree are wrapped by `locked` so that they run under the tree lock. The option boxes
 * only set layout fields, except Show Files, which also recomputes the root's pixels. The panel is
 * built hidden.
 */
#include "gui/treemap/TreemapDebugPanel.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

#include "core/model/Core.h"
#include "core/support/Text.h"
#include "gui/treemap/DiskTreeMapView.h"
#include "gui/treemap/TreemapCanvas.h"

namespace tarnfox {

void TTreemapDebugPanel::Button(QWidget* parent, QLayout* layout, const char* name,
                                const QString& text, std::function<void()> action) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  // This keeps the button from becoming the default button that Enter presses while the panel's
  // edit boxes have focus.
  button->setAutoDefault(false);
  layout->addWidget(button);
  // `action` is captured by value, and Refresh runs after it, so every button updates the timing
  // and history shown.
  connect(button, &QPushButton::clicked, this, [this, action] {
    action();
    Refresh();
  });
}

TTreemapDebugPanel::TTreemapDebugPanel(TFormDiskTreeMap& view, QWidget* parent)
    : QFrame(parent), View(view) {
  setObjectName("panelDebug");
  setFrameShape(QFrame::StyledPanel);
  setFixedWidth(260);
  auto* layout = new QVBoxLayout(this);
  TTreemapLayout& treemap = *View.Layout;
  TTreemapCanvas* canvas = View.imageDiskTreemap;
  // Wraps a closure so that calling it holds the tree lock for its whole run. The wrapper refers
  // to `view` by reference.
  auto locked = [&view](std::function<void()> work) {
    return [&view, work] {
      std::lock_guard lock(view.Core().Tree.TreeLock);
      work();
    };
  };

  cbDiskTreeMapSquarify = new QCheckBox("Squarify", this);
  cbDiskTreeMapSquarify->setObjectName("cbDiskTreeMapSquarify");
  cbDiskTreeMapSquarify->setChecked(treemap.SquarifyBoxes);
  edDiskTreeMapSquareFactor = new QDoubleSpinBox(this);
  edDiskTreeMapSquareFactor->setObjectName("edDiskTreeMapSquareFactor");
  // The factor ranges from 1 to 20 in steps of 0.1. Changing it, like Squarify, only sets the
  // layout field, and no relayout is started here.
  edDiskTreeMapSquareFactor->setRange(1.0, 20.0);
  edDiskTreeMapSquareFactor->setSingleStep(0.1);
  edDiskTreeMapSquareFactor->setValue(treemap.SquareFactor);
  cbTreeMapShowFiles = new QCheckBox("Show Files", this);
  cbTreeMapShowFiles->setObjectName("cbTreeMapShowFiles");
  cbTreeMapShowFiles->setChecked(true);
  auto* options = new QHBoxLayout();
  options->addWidget(cbDiskTreeMapSquarify);
  options->addWidget(edDiskTreeMapSquareFactor);
  options->addWidget(cbTreeMapShowFiles);
  layout->addLayout(options);
  connect(cbDiskTreeMapSquarify, &QCheckBox::toggled, this,
          [&treemap](bool on) { treemap.SquarifyBoxes = on; });
  connect(edDiskTreeMapSquareFactor, &QDoubleSpinBox::valueChanged, this,
          [&treemap](double factor) { treemap.SquareFactor = factor; });
  // Show Files changes what the canvas draws, so the root's pixels are recomputed under the lock.
  // When there is no root, only the flag changes.
  connect(cbTreeMapShowFiles, &QCheckBox::toggled, this, [this, canvas, &treemap](bool on) {
    canvas->ShowFiles = on;
    std::lock_guard lock(View.Core().Tree.TreeLock);
    if (View.Core().Tree.Root()) treemap.DiskTreeMap_CalculatePixels(View.Core().Tree.Root(), false);
  });

  edDebugTreemapTiming = new QLineEdit(this);
  edDebugTreemapTiming->setObjectName("edDebugTreemapTiming");
  edDebugTreemapTiming->setReadOnly(true);
  layout->addWidget(new QLabel("Size pass:", this));
  layout->addWidget(edDebugTreemapTiming);

  auto* zoom = new QHBoxLayout();
  Button(this, zoom, "bTreeMap_ZoomIn", "Z-in", [&treemap] { treemap.bTreeMap_ZoomInOutClick(true); });
  Button(this, zoom, "bTreeMap_ZoomOut", "Z-out", [&treemap] { treemap.bTreeMap_ZoomInOutClick(false); });
  Button(this, zoom, "bTreeMap_Zoom0", "zoom0", [&treemap] { treemap.bTreeMap_ZoomInOutClick(false); });
  Button(this, zoom, "bTreeMap_ZoomReset", "Z-reset", [&treemap] { treemap.bTreeMap_ZoomResetClick(); });
  layout->addLayout(zoom);
  auto* arrows = new QHBoxLayout();
  // Each arrow's text doubles as its direction: the first character of "^", "v", "<" or ">" is
  // what ScrollByArrow receives.
  for (auto [name, text] : {std::pair{"bTreeMap_Up", "^"}, std::pair{"bTreeMap_Down", "v"},
                            std::pair{"bTreeMap_Left", "<"}, std::pair{"bTreeMap_Right", ">"}}) {
    const char direction = text[0];
    Button(this, arrows, name, text, locked([this, canvas, &treemap, direction] {
             if (!canvas->IsTreemapAllowed()) return;
             TTreemapViewport v = treemap.Viewport();
             ScrollByArrow(v, direction);
             treemap.SetViewport(v);
             View.DiskTreeMap_UpdateScrollbars();
             // Redraws from the root with acquire set to false, because `locked` already holds the
             // tree lock.
             canvas->DiskTreeMap_UpdateGraphFor(View.Core().Tree.Root(), false, false);
           }));
  }
  layout->addLayout(arrows);

  auto* moves = new QHBoxLayout();
  Button(this, moves, "bTreeMap_ZoomParent", "zoom up", [&treemap, canvas] {
    // Zooms to the current node's parent, or to the node itself when it has no parent.
    if (TDiskTreeMapEntry* current = treemap.Selection.CurrentNode)
      canvas->ZoomToNodeAnimated(current->ParentNodeIdx ? current->ParentNodeIdx : current);
  });
  Button(this, moves, "bDiskTreeMapGoUp2", "Zoom Up", locked([this, canvas, &treemap] {
           // Walks from the selected folder towards the root and zooms to the first folder that is
           // the root or whose box starts left of ViewLeft + 39. For example, with ViewLeft 100, a
           // box at left 120 qualifies because 120 < 139. A folder without box info stops the walk
           // with a message, and with no selected folder the button does nothing.
           for (TDiskTreeMapEntry* e = treemap.Selection.SelectedFolder; e; e = e->ParentNodeIdx) {
             if (e == View.Core().Tree.Root()) {
               canvas->ZoomToNodeAnimated(e);
               return;
             }
             if (!e->BoxInfo()) {
               View.Core().UI.ShowMessage("_box_info = nil");
               return;
             }
             if (e->BoxInfo()->AbsRect.Left < treemap.ViewLeft + 39) {
               canvas->ZoomToNodeAnimated(e);
               return;
             }
           }
         }));
  Button(this, moves, "bDiskTreeMapGoBack", "Back", [this, &treemap] {
    // An empty result leaves everything unchanged. Otherwise the folder goes into the directory
    // box and a new treemap run starts for it.
    if (std::optional<std::string> folder = treemap.DirectoryHistory.Back()) {
      View.edTreemapDirectory->setText(QString::fromStdString(*folder));
      View.bStartTreemapClick();
    }
  });
  layout->addLayout(moves);

  auto* here = new QHBoxLayout();
  edZoomToFolder = new QLineEdit(this);
  edZoomToFolder->setObjectName("edZoomToFolder");
  here->addWidget(edZoomToFolder, 1);
  Button(this, here, "bZoomHere", "Zoom here", locked([this, canvas] {
           // The text is lowercased and stripped of trailing slashes, but a lone "/" is kept. For
           // example, "/Home/Docs//" becomes "/home/docs".
           std::string path = edZoomToFolder->text().toLower().toStdString();
           while (path.size() > 1 && path.back() == '/') path.pop_back();
           TTreeModel& tree = View.Core().Tree;
           TDiskTreeMapEntry* found =
               DiskTreeMap_FindChildByPath(path, tree.Root(), tree.PathSeparator);
           // When nothing is found, the view stays as it is and only a message is shown.
           if (found)
             canvas->ZoomToNodeAnimated(found);
           else
             View.Core().UI.ShowMessage("File or folder not found in treemap");
         }));
  layout->addLayout(here);

  auto* passes = new QHBoxLayout();
  Button(this, passes, "bUpdateGraphFor0", "Update Graph",
         [this] { View.DiskTreeMap_CalculateGraph(false); });
  Button(this, passes, "bRefreshGraph", "Refresh graph", locked([this, &treemap] {
           if (TDiskTreeMapEntry* root = View.Core().Tree.Root())
             treemap.DiskTreeMap_CalculatePixels(root, false);
         }));
  layout->addLayout(passes);

  layout->addWidget(new QLabel("Zoom history:", this));
  lbDiskTreeMapHistory2 = new QListWidget(this);
  lbDiskTreeMapHistory2->setObjectName("lbDiskTreeMapHistory2");
  layout->addWidget(lbDiskTreeMapHistory2, 1);

  layout->addWidget(new QLabel("Test tree (MB per child):", this));
  // Each line is one child of the test tree, given as its size in MB per the label. The default is
  // three children of 1 MB.
  edTestDiskTreeMap = new QPlainTextEdit("1\n1\n1", this);
  edTestDiskTreeMap->setObjectName("edTestDiskTreeMap");
  edTestDiskTreeMap->setMaximumHeight(80);
  layout->addWidget(edTestDiskTreeMap);
  auto* test = new QHBoxLayout();
  Button(this, test, "bTestDiskTreeMap", "Test", [this, canvas, &treemap] {
    std::vector<std::string> lines;
    for (const QString& line : edTestDiskTreeMap->toPlainText().split('\n')) lines.push_back(line.toStdString());
    // The test tree is drawn with debug borders, and the layout gets the canvas size before the
    // test tree is built from the lines.
    canvas->DebugPen = true;
    treemap.W = canvas->width();
    treemap.H = canvas->height();
    treemap.bTestDiskTreeMapClick(View.edTreemapDirectory->text().toStdString(), lines);
  });
  layout->addLayout(test);
  hide();
}

void TTreemapDebugPanel::Refresh() {
  TTreemapLayout& treemap = *View.Layout;
  edDebugTreemapTiming->setText(QString::fromStdString(treemap.DebugTreemapTiming));
  // The list is rebuilt from scratch each time. The layout's selected history line is then
  // highlighted, and the view updates its history buttons.
  lbDiskTreeMapHistory2->clear();
  for (const std::string& line : treemap.ZoomHistory.GetLines())
    lbDiskTreeMapHistory2->addItem(QString::fromStdString(line));
  lbDiskTreeMapHistory2->setCurrentRow(treemap.ZoomHistory.GetSelected());
  View.UpdateHistoryButtons();
}

}  // namespace tarnfox
