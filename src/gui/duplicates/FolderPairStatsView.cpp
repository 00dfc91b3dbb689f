/*
 * A separate window that computes duplicate statistics per pair of folders on request and lists
 * them in a twelve-column table. "Process" calls the supplied callback and keeps its result in
 * All. ShowPairs keeps the pairs of All that reach the threshold box, sorts them by the last
 * clicked header column, and rebuilds the table from them. SelectedPair maps the current table row
 * back to the kept pairs, so the three action buttons act on the pair shown in that row. The
 * buttons call OpenFolder and StartExternal, which the owner must set first.
 */
#include "gui/duplicates/FolderPairStatsView.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "core/support/Text.h"
#include "gui/QtBridge.h"

namespace tarnfox {

TFolderPairStatsView::TFolderPairStatsView(std::function<std::vector<FileGroupStats>()> process,
                                           QWidget* parent)
    : QWidget(parent, Qt::Window), Process(std::move(process)) {
  setObjectName("tsDuplicatesGrouped");
  setWindowTitle("Duplicates by folder pair");
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* processButton = Named(new QPushButton("Process", this), "bProcess");
  connect(processButton, &QPushButton::clicked, this, &TFolderPairStatsView::bProcessClick);
  top->addWidget(processButton);
  top->addWidget(new QLabel("Show pairs from (%):", this));
  edThreshold = Named(new QSpinBox(this), "edThreshold");
  edThreshold->setRange(0, 100);
  edThreshold->setValue(50);
  // A new threshold filters the stored All again without calling Process.
  connect(edThreshold, &QSpinBox::valueChanged, this, &TFolderPairStatsView::ShowPairs);
  top->addWidget(edThreshold);
  top->addStretch(1);
  // Each button's lambda is connected with this view as context, so the connection ends when the
  // view is destroyed.
  const auto button = [&](const char* caption, auto click) {
    auto* b = new QPushButton(caption, this);
    connect(b, &QPushButton::clicked, this, click);
    top->addWidget(b);
  };
  button("open folder 1", [this] {
    if (const FileGroupStats* s = SelectedPair()) OpenFolder(Q(s->Path1));
  });
  button("open folder 2", [this] {
    if (const FileGroupStats* s = SelectedPair()) OpenFolder(Q(s->Path2));
  });
  button("Tarnfox", [this] {
    if (const FileGroupStats* s = SelectedPair())
      StartExternal(QCoreApplication::applicationFilePath(), {Q(s->Path1), Q(s->Path2)});
  });
  layout->addLayout(top);
  lvStats = Named(new QTableWidget(this), "lvStats");
  // The twelve columns match the cells array built in ShowPairs, and the last four hold
  // percentages.
  lvStats->setColumnCount(12);
  lvStats->setHorizontalHeaderLabels({"Path1", "Path2", "Size1", "Files1", "Size2", "Files2",
                                      "Ident S", "Ident F", "s1", "s2", "f1", "f2"});
  lvStats->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvStats->setSelectionMode(QAbstractItemView::SingleSelection);
  lvStats->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvStats->verticalHeader()->hide();
  // Sorting is done on the data by SortFolderPairStats, not by the widget. SortColumn starts at 6,
  // "Ident S".
  connect(lvStats->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    SortColumn = column;
    ShowPairs();
  });
  layout->addWidget(lvStats, 1);
  resize(900, 500);
}

void TFolderPairStatsView::bProcessClick() {
  All = Process();
  ShowPairs();
}

void TFolderPairStatsView::ShowPairs() {
  // The spin box range 0 to 100 becomes a float threshold, and PairsReaching decides which pairs
  // qualify.
  Shown = PairsReaching(All, static_cast<float>(edThreshold->value()));
  SortFolderPairStats(Shown, SortColumn);
  lvStats->setRowCount(static_cast<int>(Shown.size()));
  // Percentages are rounded to whole numbers with halves away from zero, e.g. 49.5 shows as 50.
  const auto percent = [](float value) { return Q(std::to_string(std::lround(value))); };
  for (int row = 0; row < static_cast<int>(Shown.size()); ++row) {
    const FileGroupStats& s = Shown[row];
    const QString cells[] = {Q(s.Path1),          Q(s.Path2),
                             Q(SizeToGBMB(s.Size1)), Q(IntToStrN(s.Files1)),
                             Q(SizeToGBMB(s.Size2)), Q(IntToStrN(s.Files2)),
                             Q(SizeToGBMB(s.IdentSize)), Q(IntToStrN(s.IdentFiles)),
                             percent(s.S1),       percent(s.S2),
                             percent(s.F1),       percent(s.F2)};
    for (int column = 0; column < 12; ++column)
      lvStats->setItem(row, column, new QTableWidgetItem(cells[column]));
  }
}

// The pointer points into Shown and stays valid only until the next ShowPairs replaces it. With no
// current row (-1) it is null, so the buttons do nothing.
const FileGroupStats* TFolderPairStatsView::SelectedPair() const {
  const int row = lvStats->currentRow();
  return row >= 0 && row < static_cast<int>(Shown.size()) ? &Shown[row] : nullptr;
}

}  // namespace tarnfox
