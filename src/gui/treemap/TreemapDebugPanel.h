// The treemap's diagnostic panel ("debug_treemap" on the command line, or Ctrl+Shift+D on the
// treemap page): layout options and timing, step-by-step navigation, the zoom history and a
// synthetic test tree.
#pragma once

#include <QFrame>
#include <functional>

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace tarnfox {

class TFormDiskTreeMap;

class TTreemapDebugPanel : public QFrame {
  Q_OBJECT

 public:
  explicit TTreemapDebugPanel(TFormDiskTreeMap& view, QWidget* parent = nullptr);

  // Shows the layout timing and the zoom history as they are now.
  void Refresh();

  QCheckBox* cbDiskTreeMapSquarify = nullptr;
  QDoubleSpinBox* edDiskTreeMapSquareFactor = nullptr;
  QCheckBox* cbTreeMapShowFiles = nullptr;
  QLineEdit* edDebugTreemapTiming = nullptr;
  QLineEdit* edZoomToFolder = nullptr;
  QListWidget* lbDiskTreeMapHistory2 = nullptr;
  QPlainTextEdit* edTestDiskTreeMap = nullptr;

 private:
  void Button(QWidget* parent, class QLayout* layout, const char* name, const QString& text,
              std::function<void()> action);

  TFormDiskTreeMap& View;
};

}  // namespace tarnfox
